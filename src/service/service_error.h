// The LastErrorCode values: which step of an operation failed. The steps set them through their
// channel's context; the caller reads them from the service after the operation.
#pragma once

#include <cstdint>

namespace tandor {

namespace service_error {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kGeneral = 1;  // mode, configuration, package, device mode, backup files
inline constexpr int32_t kNvFolder = 4;
inline constexpr int32_t kNvFile = 5;
inline constexpr int32_t kDownloadModeSwitch = 6;
inline constexpr int32_t kProgrammerLoad = 8;
inline constexpr int32_t kProgrammerJump = 9;
inline constexpr int32_t kImages = 10;  // security mode, partition table or an image
inline constexpr int32_t kReset = 11;
inline constexpr int32_t kNvRestore = 12;
inline constexpr int32_t kCheckDownloadMode = 13;
inline constexpr int32_t kNoBarcode = 14;
inline constexpr int32_t kRestoreWrites = 15;
// The device answered nothing at all: the operation's result is RESULT_REPLUG.
inline constexpr int32_t kDeviceSilent = 16;
}  // namespace service_error

}  // namespace tandor
