// The identity of one device among several made from the same starting state. A run with several
// devices (tandor-sim --devices, SimulatedDeviceSet) needs each to be told apart the way the tool
// tells real devices apart, and each to carry its own calibration, so that a backup restored onto
// the wrong one shows.
#pragma once

#include <string>

#include "device_state.h"

namespace tandor::sim {

// The device made from `base` that shows its firmware's port as COM `diag_com`. The number keys
// the identity, so that devices never share one as long as they never share a number, whether
// they live in one process or in several on one port registry. The device on the state's own
// diag_com is `base` itself; on any other number, with step = diag_com - base.ports.diag_com:
// - ESN: its low 24 bits (the serial part) count on by step;
// - IMEI (NV 550, BCD): its six serial digits count on by step, the check digit recomputed;
// - serial number (barcode, NV 22): its trailing digits (nine at most) count on by step, keeping
//   their width (a text without digits gets the step's last digit appended);
// - Wi-Fi MAC: its last three bytes count on by step; the NV copies of it (447 reversed, 4678)
//   follow when they held the state's address;
// - every other NV item's bytes up to its last non-zero one, every EFS file's and calibration
//   file's bytes, and the device-side copies of both: each byte is mixed with a mask taken from
//   the item and the step, so that no such byte equals the same byte on another device.
// Ports, versions, partitions, timing and mode stay as in `base`.
DeviceState DeviceWithIdentity(const DeviceState& base, int diag_com);

// The IMEI held in NV item 550 as fifteen digits; empty when the item is missing or not BCD.
std::string ImeiText(const DeviceState& state);
// The serial number held in the barcode NV item 22, up to its first zero byte.
std::string BarcodeText(const DeviceState& state);

}  // namespace tandor::sim
