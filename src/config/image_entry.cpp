/*
 * Turns one comma-separated list element into an ImageEntry. The first piece, with spaces trimmed,
 * is joined to the folder with "\" to form the file path. The next four pieces are read as a
 * hexadecimal OpenCode and three decimal numbers, and the sixth piece is kept whole as the tail.
 * Only a path too long for the record makes the element fail.
 */
#include "config/image_entry.h"

#include <vector>

#include "config/number_text.h"
#include "platform/code_page.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

// Only the space character is trimmed, not tabs. Text made only of spaces gives an empty name.
std::string_view TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "a,,b" gives three pieces, the middle one empty. Text without a comma, even empty text, gives
// one piece.
std::vector<std::string_view> SplitAtCommas(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t from = 0;
  for (size_t at = text.find(','); at != std::string_view::npos; at = text.find(',', from)) {
    pieces.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  pieces.push_back(text.substr(from));
  return pieces;
}

}  // namespace

// The first ":" splits the tail, so "0:RPM" gives "RPM" and "a:b:c" gives "b:c".
std::string ImageEntry::PartitionName() const {
  const size_t colon = tail.find(':');
  return colon == std::string::npos ? std::string() : tail.substr(colon + 1);
}

std::optional<ImageEntry> ParseImageEntry(std::string_view element, std::string_view folder,
                                          std::string& error) {
  const std::vector<std::string_view> pieces = SplitAtCommas(element);
  auto piece = [&](size_t index) {
    return index < pieces.size() ? pieces[index] : std::string_view();
  };
  ImageEntry entry;
  const std::string name(TrimSpaces(piece(0)));
  entry.file_path =
      Format("%.*s\\%s", static_cast<int>(folder.size()), folder.data(), name.c_str());
  // The length is counted in UTF-16 units, not UTF-8 bytes. A path of exactly 256 units is still
  // accepted.
  if (Utf8ToUtf16(entry.file_path).size() > ImageEntry::kPathCapacity) {
    error = Format("image file path longer than %zu characters: %s", ImageEntry::kPathCapacity,
                   entry.file_path.c_str());
    return std::nullopt;
  }
  // The parsed value is cut to its low 8 bits, so "0x1ff" gives 0xff.
  entry.OpenCode = static_cast<uint8_t>(HexToUint32(piece(1)));
  entry.bHdFile = DecimalToInt32(piece(2));
  entry.dlType = DecimalToInt32(piece(3));
  entry.bOpenMutilWithName = DecimalToInt32(piece(4));
  // Pieces after a sixth comma are dropped; the tail never holds a comma.
  entry.tail = piece(5);
  return entry;
}

}  // namespace tandor
