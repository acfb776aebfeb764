#include "app/ui_language.h"

#include <gtest/gtest.h>

#include "app/ui_strings.h"

namespace tandor {
namespace {

TEST(UiLanguageTest, NamesEnAndRuOnly) {
  EXPECT_EQ(LanguageFromName("en"), kLanguageEnglish);
  EXPECT_EQ(LanguageFromName("ru"), kLanguageRussian);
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
  const LocaleCase cases[] = {
      {nullptr, nullptr, "ru_RU.UTF-8", kLanguageRussian},
      {nullptr, nullptr, "en_US.UTF-8", kLanguageEnglish},
      {nullptr, nullptr, nullptr, kLanguageEnglish},
      {"", "", "", kLanguageEnglish},
      {"C", nullptr, "ru_RU.UTF-8", kLanguageEnglish},  // LC_ALL wins
      {"", "ru_UA", "en_GB", kLanguageRussian},         // an empty LC_ALL counts as unset
      {"ru", "en_US", nullptr, kLanguageRussian},
      {nullptr, nullptr, "russian", kLanguageRussian},
      {nullptr, nullptr, "RU_RU", kLanguageEnglish},
  };
  for (const LocaleCase& test : cases) {
    EXPECT_EQ(LanguageFromLocale(test.lc_all, test.lc_messages, test.lang), test.language)
        << (test.lc_all ? test.lc_all : "-") << " " << (test.lc_messages ? test.lc_messages : "-")
        << " " << (test.lang ? test.lang : "-");
  }
}

}  // namespace
}  // namespace tandor
