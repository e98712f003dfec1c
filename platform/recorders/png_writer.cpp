#include "recorders/png_writer.h"

#include <png.h>

#include <array>
#include <cstring>

#include "machine/screen.h"

bool WriteIndexedPng(const std::string& path, int width, int height,
                     std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> palette,
                     std::string& error) {
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) ||
      palette.size() != 256 * 3) {
    error = "bad picture size";
    return false;
  }
  std::array<std::uint8_t, 256 * 3> colorMap;
  for (std::size_t k = 0; k < colorMap.size(); ++k) colorMap[k] = ScaleDacToByte(palette[k] & 63);

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  // Speed over size: an offline render writes thousands of frames.
  image.flags = PNG_IMAGE_FLAG_FAST;
  // libpng's simplified writer flushes and closes the file itself, reports a failed
  // write (a full disk) with the system's message, and removes what it wrote.
  int written =
      png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), width, colorMap.data());
  if (!written) {
    error = image.message[0] != '\0' ? image.message : "cannot write the picture";
    png_image_free(&image);
    return false;
  }
  return true;
}
