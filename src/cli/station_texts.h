// The texts of update --all and station, in English and Russian. "%s" marks each argument, in
// order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tandor::cli {

enum class FleetText {
  kNoDevices,
  kDevicesFound,  // %s count
  kConfirmAll,    // %s count
  kCancelled,
  kPhaseIdentify,
  kPhaseBackup,
  kPhaseImages,
  kPhaseRestore,
  kPhaseDone,
  kPhaseFailed,
  kPhaseSkipped,
  kTableHeader,
  kUpgraded,
  kAlreadyDone,
  kFailedStatus,     // %s exit status
  kSummary,          // %s upgraded, %s count
  kStationReady,     // %s results file
  kStationDone,      // %s port, %s identity, %s result, %s seconds
  kStationSeenDone,  // %s port, %s identity
  kStationStopping,  // %s running
  kStationStopped,
  kResultsUnwritable,  // %s file
};

std::string_view Text(FleetText text, uint8_t language_flag);
std::string Text(FleetText text, uint8_t language_flag,
                 std::initializer_list<std::string_view> args);

}  // namespace tandor::cli
