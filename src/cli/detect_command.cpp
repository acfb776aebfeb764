// detect: finds the device and prints its port, the mode it answers in, its firmware version and
// IMEI. detect --all lists every port of the device that is present instead, stale entries too,
// with what is wrong with them.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/session.h"
#include "device/diag_commands.h"
#include "device/nv_items.h"
#include "link/port_discovery.h"
#include "platform/code_page.h"
#include "platform/system_ports.h"
#include "platform/text_format.h"
#include "service/channel_probe.h"

namespace tandor::cli {

namespace {

// Column where the values in Print's text output start: a shorter label is padded up to this
// width, then one more space separates label and value.
constexpr size_t kLabelWidth = 18;

// What Examine learned of one port, printed by Print. The version and IMEI stay empty when the
// device is in a download mode or did not answer the read.
struct DeviceFacts {
  std::string port;
  CliText mode = CliText::kModeNormal;
  std::string mode_name;  // for JSON: "normal", "boot-downloader", "programmer"
  std::string version;
  std::string imei;
};

// Reads at most `limit` bytes up to the first zero, so a buffer filled to its end without a
// terminator still stops at the limit. The bytes are then converted from the system's ANSI code
// page to UTF-8.
std::string ZeroEnded(const char* text, size_t limit) {
  return AnsiToUtf8(std::string_view(text, strnlen(text, limit)));
}

class DetectCommand final : public Command {
 public:
  const char* Name() const override { return "detect"; }
  const char* Summary() const override {
    return "Find the device; print its port, mode, firmware version and IMEI";
  }
  void Declare(CLI::App& command) override {
    command.add_flag("--all", all_,
                     "List every port of the device that is present: name, path and mode");
  }
  int Execute(const CommandOptions& options) override;

 private:
  static int ListPorts(Session& session);
  static DeviceFacts Examine(Session& session, int32_t port);
  static void Print(Session& session, const DeviceFacts& facts);

  bool all_ = false;
};

// The chipset's download mode (boot downloader and flash programmer alike) shows USB id 05c6:9008,
// which its port names carry ("Qualcomm HS-USB QDLoader 9008", "... Diagnostics 9008").
bool IsDownloadPortName(const std::string& name) {
  // The copy is upper-cased so that the match ignores case; each char goes through unsigned char
  // because std::toupper is undefined for negative values.
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // The space before 9008 keeps a number that merely ends in those digits, such as 19008, from
  // matching.
  return upper.find("QDLOADER") != std::string::npos || upper.find(" 9008") != std::string::npos;
}

const char* StateName(PortNode node) {
  switch (node) {
    case PortNode::kSerialDevice:
      return "present";
    case PortNode::kMissing:
      return "no-such-device";
    case PortNode::kNotSerial:
      return "not-serial";
  }
  // Reached only for a value outside the enumerators, which is reported as present.
  return "present";
}

int DetectCommand::ListPorts(Session& session) {
  const uint8_t language = session.language();
  std::vector<PortInfo> ports;
  // Every port as the system lists it: a --port choice does not narrow this list.
  SystemPortList().Enumerate(ports);
  // Ports whose names are not the device's are dropped before anything is printed, so other serial
  // hardware never appears in the list.
  std::erase_if(ports, [](const PortInfo& port) { return !IsDeviceName(port.name); });
  // Whether any listed port is live: stale entries are still listed, but on their own they do not
  // count as a seen device.
  bool live = false;
  for (const PortInfo& port : ports) {
    live = live || IsLivePort(port);
    // A name without a COM number suffix gives 0 and is shown as "-".
    const int com = ComNumberSuffix(port.name);
    const std::string port_name = com != 0 ? Format("COM%d", com) : std::string("-");
    const bool download = IsDownloadPortName(port.name);
    if (session.options().json) {
      const nlohmann::json object = {{"kind", "port"},
                                     {"port", port_name},
                                     {"name", port.name},
                                     {"path", port.device_path},
                                     {"mode", download ? "download" : "normal"},
                                     {"state", StateName(port.node)}};
      // The replace handler turns bytes that are not valid UTF-8 in a port name or path into
      // U+FFFD, instead of letting dump throw.
      session.console().JsonLine(
          object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      continue;
    }
    std::string mode(Text(download ? CliText::kModeDownload : CliText::kModeNormal, language));
    // A port that is present gets no note after its mode; the other two states get theirs in
    // parentheses.
    if (port.node == PortNode::kMissing) {
      mode += Format(" (%s)", std::string(Text(CliText::kPortStateMissing, language)).c_str());
    } else if (port.node == PortNode::kNotSerial) {
      mode += Format(" (%s)", std::string(Text(CliText::kPortStateNotSerial, language)).c_str());
    }
    // The port number is padded to 8 columns and the name to 36, then come the path and the mode;
    // a longer name pushes the rest right rather than being cut.
    session.console().Line(Format("%-8s %-36s %s  %s", port_name.c_str(), port.name.c_str(),
                                  port.device_path.c_str(), mode.c_str()));
  }
  // The exit status tells whether the device was seen: a list holding only stale entries still
  // ends with kNoDevicePorts and kExitDeviceNotSeen.
  if (live) return kExitSuccess;
  session.Say(Text(CliText::kNoDevicePorts, language), "error");
  return kExitDeviceNotSeen;
}

DeviceFacts DetectCommand::Examine(Session& session, int32_t port) {
  CDownloadService& service = session.service();
  const int channel = session.state().Request().channel;
  DeviceFacts facts;
  facts.port = Format("COM%d", port);
  // The probe leaves the device's mode in the channel's flags, read below.
  std::string summary;
  // The probe's own result and summary are not used; only the mode flags it sets matter here.
  static_cast<void>(ProbeChannel(service.Channel(channel), port, summary));
  // Boot downloader is checked before programmer. Either one returns at once with the version and
  // IMEI empty, because those reads are made only in normal mode.
  if (service.modes().BootMode(channel)) {
    facts.mode = CliText::kModeBootDownloader;
    facts.mode_name = "boot-downloader";
    return facts;
  }
  if (service.modes().ProgrammerMode(channel)) {
    facts.mode = CliText::kModeProgrammer;
    facts.mode_name = "programmer";
    return facts;
  }
  facts.mode_name = "normal";
  CPacket& packet = service.Channel(channel).packet();
  // Zeroed and one byte longer than the digits, so ZeroEnded finds a terminator even when every
  // digit is filled.
  std::array<char, kImeiDigits + 1> imei{};
  // Only a result of 1 counts as read; anything else leaves the IMEI empty.
  if (ReadImei(packet, imei) == 1) facts.imei = ZeroEnded(imei.data(), imei.size());
  VersionBlock block{};
  if (ReadSoftwareVersions(packet, block) == 1) {
    // The version is cut out of the block at kVersionSlotOffset and is at most kVersionSlotSize
    // bytes long.
    facts.version =
        ZeroEnded(reinterpret_cast<const char*>(block.data()) + diag::kVersionSlotOffset,
                  diag::kVersionSlotSize);
  }
  return facts;
}

void DetectCommand::Print(Session& session, const DeviceFacts& facts) {
  const uint8_t language = session.language();
  // In JSON mode the fields are sent as they stand, empty strings included, and no text line is
  // printed.
  if (session.options().json) {
    const nlohmann::json object = {{"kind", "device"},
                                   {"port", facts.port},
                                   {"mode", facts.mode_name},
                                   {"version", facts.version},
                                   {"imei", facts.imei}};
    session.console().JsonLine(
        object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return;
  }
  // Labels padded by characters, not bytes: a Russian letter takes two bytes.
  auto line = [&](std::string_view label, const std::string& value) {
    // The width is counted in UTF-16 units, which is one per character for Latin and Cyrillic
    // labels.
    const size_t width = Utf8ToUtf16(label).size();
    // For example, a 4-character label gets 14 spaces of padding plus the separating one, so its
    // value starts in column 19; a label of 18 characters or more gets only the single space.
    const size_t padding = width < kLabelWidth ? kLabelWidth - width : 0;
    session.console().Line(std::string(label) + std::string(padding + 1, ' ') + value);
  };
  line(Text(CliText::kPortLabel, language), facts.port);
  line(Text(CliText::kModeLabel, language), std::string(Text(facts.mode, language)));
  line(Text(CliText::kVersionLabel, language), facts.version);
  line(Text(CliText::kImeiLabel, language), facts.imei);
}

int DetectCommand::Execute(const CommandOptions& options) {
  Session session(options);
  // Listing needs neither the package nor the device's answers.
  if (all_) return ListPorts(session);
  // Examining the device needs a started session, so a failed start ends the command before any
  // port is waited for.
  if (!session.Start()) return kExitFailed;
  const std::optional<int32_t> port = session.WaitForPort(options.wait_seconds.value_or(0));
  if (!port) return kExitDeviceNotSeen;
  if (!session.OpenPort(*port)) return kExitFailed;
  Print(session, Examine(session, *port));
  return kExitSuccess;
}

}  // namespace

std::unique_ptr<Command> MakeDetectCommand() {
  return std::make_unique<DetectCommand>();
}

}  // namespace tandor::cli
