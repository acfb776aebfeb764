/*
 * Finds the text a control shows: the five value fields come from their own members, any other id
 * from the label list (first match), and an id without text gets an empty view into nothing.
 */
#include "app/dialog_state.h"

#include "app/dialog_controls.h"

namespace tandor {

std::string_view DialogState::TextOf(int control) const {
  switch (control) {
    case dialog_control::kPort:
      return port;
    case dialog_control::kVersion:
      return version;
    case dialog_control::kStatus:
      return status;
    case dialog_control::kPercent:
      return percent;
    case dialog_control::kLanguageButton:
      return language_button_text;
    default:
      break;
  }
  for (const ControlText& label : labels) {
    if (label.control == control) return label.text;
  }
  return {};
}

}  // namespace tandor
