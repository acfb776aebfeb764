// Enter and Escape never reach the main dialog: the dialog manager would turn them into IDOK and
// IDCANCEL (closing the dialog) or press the focused button. A message hook of the dialog's
// thread takes the two key presses out of the queue before the dialog's message loop sees them,
// whichever loop runs (the dialog's own or a message box's). Keys for other windows, such as a
// message box, pass.
#pragma once

#include <windows.h>

namespace tandor::win32ui {

// Filters the keys of `dialog` and its controls, on the calling thread, until StopKeyFilter.
void StartKeyFilter(HWND dialog);
void StopKeyFilter();

}  // namespace tandor::win32ui
