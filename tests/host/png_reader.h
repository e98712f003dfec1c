// Reads a PNG back with libpng, as any viewer would.
#pragma once
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// ok turns true only after the last step succeeds. Until then rgb may already have its size
// without holding a picture, so check ok first.
struct PngPicture {
  bool ok = false;
  std::string error;
  int width = 0, height = 0;
  bool indexed = false;
  std::vector<std::uint8_t> rgb;  // width * height * 3
};

inline PngPicture ReadPng(const std::string& path) {
  PngPicture picture;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    picture.error = image.message;
    return picture;
  }
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  // Must be read before the next line replaces the file's own format with the requested one;
  // afterwards indexed would always be false.
  picture.indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    picture.error = image.message;
    return picture;
  }
  picture.ok = true;
  return picture;
}

// A PNG's pHYs chunk as libpng reads it (a bad CRC or a misplaced chunk is
// dropped, as viewers drop it): pixels per unit across and down, and the unit.
struct PngShape {
  bool present = false;
  png_uint_32 across = 0, down = 0;
  int unit = -1;
};

inline PngShape ReadPngShape(const std::string& path) {
  PngShape shape;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return shape;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    shape.present =
        png_get_pHYs(png, info, &shape.across, &shape.down, &shape.unit) & PNG_INFO_pHYs;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return shape;
}
