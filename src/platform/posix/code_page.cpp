// Code pages through iconv. Windows names code pages by number; iconv by name, so the numbers
// the system meets (the ANSI code page, the code pages of the charset table) are mapped here.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/code_page.h"

namespace tandor {
namespace {

// The Russian edition's ANSI code page.
constexpr unsigned kPosixAnsiCodePage = 1251;

// Pairs a Windows code page number with the name iconv knows that code page by.
struct CodePageName {
  unsigned code_page;
  const char* iconv_name;
};

// IconvName searches this table front to back; several numbers share one iconv name, e.g. 50220,
// 50221 and 50222 all map to ISO-2022-JP, and 20936 and 51936 both to GB2312.
constexpr CodePageName kCodePageNames[] = {
    {37, "IBM037"},          {437, "CP437"},         {500, "IBM500"},
    {720, "CP720"},          {737, "CP737"},         {775, "CP775"},
    {850, "CP850"},          {852, "CP852"},         {855, "CP855"},
    {857, "CP857"},          {858, "CP858"},         {860, "CP860"},
    {861, "CP861"},          {862, "CP862"},         {863, "CP863"},
    {864, "CP864"},          {865, "CP865"},         {866, "CP866"},
    {869, "CP869"},          {874, "CP874"},         {875, "CP875"},
    {932, "CP932"},          {936, "CP936"},         {949, "CP949"},
    {950, "CP950"},          {1026, "IBM1026"},      {1047, "IBM1047"},
    {1200, "UTF-16LE"},      {1201, "UTF-16BE"},     {1250, "CP1250"},
    {1251, "CP1251"},        {1252, "CP1252"},       {1253, "CP1253"},
    {1254, "CP1254"},        {1255, "CP1255"},       {1256, "CP1256"},
    {1257, "CP1257"},        {1258, "CP1258"},       {1361, "JOHAB"},
    {10000, "MACINTOSH"},    {10004, "MACARABIC"},   {10005, "MACHEBREW"},
    {10006, "MACGREEK"},     {10007, "MACCYRILLIC"}, {10010, "MACROMANIA"},
    {10017, "MACUKRAINIAN"}, {10021, "MACTHAI"},     {10029, "MACCENTRALEUROPE"},
    {10079, "MACICELAND"},   {10081, "MACTURKISH"},  {10082, "MACCROATIAN"},
    {12000, "UTF-32LE"},     {12001, "UTF-32BE"},    {20127, "ASCII"},
    {20273, "IBM273"},       {20277, "IBM277"},      {20278, "IBM278"},
    {20280, "IBM280"},       {20284, "IBM284"},      {20285, "IBM285"},
    {20290, "IBM290"},       {20297, "IBM297"},      {20420, "IBM420"},
    {20423, "IBM423"},       {20424, "IBM424"},      {20866, "KOI8-R"},
    {20871, "IBM871"},       {20880, "IBM880"},      {20905, "IBM905"},
    {20932, "EUC-JP"},       {20936, "GB2312"},      {21025, "CP1025"},
    {21866, "KOI8-U"},       {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},   {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},   {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},   {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
    {38598, "ISO-8859-8"},   {50220, "ISO-2022-JP"}, {50221, "ISO-2022-JP"},
    {50222, "ISO-2022-JP"},  {50225, "ISO-2022-KR"}, {50227, "ISO-2022-CN"},
    {51932, "EUC-JP"},       {51936, "GB2312"},      {51949, "EUC-KR"},
    {52936, "HZ"},           {54936, "GB18030"},     {65000, "UTF-7"},
    {65001, "UTF-8"},
};

// kAnsiCodePage is first replaced by kPosixAnsiCodePage, so the ANSI code page converts as
// windows-1251 here; a number missing from the table gives nullptr, which the public functions
// turn into false before touching their output.
const char* IconvName(unsigned code_page) {
  if (code_page == kAnsiCodePage) code_page = kPosixAnsiCodePage;
  for (const auto& entry : kCodePageNames) {
    if (entry.code_page == code_page) return entry.iconv_name;
  }
  return nullptr;
}

// Runs one whole conversion; false on an unknown code page or input iconv refuses.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out) {
  // On a failure, out keeps whatever was converted before iconv stopped; callers treat the whole
  // result as failed.
  out.clear();
  iconv_t cd = iconv_open(to, from);
  // iconv_open reports an unsupported pair of names with (iconv_t)-1, not with nullptr.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // The cast only meets iconv's char** parameter; iconv reads the input through it and moves the
  // pointer forward.
  char* in_ptr = const_cast<char*>(in.data());
  size_t in_left = in.size();
  // Output passes through this fixed buffer and is appended after every call, so input of any
  // length converts in rounds of at most 4096 bytes.
  char buffer[4096];
  bool ok = true;
  for (;;) {
    char* out_ptr = buffer;
    size_t out_left = sizeof buffer;
    // A final call with no input flushes shift states (ISO-2022, UTF-7).
    const size_t result = in_left > 0 ? iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left)
                                      : iconv(cd, nullptr, nullptr, &out_ptr, &out_left);
    out.append(buffer, static_cast<size_t>(out_ptr - buffer));
    // A successful call goes round again: once the input is used up, flush calls repeat until one
    // adds no bytes, which ends the loop.
    if (result != static_cast<size_t>(-1)) {
      if (in_left == 0 && out_ptr == buffer) break;
      continue;
    }
    // E2BIG means the buffer filled up; its bytes were already appended, so the next round simply
    // starts with an empty buffer.
    if (errno == E2BIG) continue;
    ok = false;  // EILSEQ or EINVAL: a byte sequence or character the other side cannot hold
    break;
  }
  iconv_close(cd);
  return ok;
}

// Each pair of bytes is read low byte first: bytes 0x41 0x04 give U+0441; a trailing odd byte is
// dropped.
std::u16string FromUtf16LeBytes(const std::string& bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return text;
}

// The reverse of FromUtf16LeBytes, two bytes per unit with the low byte first, so that iconv can
// read the result as UTF-16LE.
std::string ToUtf16LeBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// windows-1251 leaves byte 0x98 unassigned; Windows maps it to the control character U+0098 and
// back, so every byte of a device text survives a round trip. iconv refuses it, so it is carried
// across here and the pieces between are converted by iconv.
constexpr unsigned kCyrillicCodePage = 1251;
// The byte and the character are exchanged for each other directly and never reach iconv.
constexpr char kCyrillicHole = '\x98';
constexpr char16_t kCyrillicHoleChar = u'\u0098';

// True for 1251 itself, and for kAnsiCodePage as long as kPosixAnsiCodePage is 1251.
bool HasCyrillicHole(unsigned code_page) {
  return code_page == kCyrillicCodePage ||
         (code_page == kAnsiCodePage && kPosixAnsiCodePage == kCyrillicCodePage);
}

// Appends to text instead of replacing it, so the pieces between holes add up to one text.
bool DecodeWithIconv(const char* name, std::string_view bytes, std::u16string& text) {
  std::string utf16;
  if (!Convert("UTF-16LE", name, bytes, utf16)) return false;
  text += FromUtf16LeBytes(utf16);
  return true;
}

bool EncodeWithIconv(const char* name, std::u16string_view text, std::string& bytes) {
  std::string piece;
  if (!Convert(name, "UTF-16LE", ToUtf16LeBytes(text), piece)) return false;
  bytes += piece;
  return true;
}

}  // namespace

bool CodePageToUtf16(unsigned code_page, std::string_view bytes, std::u16string& text) {
  const char* name = IconvName(code_page);
  if (name == nullptr) return false;
  text.clear();
  if (!HasCyrillicHole(code_page)) return DecodeWithIconv(name, bytes, text);
  // Splits the input at each 0x98 byte: bytes "A", 0x98, "B" decode "A", add U+0098, then decode
  // "B"; the last piece has no hole (npos), and substr(0, npos) takes the rest and ends the loop.
  for (;;) {
    const size_t hole = bytes.find(kCyrillicHole);
    // An empty piece, between two holes in a row or before a leading one, decodes to nothing and
    // succeeds.
    if (!DecodeWithIconv(name, bytes.substr(0, hole), text)) return false;
    if (hole == std::string_view::npos) return true;
    text += kCyrillicHoleChar;
    bytes.remove_prefix(hole + 1);
  }
}

// Mirrors CodePageToUtf16 in the other direction: each U+0098 becomes the byte 0x98 and the text
// between them goes through iconv.
bool Utf16ToCodePage(unsigned code_page, std::u16string_view text, std::string& bytes) {
  const char* name = IconvName(code_page);
  if (name == nullptr) return false;
  bytes.clear();
  if (!HasCyrillicHole(code_page)) return EncodeWithIconv(name, text, bytes);
  for (;;) {
    const size_t hole = text.find(kCyrillicHoleChar);
    if (!EncodeWithIconv(name, text.substr(0, hole), bytes)) return false;
    if (hole == std::u16string_view::npos) return true;
    bytes += kCyrillicHole;
    text.remove_prefix(hole + 1);
  }
}

std::string AnsiToUtf8(std::string_view bytes) {
  std::u16string text;
  if (CodePageToUtf16(kAnsiCodePage, bytes, text)) return Utf16ToUtf8(text);
  // Byte by byte, so that only the bytes that do not convert become '?'.
  std::string out;
  // Reached only when the whole conversion failed; each byte is converted alone, and one that
  // fails becomes a single '?'.
  for (const char byte : bytes) {
    out += CodePageToUtf16(kAnsiCodePage, std::string_view(&byte, 1), text) ? Utf16ToUtf8(text)
                                                                            : std::string("?");
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view text) {
  const std::u16string wide = Utf8ToUtf16(text);
  std::string bytes;
  if (Utf16ToCodePage(kAnsiCodePage, wide, bytes)) return bytes;
  std::string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    size_t units = 1;
    // A high surrogate is sent together with the unit after it, so a character outside the Basic
    // Multilingual Plane becomes one '?' rather than two.
    if (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size()) units = 2;
    out += Utf16ToCodePage(kAnsiCodePage, wide.substr(i, units), bytes) ? bytes : "?";
    // Steps past the second unit when two were taken.
    i += units - 1;
  }
  return out;
}

}  // namespace tandor
