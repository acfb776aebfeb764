/*
 * Tests how the UI language is chosen, from a language name and from the POSIX locale variables. A
 * name matches only as lowercase "en" or "ru". For the locale, the cases expect the first
 * non-empty value of LC_ALL, LC_MESSAGES and LANG to decide. Values starting with lowercase "ru"
 * give Russian, and anything else gives English, including when nothing is set.
 */
#include "app/ui_language.h"

#include <gtest/gtest.h>

#include "app/ui_strings.h"

namespace tandor {
namespace {

TEST(UiLanguageTest, NamesEnAndRuOnly) {
  EXPECT_EQ(LanguageFromName("en"), kLanguageEnglish);
  EXPECT_EQ(LanguageFromName("ru"), kLanguageRussian);
  // Matching is exact and case-sensitive: uppercase, a full word, a region suffix or another
  // language all give nullopt, and the streamed name shows which case failed.
  for (const char* name : {"", "EN", "english", "ru_RU", "de"})
    EXPECT_EQ(LanguageFromName(name), std::nullopt) << name;
}

TEST(UiLanguageTest, LocaleTakesTheFirstSetOfLcAllLcMessagesLang) {
  struct LocaleCase {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    uint8_t language;
  };
  // "ru" in LC_ALL beats "en_US" in LC_MESSAGES. "russian" counts as Russian, while "RU_RU" falls
  // back to English because the prefix test is case-sensitive.
  const LocaleCase cases[] = {
      {.lc_all = nullptr,
       .lc_messages = nullptr,
       .lang = "ru_RU.UTF-8",
       .language = kLanguageRussian},
      {.lc_all = nullptr,
       .lc_messages = nullptr,
       .lang = "en_US.UTF-8",
       .language = kLanguageEnglish},
      {.lc_all = nullptr, .lc_messages = nullptr, .lang = nullptr, .language = kLanguageEnglish},
      {.lc_all = "", .lc_messages = "", .lang = "", .language = kLanguageEnglish},
      // LC_ALL wins.
      {.lc_all = "C", .lc_messages = nullptr, .lang = "ru_RU.UTF-8", .language = kLanguageEnglish},
      // An empty LC_ALL counts as unset.
      {.lc_all = "", .lc_messages = "ru_UA", .lang = "en_GB", .language = kLanguageRussian},
      {.lc_all = "ru", .lc_messages = "en_US", .lang = nullptr, .language = kLanguageRussian},
      {.lc_all = nullptr, .lc_messages = nullptr, .lang = "russian", .language = kLanguageRussian},
      {.lc_all = nullptr, .lc_messages = nullptr, .lang = "RU_RU", .language = kLanguageEnglish},
  };
  for (const LocaleCase& test : cases) {
    // An unset variable is printed as "-" because streaming a null char pointer is undefined.
    EXPECT_EQ(LanguageFromLocale(test.lc_all, test.lc_messages, test.lang), test.language)
        << (test.lc_all ? test.lc_all : "-") << " " << (test.lc_messages ? test.lc_messages : "-")
        << " " << (test.lang ? test.lang : "-");
  }
}

}  // namespace
}  // namespace tandor
