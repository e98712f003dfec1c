// A gzip file that grows while its first bytes stay rewritable in place, the way a
// VGM's header is rewritten with its sizes at every update of the file.
//
// The file is: gzip's ten-byte header; a stored (uncompressed) deflate block that
// holds the head as it is, always the same size, so a new head overwrites the old
// one byte for byte; the rest compressed, each update's bytes ending in a sync flush
// so the compressed part so far ends on a whole byte; and a tail that closes the
// stream, a last stored block and gzip's CRC-32 and length of everything, at the
// place the next update's bytes will overwrite. Each update is thus a valid gzip
// file as soon as its tail and head are written.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

class GzipGrowing {
 public:
  GzipGrowing();
  GzipGrowing(const GzipGrowing&) = delete;
  GzipGrowing& operator=(const GzipGrowing&) = delete;
  ~GzipGrowing();

  // False if zlib could not start (no memory).
  bool Good() const { return ok_; }
  // The file's first bytes, to be written over its start: the head in its stored block.
  std::vector<unsigned char> Front(std::span<const unsigned char> head) const;
  // Compresses bytes after the head; what comes out is added to out.
  void Add(std::span<const unsigned char> bytes, std::vector<unsigned char>& out);
  // Everything added so far out, ending on a whole byte, added to out.
  void Flush(std::vector<unsigned char>& out);
  // The bytes after the flushed ones that close the file: tail (at most 65535
  // bytes) in a last stored block, then the CRC-32 and length of head, the bytes
  // added and tail.
  std::vector<unsigned char> End(std::span<const unsigned char> head,
                                 std::span<const unsigned char> tail) const;

 private:
  void Deflate(std::span<const unsigned char> bytes, int flush, std::vector<unsigned char>& out);

  z_stream stream_{};
  bool ok_ = false;
  uLong crc_;                // of the bytes added
  std::uint64_t added_ = 0;  // bytes added
};
