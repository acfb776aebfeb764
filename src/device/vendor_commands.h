// Vendor DIAG subsystem commands of the device firmware: moving Wi-Fi calibration and settings
// data in numbered chunks, polling device-side jobs, auto-run and the download mode switch. Each
// writes its request in raw mode and checks the reply itself: accepted when it echoes the request
// header and its status byte (reply byte 4) is 0, unless said otherwise.
#pragma once

#include <cstdint>
#include <span>

#include "link/packet.h"

namespace tandor {

inline constexpr size_t kValueF0RecordSize = 350;
inline constexpr size_t kMaxCd69Chunk = 120;
// States of a device-side job polled with PollValueF0 and PollValueF0Step7.
inline constexpr uint8_t kJobDone = 0;
inline constexpr uint8_t kJobBusy = 5;
// How long a job may stay busy before the polls give up.
inline constexpr uint32_t kJobBusyLimitMs = 10 * 60 * 1000;

int AutoRun(CPacket& packet);
int SetSpecialDlMode(CPacket& packet);
int EnableDownloadMode(CPacket& packet);

int SetValueF0(CPacket& packet, bool more_follows, uint16_t value,
               std::span<const uint8_t, kValueF0RecordSize> record);
// Polls until the job is no longer busy. 1 when it ended in state 0; else 0, with `value1` for
// states 1 to 3 and `value2` for state 3.
int PollValueF0(CPacket& packet, uint8_t& state, uint32_t& value1, uint32_t& value2);
int QueryValueF0(CPacket& packet);
int CommandF0(CPacket& packet, uint8_t sub_command);
int PollValueF0Step7(CPacket& packet);

// One chunk of at most 120 bytes into `data`, its length, and the two bytes the device sends
// before it (file number and more-flag).
int GetValueCD69(CPacket& packet, std::span<uint8_t> data, uint16_t& length,
                 std::span<uint8_t, 2> two_bytes);
int SetValueCD68(CPacket& packet, std::span<const uint8_t> data,
                 std::span<const uint8_t, 2> two_bytes);
int CommandCD03(CPacket& packet);
int CommandD0Step3(CPacket& packet);
int CommandD0Step2(CPacket& packet);
// Reads `expected_length` bytes into `data`; a reply of another length fails.
int ReadSubsysC9Data(CPacket& packet, uint16_t expected_length, std::span<uint8_t> data);

}  // namespace tandor
