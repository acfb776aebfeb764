/*
 * Reads a package file for the transfers. ImageFile notes the file's size when it opens it and
 * reads exact spans, either from the current position or from an offset. BlockReader keeps one
 * piece-sized buffer over an ImageFile and refills it as blocks are taken, so many small blocks
 * cost one file read per piece.
 */
#include "service/image_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "config/path_text.h"

namespace tandor {

bool ImageFile::Open(const std::string& path_text) {
  file_.close();
  // Reset before any check, so a failed Open leaves size() at 0 and the stream closed.
  size_ = 0;
  const std::filesystem::path path = PathFromText(path_text);
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(path, error);
  if (error) return false;
  // The transfers read in pieces of their own size: the stream's buffer would only add a copy.
  file_.rdbuf()->pubsetbuf(nullptr, 0);
  file_.open(path, std::ios::binary);
  if (!file_) return false;
  size_ = size;
  return true;
}

bool ImageFile::Read(std::span<uint8_t> buffer) {
  if (buffer.empty()) return true;
  file_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
  // A short count means the file ended early; the stream's eof and fail flags then stay set until
  // Seek clears them.
  return file_.gcount() == static_cast<std::streamsize>(buffer.size());
}

bool ImageFile::Seek(uint64_t offset) {
  // Without clear() a stream left at end of file by an earlier read would refuse the seek.
  file_.clear();
  file_.seekg(static_cast<std::streamoff>(offset));
  return static_cast<bool>(file_);
}

BlockReader::BlockReader(ImageFile& file, size_t piece_bytes)
    : file_(file), buffer_(piece_bytes), unread_(file.size()) {}

bool BlockReader::Refill() {
  // Blocks divide the pieces in every transfer, so a remainder to move is rare and small.
  const size_t kept = end_ - begin_;
  std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
  begin_ = 0;
  end_ = kept;
  // Bounded by the free room and by what is left, e.g. piece 0x20000, kept 0, a 300-byte file: 300
  // bytes are read and unread_ drops to 0.
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(buffer_.size() - kept, unread_));
  if (!file_.Read(std::span(buffer_).subspan(kept, wanted))) {
    failed_ = true;
    return false;
  }
  end_ += wanted;
  unread_ -= wanted;
  return true;
}

std::span<const uint8_t> BlockReader::Next(size_t max_bytes) {
  max_bytes = std::min(max_bytes, buffer_.size());
  // Refills only when less than a whole block is buffered and the file has more, so the last short
  // block is handed out without a read.
  if (end_ - begin_ < max_bytes && unread_ > 0 && !Refill()) return {};
  const size_t length = std::min(max_bytes, end_ - begin_);
  const auto block = std::span<const uint8_t>(buffer_).subspan(begin_, length);
  begin_ += length;
  offset_ += length;
  return block;
}

std::string FileNameOf(const std::string& path_text) {
  const size_t slash = path_text.rfind('\\');
  return slash == std::string::npos ? path_text : path_text.substr(slash + 1);
}

}  // namespace tandor
