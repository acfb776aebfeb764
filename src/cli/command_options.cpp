#include "cli/command_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "cli/port_choice.h"

namespace tandor::cli {

void DeclareCommandOptions(CLI::App& app, CommandOptions& options) {
  app.add_option("--lang", options.lang, "Language of the messages (default: from the locale)")
      ->check(CLI::IsMember({"en", "ru"}).description(""))
      ->type_name("en|ru");
  app.add_option("--wait", options.wait_seconds,
                 "Seconds to wait for the device (update: 180, the others: 0)")
      ->check(CLI::NonNegativeNumber.description(""))
      ->type_name("SECONDS");
  app.add_option("--work-dir", options.work_dir,
                 "Where the firmware package is unpacked (default: the user's own, see README)")
      ->type_name("DIR");
  app.add_flag("-v,--verbose", options.verbose, "Service log lines and the trace on stderr");
  app.add_option("--log", options.log_file, "Service log lines and the trace into FILE")
      ->type_name("FILE");
  app.add_flag("--json", options.json, "One JSON object per report on stdout instead of text");
  app.add_option("--port", options.port,
                 "The device's port: COMn, or a device path such as /dev/ttyUSB0 (default: found "
                 "by its name)")
      ->check(CLI::Validator(
          [](const std::string& text) {
            return ParsePortChoice(text).has_value() ? std::string() : PortChoiceError(text);
          },
          "", ""))
      ->type_name("PORT");
  app.add_option("--trace-link", options.trace_link_file,
                 "Every frame to and from the device, with time and command, into FILE")
      ->type_name("FILE");
  app.add_flag("-y,--yes", options.yes,
               "update: start without asking (needed when stdin is no terminal)");
}

std::vector<std::string> ParserArguments(std::vector<std::string> program_arguments) {
  if (!program_arguments.empty()) program_arguments.erase(program_arguments.begin());
  std::reverse(program_arguments.begin(), program_arguments.end());
  return program_arguments;
}

}  // namespace tandor::cli
