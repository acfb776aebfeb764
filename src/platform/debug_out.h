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

// A second destination of every text, for a front end's log file (--log); null: none. The
// copy is written under a lock, one line per text. Safe to change while other threads write.
class DebugOutCopy {
 public:
  virtual ~DebugOutCopy() = default;
  virtual void Write(std::string_view text) = 0;
};
void SetDebugOutCopy(DebugOutCopy* copy);

// The system's own debugger channel (Windows: OutputDebugStringW; POSIX: none).
void DebugOutToSystem(std::string_view text);

}  // namespace tandor
