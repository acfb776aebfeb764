// A package file read for a transfer: opened once, read front to back in large pieces (or at an
// offset, for blocks sent again), closed on every path by its destructor.
#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace tandor {

// The size of one file read of the transfers.
inline constexpr size_t kFileReadPieceBytes = 0x20000;

class ImageFile {
 public:
  // Opens the file at `path_text` (a path text of the system, "\" as the separator). false: it is
  // missing or cannot be read.
  bool Open(const std::string& path_text);
  bool IsOpen() const { return file_.is_open(); }
  uint64_t size() const { return size_; }

  // Reads exactly `buffer.size()` bytes from the current position. false: the file ended early
  // or could not be read.
  bool Read(std::span<uint8_t> buffer);
  bool Seek(uint64_t offset);
  bool ReadAt(uint64_t offset, std::span<uint8_t> buffer) { return Seek(offset) && Read(buffer); }
  void Close() { file_.close(); }

 private:
  std::ifstream file_;
  uint64_t size_ = 0;
};

// Hands out a file's bytes front to back in blocks, reading the file in large pieces so that a
// transfer of small blocks does not make one file read per block.
class BlockReader {
 public:
  // The file is read from its start (it is freshly opened or sought back to 0); `piece_bytes` is
  // the size of one file read and the largest block.
  BlockReader(ImageFile& file, size_t piece_bytes);

  // The next block of up to `max_bytes` (at most the piece size), valid until the next call.
  // Empty at the end of the file or when a read failed (failed() then says so).
  std::span<const uint8_t> Next(size_t max_bytes);
  bool failed() const { return failed_; }
  // Bytes handed out so far.
  uint64_t offset() const { return offset_; }

 private:
  bool Refill();

  ImageFile& file_;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  uint64_t offset_ = 0;
  uint64_t unread_;
  bool failed_ = false;
};

// The name of a file in a path text: everything after the last "\".
std::string FileNameOf(const std::string& path_text);

}  // namespace tandor
