// CLanguageManager: the message table. The download service names its hint and error texts by
// keys (ID_HINT_START, ID_ERROR_RESETSDP, ...); their texts live in an INI file, section
// "Download_String_Table". Without a file every text is empty.
#pragma once

#include <string>
#include <string_view>

namespace tandor {

class CLanguageManager {
 public:
  // The path field holds this many UTF-16 characters, the terminating zero included.
  static constexpr size_t kPathCapacity = 260;
  // GetText reads into a buffer of this many UTF-16 characters.
  static constexpr size_t kTextBufferChars = 1024;

  virtual ~CLanguageManager() = default;

  // false (and the path stays as it was) when the path does not fit the field.
  bool SetMessageFile(std::string_view path);
  const std::string& MessageFile() const { return message_file_; }

  // The key's text; empty when the key has no value or the file cannot be read.
  std::string GetText(std::string_view key) const;

 private:
  std::string message_file_;
};

}  // namespace tandor
