#include "cli/status_texts.h"

#include "app/ui_strings.h"
#include "cli/cli_texts.h"

namespace tandor::cli {

namespace {

// The dialog's own status texts of `phase`, and the command line's text for each.
struct StatusMapping {
  DialogPhase phase;
  int dialog_text;
  CliText cli_text;
};

constexpr StatusMapping kMappings[] = {
    {DialogPhase::kSearching, ui_text::kSearching, CliText::kSearching},
    {DialogPhase::kReady, ui_text::kReady, CliText::kDeviceReady},
    {DialogPhase::kUpgrading, ui_text::kDownloading, CliText::kUpdating},
};

}  // namespace

std::string StatusLine(const DialogState& state, uint8_t language) {
  if (state.phase == DialogPhase::kFinished && state.result_code) {
    return std::string(Text(ResultText(*state.result_code), language));
  }
  // The model writes its texts in its own language, which a language switch may change: a text of
  // either language is the dialog's.
  for (const StatusMapping& mapping : kMappings) {
    if (state.phase != mapping.phase) continue;
    if (state.status == PairText(mapping.dialog_text, kLanguageEnglish) ||
        state.status == PairText(mapping.dialog_text, kLanguageRussian)) {
      return std::string(Text(mapping.cli_text, language));
    }
  }
  return state.status;
}

}  // namespace tandor::cli
