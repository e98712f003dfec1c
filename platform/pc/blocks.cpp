// Block copies between the screen and a buffer: a 16-bit little-endian word of
// 8 x width (the width in bits at 8 bits per pixel), a word of the height, then the
// rows from the top, one byte per pixel from the left.
//
// Like the PC, a copy needs its whole rectangle on the screen: a corner off the
// screen, like a buffer too small, is an "Illegal function call". So is a paste
// whose block would not lie wholly on the screen, or whose header promises more
// pixels than the buffer holds or no pixels at all.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pc/display.h"
#include "pc/fatal.h"
#include "vga_internal.h"

namespace {

constexpr std::size_t kBlockHeaderBytes = 4;
constexpr int kBitsPerPixel = 8;

[[noreturn]] void FailCopy() {
  FatalError("Illegal function call", FaultAddress::kCopyBlock);
}
[[noreturn]] void FailPaste() {
  FatalError("Illegal function call", FaultAddress::kPasteBlock);
}

}  // namespace

void CopyBlock(Integer x1, Integer y1, Integer x2, Integer y2, std::span<std::uint8_t> buffer) {
  if (!OnScreen(x1, y1) || !OnScreen(x2, y2)) FailCopy();
  const int left = std::min(x1, x2), top = std::min(y1, y2);
  const int width = std::max(x1, x2) - left + 1;
  const int height = std::max(y1, y2) - top + 1;
  const std::size_t bytes = kBlockHeaderBytes + static_cast<std::size_t>(width) * height;
  if (buffer.size() < bytes) FailCopy();

  const int widthBits = width * kBitsPerPixel;
  buffer[0] = static_cast<std::uint8_t>(widthBits & 0xFF);
  buffer[1] = static_cast<std::uint8_t>(widthBits >> 8);
  buffer[2] = static_cast<std::uint8_t>(height & 0xFF);
  buffer[3] = static_cast<std::uint8_t>(height >> 8);
  auto out = buffer.begin() + kBlockHeaderBytes;
  for (int y = top; y < top + height; ++y) {
    const auto row = VgaPixels.begin() + y * kScreenWidth + left;
    out = std::copy(row, row + width, out);
  }
}

void PasteBlock(Integer x, Integer y, std::span<const std::uint8_t> buffer) {
  if (buffer.size() < kBlockHeaderBytes) FailPaste();
  const int width = (buffer[0] | buffer[1] << 8) / kBitsPerPixel;
  const int height = buffer[2] | buffer[3] << 8;
  if (width == 0 || height == 0) FailPaste();
  if (!OnScreen(x, y) || !OnScreen(x + width - 1, y + height - 1)) FailPaste();
  if (buffer.size() < kBlockHeaderBytes + static_cast<std::size_t>(width) * height) FailPaste();

  auto in = buffer.begin() + kBlockHeaderBytes;
  for (int row = y; row < y + height; ++row) {
    std::copy(in, in + width, VgaPixels.begin() + row * kScreenWidth + x);
    in += width;
  }
}
