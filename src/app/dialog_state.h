// What the main dialog shows: every text, the progress, the buttons' states and the language.
// DialogModel owns it and changes it; views read a copy and draw it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui_strings.h"

namespace tandor {

// Where the dialog stands in its life.
enum class DialogPhase {
  kSearching,  // no version known: status "Searching…" (or empty at start)
  kReady,      // a version is known: status "Ready. ...", "Update" enabled
  kUpgrading,  // "Update" was clicked: status "Downloading…", both buttons disabled
  kFinished,   // a result was shown (the re-plug result returns to searching with the next cycle)
};

struct ControlText {
  int control = 0;
  std::string text;
  bool operator==(const ControlText&) const = default;
};

struct DialogState {
  uint8_t language = kLanguageRussian;  // 0 Russian, nonzero English
  std::string title;
  // The fixed texts of the current language: 1000-1005, 1007-1012, 1014, 1017 and the "Update"
  // button 1021, in the order they are written.
  std::vector<ControlText> labels;
  std::string language_button_text;  // 1020: the name of the other language

  std::string port;     // 1013, e.g. "COM7"; empty while no device is seen
  std::string version;  // 1015
  std::string status;   // 1016
  std::string percent;  // 1018, "0%" at start
  // 1006 and the last progress value: they move together; both are kept by a language switch
  // (which resets only the percent label).
  int32_t progress_position = 0;
  int32_t last_progress = 0;

  bool update_enabled = false;           // 1021
  bool language_button_visible = false;  // 1020 is hidden for good
  bool language_button_enabled = false;

  DialogPhase phase = DialogPhase::kSearching;
  std::optional<int32_t> result_code;  // the last result shown
  // The text of a result's second record: kept, never shown by the dialog.
  std::string result_detail;

  // The text of `control` (labels and the value fields); empty for a control without text.
  std::string_view TextOf(int control) const;

  bool operator==(const DialogState&) const = default;
};

}  // namespace tandor
