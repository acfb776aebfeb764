// The COM numbers of several devices in one run. Every device shows one number in its firmware
// (diag_com) and one in download mode (download_com, the boot downloader's and the programmer's);
// the devices of a run, and the runs sharing a port registry, must never show the same number,
// since the number names the port and its registry entry.
//
// Device k (1 = the first) takes the state's two numbers moved up by (k - 1) times the stride, one
// more than the distance between the two: then no number of one device can equal a number of
// another, whatever the state's two numbers are. `first_com` moves the whole run so that the
// first device's lower number is `first_com`; 0 keeps the state's numbers. A run of N devices thus
// lies within first_com .. first_com + N * stride - 1 (COM7 to COM8 + 2 (N - 1) for the sample).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device_state.h"

namespace tandor::sim {

// Windows numbers its ports COM1 to COM255 for the tool's purposes.
inline constexpr int kMaxComNumber = 255;

int ComStride(const PortNaming& ports);
// Device `index`'s naming; nullopt when one of its numbers would leave 1 .. kMaxComNumber.
std::optional<PortNaming> NumberedPorts(const PortNaming& base, int index, int first_com);
// The numbers a device shows, in increasing order, each once.
std::vector<int> ComNumbers(const PortNaming& ports);

}  // namespace tandor::sim
