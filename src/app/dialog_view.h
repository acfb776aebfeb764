// What DialogModel asks of the window that draws it: the effects a portable model cannot have on
// its own. The Windows dialog implements it with the real controls; the command line on the
// terminal; tests with a recorder.
//
// The model calls these from inside its reactions, with its lock held (see dialog_model.h), on
// the thread that runs the reaction.
#pragma once

#include <cstdint>
#include <string_view>

namespace tandor {

class DialogView {
 public:
  virtual ~DialogView() = default;

  // The state changed; redraw it from DialogModel::state(). Called once per reaction that
  // changed something, never when a reaction left the state as it was.
  virtual void StateChanged() = 0;

  // A message box with `text`, an empty caption and an OK button. Returns when the user has
  // dismissed it (Windows: MessageBoxW, whose own loop keeps handling reports meanwhile).
  virtual void ShowMessage(std::string_view text) = 0;

  // A text for the debugger: the service's log lines and its flagged hints.
  virtual void DebugOutput(std::string_view text) = 0;

  // Waits `ms` milliseconds on the program's Clock.
  virtual void Pause(uint32_t ms) = 0;

  // Ends the dialog (Windows: EndDialog), which ends the program. The model has run its close
  // guard already; the view closes without asking again.
  virtual void CloseWindow() = 0;
};

}  // namespace tandor
