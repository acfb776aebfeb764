/*
 * Keeps the message file's path and reads each text from its "Download_String_Table" section. The
 * default is an empty text.
 */
#include "config/language_manager.h"

#include "platform/code_page.h"
#include "platform/profile.h"

namespace tandor {

namespace {
constexpr std::string_view kMessageSection = "Download_String_Table";
}

bool CLanguageManager::SetMessageFile(std::string_view path) {
  // The capacity counts the terminating zero, so at most 259 UTF-16 characters are accepted.
  if (Utf8ToUtf16(path).size() >= kPathCapacity) return false;
  message_file_ = path;
  return true;
}

std::string CLanguageManager::GetText(std::string_view key) const {
  if (message_file_.empty()) return {};
  return ReadProfileString(message_file_, kMessageSection, key, "", kTextBufferChars);
}

}  // namespace tandor
