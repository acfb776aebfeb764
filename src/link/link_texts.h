// The failure texts of the device link: a failed exchange or read leaves one of them in the
// packet's LastError, and callers and tests use them as they stand.
#pragma once

#include <string_view>

namespace tandor {

inline constexpr std::string_view kTextCannotSend = "Port Cannot Send desired data to the Phone";
inline constexpr std::string_view kTextCannotReceive =
    "Port Cannot Receive Desired Data from the Phone";
inline constexpr std::string_view kTextReplyFailed = "The Received Data from the Phone is failed";
inline constexpr std::string_view kTextNoEndFlag =
    "the Received Data is Wrong without End Flag(0x7e)";
inline constexpr std::string_view kTextWrongCrc =
    "the Received Data is Wrong with Wrong CRC Checksum";
inline constexpr std::string_view kTextRawCrc = "the Received Data is Wrong with CRC Checksum";
inline constexpr std::string_view kTextRequestTooLong = "The request is too long for one packet";

}  // namespace tandor
