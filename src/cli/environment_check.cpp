/*
 * Checks the two environment variables before a command runs. A set port registry must name an
 * existing folder, and a set time scale must be a value TimeScaleValue accepts. Each refusal
 * becomes one message in the user's language. The second overload reads both variables from the
 * process's environment.
 */
#include "cli/environment_check.h"

#include <cstdlib>
#include <filesystem>

#include "cli/cli_texts.h"
#include "config/path_text.h"
#include "platform/clock.h"
#include "platform/text_format.h"

namespace tandor::cli {

std::vector<std::string> EnvironmentProblems(const char* port_registry, const char* time_scale,
                                             uint8_t language) {
  std::vector<std::string> problems;
  // An unset or empty variable is not checked, so it gives no message.
  if (port_registry != nullptr && *port_registry != '\0') {
    // The error code keeps status from throwing; a path that cannot be looked at gives a status
    // that does not exist, so it is reported as missing.
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::status(PathFromText(port_registry), error);
    if (!std::filesystem::exists(status)) {
      problems.push_back(Text(CliText::kRegistryMissing, language, {port_registry}));
    } else if (!std::filesystem::is_directory(status)) {
      problems.push_back(Text(CliText::kRegistryNotAFolder, language, {port_registry}));
    }
  }
  // The message names the refused value and the largest scale, kMaxTimeScale printed with %g.
  if (time_scale != nullptr && *time_scale != '\0' && !TimeScaleValue(time_scale)) {
    problems.push_back(
        Text(CliText::kTimeScaleRefused, language, {time_scale, Format("%g", kMaxTimeScale)}));
  }
  return problems;
}

std::vector<std::string> EnvironmentProblems(uint8_t language) {
  return EnvironmentProblems(std::getenv("TANDOR_PORT_REGISTRY"), std::getenv("TANDOR_TIME_SCALE"),
                             language);
}

}  // namespace tandor::cli
