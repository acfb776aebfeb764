/*
 * Turns a --lang name or the locale variables into the dialog's language flag, with English as the
 * fallback in every case.
 */
#include "app/ui_language.h"

#include <cstdlib>

#include "app/ui_strings.h"

namespace tandor {

std::optional<uint8_t> LanguageFromName(std::string_view name) {
  if (name == "en") return kLanguageEnglish;
  if (name == "ru") return kLanguageRussian;
  return std::nullopt;
}

uint8_t LanguageFromLocale(const char* lc_all, const char* lc_messages, const char* lang) {
  for (const char* value : {lc_all, lc_messages, lang}) {
    if (value == nullptr || *value == '\0') continue;
    // Only the first non-empty variable decides: LC_ALL=C with LANG=ru_RU.UTF-8 gives English,
    // because "C" is found first and the loop returns at once.
    return std::string_view(value).starts_with("ru") ? kLanguageRussian : kLanguageEnglish;
  }
  return kLanguageEnglish;
}

uint8_t LanguageFromEnvironment() {
  return LanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

}  // namespace tandor
