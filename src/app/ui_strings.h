// The string table: every text the user sees, in English and Russian, looked up by id. The texts
// live in ui_strings.def, which the Windows resource script also includes as its STRINGTABLE.
//
// A user text is a pair: the English text at its id, the Russian text at the next id. The dialog
// keeps a language flag (0 Russian, nonzero English) and picks the text of a pair by it each time
// it shows one, so a switch of the flag changes every later text at once.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tandor {

// The dialog's language flag: 0 shows the Russian texts, any other value the English ones.
inline constexpr uint8_t kLanguageRussian = 0;
inline constexpr uint8_t kLanguageEnglish = 1;

// English ids of the pairs, named by where the text appears.
namespace ui_text {
inline constexpr int kCompatibility = 102;
inline constexpr int kStepsHeading = 104;
inline constexpr int kStep1 = 106;
inline constexpr int kStep2 = 108;
inline constexpr int kStep3 = 110;
inline constexpr int kStep4 = 112;
inline constexpr int kWarning1 = 114;
inline constexpr int kWarning2 = 116;
inline constexpr int kWarning3 = 118;
inline constexpr int kWarning4 = 120;
inline constexpr int kDuration = 122;
inline constexpr int kPortLabel = 124;
inline constexpr int kVersionLabel = 126;
inline constexpr int kProgressLabel = 128;
inline constexpr int kUpdateButton = 130;
inline constexpr int kSearching = 134;
inline constexpr int kDownloading = 136;
inline constexpr int kStillRunning = 151;
inline constexpr int kReady = 159;
inline constexpr int kVersionMismatch = 161;
inline constexpr int kNoImei = 165;
inline constexpr int kDownloadFailed = 175;
inline constexpr int kSuccess = 179;
inline constexpr int kReplug = 184;

// Every pair of the table, by its English id.
inline constexpr int kPairs[] = {
    kCompatibility, kStepsHeading,    kStep1,        kStep2,          kStep3,       kStep4,
    kWarning1,      kWarning2,        kWarning3,     kWarning4,       kDuration,    kPortLabel,
    kVersionLabel,  kProgressLabel,   kUpdateButton, kSearching,      kDownloading, kStillRunning,
    kReady,         kVersionMismatch, kNoImei,       kDownloadFailed, kSuccess,     kReplug,
};

// Single texts, the same in both languages.
inline constexpr int kEnglishName = 181;
inline constexpr int kRussianName = 182;
inline constexpr int kWindowTitle = 183;
}  // namespace ui_text

struct UiStringEntry {
  int id;
  std::string_view text;  // UTF-8
};

// The whole table in the order of ui_strings.def.
std::span<const UiStringEntry> UiStringTable();

// The text of `id`; empty when the table has no such id (a failed string load shows nothing).
std::string_view UiString(int id);

// The text of the pair whose English id is `english_id`, in the language of `language_flag`:
// the English text when the flag is nonzero, the Russian one (english_id + 1) when it is 0.
std::string_view PairText(int english_id, uint8_t language_flag);

// The English id of the text that shows a result code: success, version mismatch, no IMEI,
// re-plug, and "download failed" for any other code.
int ResultTextId(int32_t result_code);

}  // namespace tandor
