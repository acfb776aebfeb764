#include "link/hdlc.h"

#include <cstring>

namespace tandor {
namespace {

// Escaping runs over every byte of every block frame, and most bytes need nothing: eight of them
// are looked at in one go, and a word without a flag or escape byte is copied whole.
constexpr size_t kWordBytes = 8;
constexpr uint64_t kEveryByte = 0x0101010101010101;
constexpr uint64_t kEveryHighBit = 0x8080808080808080;

constexpr bool HasZeroByte(uint64_t word) {
  return ((word - kEveryByte) & ~word & kEveryHighBit) != 0;
}

constexpr bool HasByte(uint64_t word, uint8_t byte) {
  return HasZeroByte(word ^ (kEveryByte * byte));
}

uint64_t LoadWord(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

void StoreWord(uint8_t* bytes, uint64_t word) {
  std::memcpy(bytes, &word, sizeof word);
}

// Whether every byte of `word` is a flag (0111 1110) or an escape (0111 1101): the six high bits
// 011111, and the two low bits different from each other.
constexpr bool AllNeedEscape(uint64_t word) {
  constexpr uint64_t kHighSix = kEveryByte * 0xFC;
  constexpr uint64_t kLowBit = kEveryByte * 0x01;
  return (word & kHighSix) == kEveryByte * 0x7C && ((word ^ (word >> 1)) & kLowBit) == kLowBit;
}
static_assert(AllNeedEscape(kEveryByte * kHdlcFlag) && AllNeedEscape(kEveryByte * kHdlcEscape));
static_assert(!AllNeedEscape(kEveryByte * 0x7C) && !AllNeedEscape(kEveryByte * 0x7F));

// The worst case, a word of flags and escapes only: each byte becomes its fixed pair.
void EscapeWholeWord(const uint8_t* in, uint8_t* out) {
  for (size_t k = 0; k < kWordBytes; ++k) {
    out[2 * k] = kHdlcEscape;
    out[2 * k + 1] = static_cast<uint8_t>(in[k] ^ kHdlcEscapeXor);
  }
}

// Escapes eight bytes into at most sixteen without a branch per byte: each byte writes its
// escaped pair and moves on by one or two, so a plain byte's second write is overwritten next.
size_t EscapeWord(const uint8_t* in, uint8_t* out) {
  size_t written = 0;
  for (size_t k = 0; k < kWordBytes; ++k) {
    const uint8_t byte = in[k];
    const bool escape = HdlcNeedsEscape(byte);
    out[written] = escape ? kHdlcEscape : byte;
    out[written + 1] = static_cast<uint8_t>(byte ^ kHdlcEscapeXor);
    written += escape ? 2 : 1;
  }
  return written;
}

}  // namespace

size_t HdlcEscape(std::span<const uint8_t> body, std::span<uint8_t> out) {
  size_t written = 0;
  size_t at = 0;
  while (at < body.size()) {
    if (body.size() - at >= kWordBytes && out.size() - written >= kWordBytes) {
      const uint64_t word = LoadWord(body.data() + at);
      if (!HasByte(word, kHdlcFlag) && !HasByte(word, kHdlcEscape)) {
        StoreWord(out.data() + written, word);
        written += kWordBytes;
        at += kWordBytes;
        continue;
      }
      if (out.size() - written >= 2 * kWordBytes && AllNeedEscape(word)) {
        EscapeWholeWord(body.data() + at, out.data() + written);
        written += 2 * kWordBytes;
        at += kWordBytes;
        continue;
      }
      if (out.size() - written >= 2 * kWordBytes) {
        written += EscapeWord(body.data() + at, out.data() + written);
        at += kWordBytes;
        continue;
      }
    }
    const uint8_t byte = body[at++];
    const bool escape = HdlcNeedsEscape(byte);
    if (written + (escape ? 2 : 1) > out.size()) return 0;
    if (escape) {
      out[written++] = kHdlcEscape;
      out[written++] = static_cast<uint8_t>(byte ^ kHdlcEscapeXor);
    } else {
      out[written++] = byte;
    }
  }
  return written;
}

size_t HdlcUnescape(std::span<const uint8_t> escaped, std::span<uint8_t> out) {
  size_t written = 0;
  size_t at = 0;
  while (at < escaped.size()) {
    if (escaped.size() - at >= kWordBytes && out.size() - written >= kWordBytes) {
      // The word is loaded before it is stored, so unescaping in place stays correct.
      const uint64_t word = LoadWord(escaped.data() + at);
      if (!HasByte(word, kHdlcEscape)) {
        StoreWord(out.data() + written, word);
        written += kWordBytes;
        at += kWordBytes;
        continue;
      }
    }
    uint8_t byte = escaped[at++];
    if (byte == kHdlcEscape) {
      if (at == escaped.size()) break;
      byte = static_cast<uint8_t>(escaped[at++] ^ kHdlcEscapeXor);
    }
    if (written == out.size()) return 0;
    out[written++] = byte;
  }
  return written;
}

}  // namespace tandor
