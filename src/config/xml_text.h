// Text inside XML markup: decoding character references when reading, escaping when writing.
#pragma once

#include <string>
#include <string_view>

namespace tandor {

// Replaces each valid reference ("&#65;", "&#x42;", "&amp;", "&eacute;") with its character;
// a reference that is not valid stays as it stands.
std::u16string DecodeCharacterReferences(std::u16string_view text);

enum EscapeFlags : unsigned {
  kEscapeText = 0,
  kEscapeAttribute = 1,       // also the two quotes
  kEscapeKeepReferences = 2,  // an "&" that starts a well-formed reference is kept
};

std::u16string EscapeText(std::u16string_view text, unsigned flags = kEscapeText);

}  // namespace tandor
