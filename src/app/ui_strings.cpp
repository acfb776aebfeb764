/*
 * Builds the string table by expanding each UI_STRING line of ui_strings.def into an id and text
 * entry, and looks texts up in it by id. PairText and ResultTextId only compute an id and then go
 * through UiString.
 */
#include "app/ui_strings.h"

#include <algorithm>

#include "service/report.h"

namespace tandor {
namespace {

constexpr UiStringEntry kTable[] = {
#define UI_STRING(id, text) {id, text},
#include "app/ui_strings.def"
#undef UI_STRING
};

}  // namespace

std::span<const UiStringEntry> UiStringTable() {
  return kTable;
}

// A linear scan in table order; if an id appears twice, the first entry wins.
std::string_view UiString(int id) {
  const auto* entry =
      std::find_if(std::begin(kTable), std::end(kTable),
                   [id](const UiStringEntry& candidate) { return candidate.id == id; });
  return entry != std::end(kTable) ? entry->text : std::string_view();
}

std::string_view PairText(int english_id, uint8_t language_flag) {
  // Example: kSearching 134 with flag 0 gives id 135, the Russian text; flag 1 or 2 gives 134.
  return UiString(language_flag != kLanguageRussian ? english_id : english_id + 1);
}

int ResultTextId(int32_t result_code) {
  switch (result_code) {
    case RESULT_SUCCESS:
      return ui_text::kSuccess;
    case RESULT_VERSION_MISMATCH:
      return ui_text::kVersionMismatch;
    case RESULT_NO_IMEI:
      return ui_text::kNoImei;
    case RESULT_REPLUG:
      return ui_text::kReplug;
    default:
      return ui_text::kDownloadFailed;
  }
}

}  // namespace tandor
