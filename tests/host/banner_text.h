// The exit banner as the program prints it to a file or pipe: the block letters of
// code page 437 as UTF-8, one line each.
#pragma once
#include <string>
#include <string_view>

#include "driver/texts.h"

inline std::string Utf8Banner() {
  std::string text;
  for (std::string_view line : BannerLines) {
    for (char c : line) {
      switch (static_cast<unsigned char>(c)) {
        case 0xDB:
          text += "\u2588";
          break;
        case 0xDC:
          text += "\u2584";
          break;
        case 0xDF:
          text += "\u2580";
          break;
        default:
          text += c;
      }
    }
    text += '\n';
  }
  return text;
}
