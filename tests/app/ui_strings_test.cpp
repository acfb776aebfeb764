/*
 * Tests the UI string table. Each id occurs once with non-empty text. Texts come in pairs at
 * consecutive ids, with the English id listed in kPairs and its Russian twin at that id plus one.
 * Besides the pairs there are exactly three single texts. Texts are stored byte for byte, and
 * unknown ids give empty text. Report result codes map to text ids, and any unrecognised code
 * falls back to the download-failed text.
 */
#include "app/ui_strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "service/report.h"

namespace tandor {
namespace {

TEST(UiStringsTest, EveryIdHasExactlyOneNonEmptyText) {
  std::map<int, int> count;
  for (const UiStringEntry& entry : UiStringTable()) {
    // Counting each id, rather than just collecting them, makes a duplicate show up as a count
    // above one.
    ++count[entry.id];
    EXPECT_FALSE(entry.text.empty()) << entry.id;
  }
  for (const auto& [id, times] : count)
    EXPECT_EQ(times, 1) << id;
}

TEST(UiStringsTest, EveryPairHasBothTextsAndEveryTextBelongsToAPairOrIsASingle) {
  std::set<int> expected = {ui_text::kEnglishName, ui_text::kRussianName, ui_text::kWindowTitle};
  for (const int english_id : ui_text::kPairs) {
    EXPECT_FALSE(UiString(english_id).empty()) << english_id;
    EXPECT_FALSE(UiString(english_id + 1).empty()) << english_id + 1;
    // A false second from insert means the id was already taken by a single or by an earlier pair,
    // so overlapping pairs are caught.
    EXPECT_TRUE(expected.insert(english_id).second) << english_id;
    EXPECT_TRUE(expected.insert(english_id + 1).second) << english_id + 1;
  }
  std::set<int> present;
  for (const UiStringEntry& entry : UiStringTable())
    present.insert(entry.id);
  // Set equality fails both on a table id outside the pairs and singles and on an expected id
  // missing from the table.
  EXPECT_EQ(present, expected);
}

TEST(UiStringsTest, TextsKeepTheirQuotesEllipsesSpacingAndCyrillic) {
  const std::pair<int, std::string_view> cases[] = {
      {110, "3.Wait until the tool detects the modem and the \"Update\" button becomes available."},
      {113, "4. Для запуска процесса обновления необходимо нажать кнопку \"Загрузка\"."},
      {107, "1. Включите  Wi-Fi роутер."},
      {134, "Searching\u2026"},
      {135, "Поиск\u2026"},
      {179, "Update successfully!  Please restart the device and install the new driver."},
      {181, "English"},
      {182, "Russian"},
      {183, "DL_RW45PLUS_TNV_RU_EUV1.00.00"},
  };
  for (const auto& [id, text] : cases)
    EXPECT_EQ(UiString(id), text) << id;
}

TEST(UiStringsTest, PairTextIsEnglishForANonzeroFlagAndRussianForZero) {
  EXPECT_EQ(PairText(ui_text::kUpdateButton, kLanguageRussian), "Загрузка");
  EXPECT_EQ(PairText(ui_text::kUpdateButton, kLanguageEnglish), "Update");
  // Any nonzero flag, 0xFF included, selects English, and only zero selects Russian.
  EXPECT_EQ(PairText(ui_text::kUpdateButton, 0xFF), "Update");
}

TEST(UiStringsTest, UnknownIdGivesAnEmptyText) {
  // Id 132 falls in a gap between table ids, and 0 is not an id at all.
  EXPECT_EQ(UiString(132), "");
  EXPECT_EQ(UiString(0), "");
  EXPECT_EQ(PairText(999, kLanguageEnglish), "");
}

TEST(UiStringsTest, ResultCodesPickTheirTexts) {
  // Codes 7 and -1 match none of the result constants, so they take the download-failed text like
  // RESULT_FAILED.
  const std::pair<int32_t, int> cases[] = {
      {RESULT_SUCCESS, ui_text::kSuccess},
      {RESULT_VERSION_MISMATCH, ui_text::kVersionMismatch},
      {RESULT_NO_IMEI, ui_text::kNoImei},
      {RESULT_REPLUG, ui_text::kReplug},
      {RESULT_FAILED, ui_text::kDownloadFailed},
      {7, ui_text::kDownloadFailed},
      {-1, ui_text::kDownloadFailed},
  };
  for (const auto& [code, id] : cases)
    EXPECT_EQ(ResultTextId(code), id) << code;
}

}  // namespace
}  // namespace tandor
