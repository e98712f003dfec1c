/*
 * Builds gzip data, either whole in one call or piece by piece while the input still grows. A
 * growing file is Front, then the output of Add and Flush, then End: a stored block for the head,
 * deflated blocks, and a last stored block with the checksum and length. Front and End are const
 * and leave the running stream alone, so both can be made again around the same deflated middle.
 * Flush has to come between the last Add and End.
 */
#include "recorders/vgz.h"

#include <algorithm>

#include "gzip_growing_internal.h"
#include "recorders/output_files.h"

namespace {

// gzip's header: its magic, deflate, no flags, no time, no extra flags, Unix.
constexpr unsigned char kGzipHeader[] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
constexpr int kRawDeflate = -15;  // window bits: a bare deflate stream, 32 KB window
// Adding 16 to the window bits makes zlib write the gzip header and trailer itself.
constexpr int kGzipDeflate = 15 + 16;
constexpr int kMemoryLevel = 8;
constexpr std::size_t kLongestStoredBlock = 0xFFFF;

// Needs out to end on a byte boundary and bytes to fit a 16-bit length. The length goes low byte
// first, then its complement: a last block of 300 bytes starts 01 2C 01 D3 FE.
void PutStoredBlock(std::vector<unsigned char>& out, std::span<const unsigned char> bytes,
                    bool last) {
  const auto size = static_cast<unsigned>(bytes.size());
  // BFINAL and BTYPE 00 (stored) in the low bits; the rest of the byte pads to the boundary.
  out.insert(out.end(),
             {static_cast<unsigned char>(last ? 1 : 0), static_cast<unsigned char>(size & 0xFF),
              static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(~size & 0xFF),
              static_cast<unsigned char>((~size >> 8) & 0xFF)});
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void PutWord(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace

bool IsVgzName(std::string_view path) {
  return EndsWithIgnoringCase(path, ".vgz");
}

GzipGrowing::GzipGrowing() : crc_(crc32(0, nullptr, 0)) {
  ok_ = deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, kRawDeflate, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) == Z_OK;
}

GzipGrowing::~GzipGrowing() {
  if (ok_) deflateEnd(&stream_);
}

// The head's block is not marked last, so a decoder reads on into the deflated ones. The result is
// always 15 bytes longer than head.
std::vector<unsigned char> GzipGrowing::Front(std::span<const unsigned char> head) const {
  std::vector<unsigned char> front(std::begin(kGzipHeader), std::end(kGzipHeader));
  PutStoredBlock(front, head, false);
  return front;
}

void GzipGrowing::Deflate(std::span<const unsigned char> bytes, int flush,
                          std::vector<unsigned char>& out) {
  if (!ok_) return;
  unsigned char buffer[16384];
  stream_.next_in = const_cast<unsigned char*>(bytes.data());  // zlib does not write it
  stream_.avail_in = static_cast<uInt>(bytes.size());
  // A full buffer may mean zlib has more to give, so go round again.
  do {
    stream_.next_out = buffer;
    stream_.avail_out = sizeof buffer;
    deflate(&stream_, flush);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - stream_.avail_out));
  } while (stream_.avail_out == 0 || stream_.avail_in != 0);
}

void GzipGrowing::Add(std::span<const unsigned char> bytes, std::vector<unsigned char>& out) {
  crc_ = crc32(crc_, bytes.data(), static_cast<uInt>(bytes.size()));
  added_ += bytes.size();
  Deflate(bytes, Z_NO_FLUSH, out);
}

// Pushes out what zlib holds back and ends on a byte boundary, where End's stored block must
// start.
void GzipGrowing::Flush(std::vector<unsigned char>& out) {
  Deflate({}, Z_SYNC_FLUSH, out);
}

std::vector<unsigned char> GzipGrowing::End(std::span<const unsigned char> head,
                                            std::span<const unsigned char> tail) const {
  // Cut before the checksum and length are taken, so both match what is stored.
  tail = tail.first(std::min(tail.size(), kLongestStoredBlock));
  std::vector<unsigned char> end;
  PutStoredBlock(end, tail, true);
  const auto tailCrc = crc32(0, tail.data(), static_cast<uInt>(tail.size()));
  uLong crc = crc32(0, head.data(), static_cast<uInt>(head.size()));
  // Joins checksums by length alone, in file order, without rereading the added bytes.
  crc = crc32_combine(crc, crc_, static_cast<z_off_t>(added_));
  crc = crc32_combine(crc, tailCrc, static_cast<z_off_t>(tail.size()));
  PutWord(end, static_cast<std::uint32_t>(crc));
  // gzip keeps the length modulo 2^32.
  PutWord(end, static_cast<std::uint32_t>(head.size() + added_ + tail.size()));
  return end;
}

std::vector<std::uint8_t> GzipWhole(std::span<const std::uint8_t> bytes) {
  z_stream stream{};
  std::vector<std::uint8_t> out;
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipDeflate, kMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return out;
  }
  // With room for the worst case, a single Z_FINISH call can complete the stream.
  out.resize(deflateBound(&stream, static_cast<uLong>(bytes.size())));
  stream.next_in = const_cast<std::uint8_t*>(bytes.data());  // zlib does not write it
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  out.resize(done ? stream.total_out : 0);
  deflateEnd(&stream);
  return out;
}
