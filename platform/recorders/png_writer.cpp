#include "recorders/png_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int handle, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(handle, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// A device or a FIFO (/dev/stdout, a pipe to a viewer) is written as it stands: a
// rename would put a plain file in its place, which root may do even to /dev/null.
bool WriteInPlace(const std::string& place, std::span<const unsigned char> bytes,
                  std::string& error) {
  const int handle = open(place.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  bool ok = handle >= 0 && WriteAll(handle, bytes);
  if (!ok) error = std::strerror(errno);
  if (handle >= 0 && close(handle) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  return ok;
}

// The file is written whole under a temporary name beside its place and renamed
// over it, so that no moment (a crash, SIGKILL, a full disk) leaves half a picture
// under the picture's name. A symbolic link is followed: its target is replaced.
bool ReplaceFile(const std::string& path, std::span<const unsigned char> bytes,
                 std::string& error) {
  std::string place = path;
  struct stat status;
  if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) place = resolved;
  }
  if (stat(place.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))
      return WriteInPlace(place, bytes, error);
    error = S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a regular file; left alone";
    return false;
  }
  // The temporary name is the file's after a dot, cut so that it fits wherever the
  // file's own name fits.
  constexpr std::size_t kAdded = std::string_view("..XXXXXX").size();
  const std::size_t slash = place.rfind('/');
  std::string name = slash == std::string::npos ? place : place.substr(slash + 1);
  if (name.size() + kAdded > NAME_MAX) name.resize(NAME_MAX - kAdded);
  std::string temporary = FolderOf(place) + "/." + name + ".XXXXXX";
  const int handle = mkostemp(temporary.data(), O_CLOEXEC);
  if (handle < 0) {
    error = std::strerror(errno);
    return false;
  }
  const mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(handle, 0666 & ~mask) == 0 && WriteAll(handle, bytes);
  if (!ok) error = std::strerror(errno);
  if (close(handle) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  if (ok && rename(temporary.c_str(), place.c_str()) != 0) {
    ok = false;
    error = std::strerror(errno);
  }
  if (!ok) unlink(temporary.c_str());
  return ok;
}

// The PNG signature and the IHDR chunk, always first: 8 bytes, then 4 of length,
// 4 of type, 13 of data and 4 of CRC.
constexpr std::size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;
// The screen's pixels a unit: 6 across for 5 down, the unit left unknown (0), so
// the chunk gives the shape alone.
constexpr std::uint32_t kScreenPixelsAcross = 6;
constexpr std::uint32_t kScreenPixelsDown = 5;

void PutBigEndian(unsigned char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// libpng's simplified writer takes no chunks of ours: the pHYs chunk goes in after
// IHDR (it must come before the image data), the rest of the bytes as they were.
void AddScreenShape(std::vector<unsigned char>& png) {
  unsigned char chunk[4 + 4 + 9 + 4] = {0, 0, 0, 9, 'p', 'H', 'Y', 's'};
  PutBigEndian(chunk + 8, kScreenPixelsAcross);
  PutBigEndian(chunk + 12, kScreenPixelsDown);
  chunk[16] = 0;  // unit unknown
  PutBigEndian(chunk + 17, static_cast<std::uint32_t>(crc32(0, chunk + 4, 4 + 9)));
  png.insert(png.begin() + kAfterHeader, std::begin(chunk), std::end(chunk));
}

}  // namespace

#include "machine/screen.h"

bool WriteIndexedPng(const std::string& path, int width, int height,
                     std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> palette,
                     PixelShape shape, std::string& error) {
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
  // Encoded in memory first (a buffer with room to spare, grown if libpng asks).
  std::vector<unsigned char> encoded(static_cast<std::size_t>(width) * height + 4096);
  for (int attempt = 0; attempt < 2; ++attempt) {
    png_alloc_size_t size = encoded.size();
    if (png_image_write_to_memory(&image, encoded.data(), &size, 0, pixels.data(), width,
                                  colorMap.data())) {
      encoded.resize(size);
      if (shape == PixelShape::kScreen) AddScreenShape(encoded);
      return ReplaceFile(path, encoded, error);
    }
    if (size <= encoded.size()) break;  // a failure other than room
    encoded.resize(size);
    image.warning_or_error = 0;
  }
  error = image.message[0] != '\0' ? image.message : "cannot encode the picture";
  png_image_free(&image);
  return false;
}
