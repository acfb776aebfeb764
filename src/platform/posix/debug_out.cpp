#include "platform/debug_out.h"

namespace tandor {

// POSIX has no system debugger channel; verbose runs write to standard error instead.
void DebugOutToSystem(std::string_view) {}

}  // namespace tandor
