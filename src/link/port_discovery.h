// Finding the device's port among the present serial ports by the name the system shows for it:
// in normal mode the diagnostic interface ("... Diag ... (COMn)"), in download mode the
// QDLoader port. (The command line lets a user name the port instead: cli/port_choice.h.)
#pragma once

#include <cstdint>
#include <string>

#include "platform/port_list.h"

namespace tandor {

// The COM number in a port name as Windows writes it ("... (COM12)"): what stands between the
// first "COM" and the first ")" after it, read as a decimal number (no digits give 0). -1 when no
// ")" follows (a name without "COM" is taken whole), or when the number is negative or above
// kHighestComNumber: such a name names no port.
int32_t ComNumberInName(const std::string& name);

// Whether a port name is one the device shows: it contains "Diag", or "QDLOADER" in any case.
bool IsDeviceName(const std::string& name);

// true when a present port is the device's (IsDeviceName); its COM number is then stored in
// `port`. The first match in the list's order wins; a stale entry (IsLivePort false: a link left
// behind by a device that went away, or one to something that is no serial port) is passed over,
// so that it never hides the live device. On false `port` is unchanged.
bool FindDiagPort(PortList& ports, int32_t& port);

// 1 when no present live port whose name contains "Diag" has COM number `com`; 0 when one has, or
// when the list could not be obtained.
int32_t DiagPortAbsent(PortList& ports, int32_t com);

}  // namespace tandor
