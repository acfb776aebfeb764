// Turning a document's bytes into its UTF-16 text and back, in the encoding the bytes came in:
// a byte-order mark first, then a declared encoding (XML declaration or HTML meta charset), then
// UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "config/xml_result.h"

namespace tandor {

inline constexpr std::string_view kEncodingUtf8 = "UTF-8";
inline constexpr std::string_view kEncodingUtf16Le = "UTF-16LE";
inline constexpr std::string_view kEncodingUtf16Be = "UTF-16BE";
// The ANSI code page: bytes that are neither marked, declared nor valid UTF-8.
inline constexpr std::string_view kEncodingAnsi = "";

// The declaration is looked for in this many leading bytes.
inline constexpr size_t kDeclarationWindow = 1024;

struct DecodedDocument {
  bool ok = false;  // false: the bytes are not valid in their encoding
  std::u16string text;
  std::string encoding;
  bool has_byte_order_mark = false;
};

DecodedDocument DecodeDocument(std::string_view bytes, XmlResult& result);

// The encoding named in an XML declaration or an HTML meta element of `head`; empty if none.
std::string FindDeclaredEncoding(std::string_view head);

// Characters the target encoding cannot hold become '?' and are counted in a "conversion_loss"
// event.
std::string EncodeDocument(std::u16string_view text, std::string_view encoding,
                           bool with_byte_order_mark, XmlResult& result);

}  // namespace tandor
