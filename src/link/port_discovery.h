// Finding the device's port among the present serial ports by the name the system shows for it:
// in normal mode the diagnostic interface ("... Diag ... (COMn)"), in download mode the
// QDLoader port. The user never chooses a port.
#pragma once

#include <cstdint>
#include <string>

#include "platform/port_list.h"

namespace tandor {

// The COM number in a port name as Windows writes it ("... (COM12)"): what stands between the
// first "COM" and the first ")" after it, read as a decimal number (no digits give 0). -1 when no
// ")" follows (a name without "COM" is taken whole).
int32_t ComNumberInName(const std::string& name);

// true when a present port is the device's (its name contains "Diag", or "QDLOADER" in any case);
// its COM number is then stored in `port`. The first match in the list's order wins. On false
// `port` is unchanged.
bool FindDiagPort(PortList& ports, int32_t& port);

// 1 when no present port whose name contains "Diag" has COM number `com`; 0 when one has, or when
// the list could not be obtained.
int32_t DiagPortAbsent(PortList& ports, int32_t com);

}  // namespace tandor
