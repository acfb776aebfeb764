/*
 * Renders an OsError as text: the failed operation, then strerror's message and the numeric code.
 */
#include "platform/os_error.h"

#include <cstring>

#include "platform/text_format.h"

namespace tandor {

std::string OsError::Describe() const {
  if (code == 0) return "no error";
  return Format("%s failed: %s (%d)", operation, std::strerror(code), code);
}

}  // namespace tandor
