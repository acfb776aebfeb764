// The dialog's status line in the command line's own words. The dialog tells its user to click
// its "Update" button and, after an upgrade, to install a new driver; on the command line neither
// exists. The dialog's table stays as it is: the command line maps the dialog's states to its own
// texts and shows the service's own status texts (its hints) as they come.
#pragma once

#include <cstdint>
#include <string>

#include "app/dialog_state.h"

namespace tandor::cli {

// The status line of `state` in the language of `language` (0 Russian, nonzero English).
std::string StatusLine(const DialogState& state, uint8_t language);

}  // namespace tandor::cli
