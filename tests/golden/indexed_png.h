// Reads an indexed PNG back as what it holds: one color index per pixel and the
// palette, untouched by any conversion (libpng's simplified reader may reorder or
// expand the palette, which would hide the indices the program wrote).
#pragma once
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct IndexedPicture {
  bool ok = false;
  std::string error;
  int width = 0, height = 0;
  std::vector<std::uint8_t> indices;  // width * height, rows from the top
  std::vector<std::uint8_t> palette;  // red, green, blue per entry, 0 to 255
};

inline IndexedPicture ReadIndexedPng(const std::string& path) {
  IndexedPicture picture;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    picture.error = "cannot open " + path;
    return picture;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<png_bytep> rows;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    picture.error = path + ": not a readable PNG";
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return picture;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    picture.error = path + ": not an indexed PNG";
  } else {
    if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
    png_read_update_info(png, info);
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    picture.indices.resize(static_cast<std::size_t>(picture.width) * picture.height);
    rows.resize(static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
      rows[y] = picture.indices.data() + static_cast<std::size_t>(y) * picture.width;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    for (int k = 0; k < count; ++k) {
      picture.palette.push_back(entries[k].red);
      picture.palette.push_back(entries[k].green);
      picture.palette.push_back(entries[k].blue);
    }
    picture.ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return picture;
}
