// ReadProfileString, the INI reader behind the message table, on any file contents. The first
// byte picks the caller's buffer (1 to 256 UTF-16 characters); the rest is the file. Every value
// comes back within the buffer, and a key the file lacks gives the default.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input_file.h"
#include "platform/code_page.h"
#include "platform/profile.h"

namespace {

constexpr std::string_view kSection = "Download_String_Table";
constexpr std::string_view kKeys[] = {"ID_HINT_START", "id_error_open", "ID_SUCCESS_DL", ""};
constexpr std::string_view kDefault = "-";
// A key no generated file can hold: a line is cut at its first '=', so no key contains one.
constexpr std::string_view kAbsentKey = "NO=SUCH";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tandor::fuzz::InputFile input("profile-fuzz", ".ini");
  if (size < 1) return 0;
  const size_t buffer_chars = size_t{data[0]} + 1;
  const std::string path = input.Write(data + 1, size - 1).string();
  for (const std::string_view key : kKeys) {
    const std::string value =
        tandor::ReadProfileString(path, kSection, key, kDefault, buffer_chars);
    if (tandor::Utf16Length(value) > buffer_chars - 1) __builtin_trap();
  }
  const std::string absent =
      tandor::ReadProfileString(path, kSection, kAbsentKey, kDefault, buffer_chars);
  if (absent != (buffer_chars > 1 ? std::string(kDefault) : std::string())) __builtin_trap();
  return 0;
}
