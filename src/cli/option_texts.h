// The program's options as its help shows them: the names, the value's placeholder and the text.
// The parser's declaration and each command's help take them from here, so that the two never
// say different things.
#pragma once

#include <string>
#include <string_view>

namespace tandor::cli {

struct OptionText {
  std::string_view names;  // as the parser takes them: "-y,--yes"
  std::string_view value;  // the value's placeholder; empty for a flag
  std::string_view text;

  std::string Shown() const {
    return value.empty() ? std::string(names) : std::string(names) + " " + std::string(value);
  }
};

inline constexpr OptionText kLangOption = {"--lang", "en|ru",
                                           "Language of the messages (default: from the locale)"};
inline constexpr OptionText kWaitOption = {
    "--wait", "SECONDS", "Seconds to wait for the device (update: 180, the others: 0)"};
inline constexpr OptionText kUpdateWaitOption = {"--wait", "SECONDS",
                                                 "Seconds to wait for the device (default: 180)"};
inline constexpr OptionText kLookWaitOption = {
    "--wait", "SECONDS", "Seconds to wait for the device (default: 0, one look)"};
inline constexpr OptionText kWorkDirOption = {
    "--work-dir", "DIR",
    "Where the firmware package is unpacked (default: the user's own, see README)"};
inline constexpr OptionText kVerboseOption = {"-v,--verbose", "",
                                              "Service log lines and the trace on stderr"};
inline constexpr OptionText kLogOption = {"--log", "FILE",
                                          "Service log lines and the trace into FILE"};
inline constexpr OptionText kJsonOption = {"--json", "",
                                           "One JSON object per change on stdout instead of text"};
inline constexpr OptionText kYesOption = {
    "-y,--yes", "", "update: start without asking (needed when stdin is no terminal)"};
inline constexpr OptionText kUpdateYesOption = {
    "-y,--yes", "", "Start without asking (needed when stdin is no terminal)"};
inline constexpr OptionText kDesignWaitsOption = {
    "--design-waits", "", "Wait the design's fixed times instead of for the device's events"};
inline constexpr OptionText kPortOption = {
    "--port", "PORT",
    "The device's port: COMn, or a device path such as /dev/ttyUSB0 (default: found by its name)"};
inline constexpr OptionText kTraceLinkOption = {
    "--trace-link", "FILE", "Every frame to and from the device, with time and command, into FILE"};

}  // namespace tandor::cli
