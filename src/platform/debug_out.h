// The system's trace: texts for a debugger, never a log file. Windows passes every text to
// OutputDebugStringW; when verbose (a front end's --verbose), every platform also writes it to
// standard error, one line per text.
#pragma once

#include <string_view>

namespace tandor {

void DebugOut(std::string_view text);

// Off at start. Safe to change while other threads write.
void SetDebugOutVerbose(bool verbose);
bool DebugOutVerbose();

// The system's own debugger channel (Windows: OutputDebugStringW; POSIX: none).
void DebugOutToSystem(std::string_view text);

}  // namespace tandor
