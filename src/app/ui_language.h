// The language of the texts for the command line: chosen by --lang, else from the locale. The
// dialog always starts in Russian; only the front ends that let the user choose use this.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tandor {

// "en" gives the English flag, "ru" the Russian one; anything else nothing.
std::optional<uint8_t> LanguageFromName(std::string_view name);

// The locale's language as POSIX resolves it: the first non-empty of LC_ALL, LC_MESSAGES and
// LANG decides; a value that starts with "ru" gives Russian, anything else (or none) English.
// Null pointers count as unset.
uint8_t LanguageFromLocale(const char* lc_all, const char* lc_messages, const char* lang);

// LanguageFromLocale with the process's environment.
uint8_t LanguageFromEnvironment();

}  // namespace tandor
