// doctor: checks what this user's system needs before the tool can work on the device and prints,
// for each, ok or the problem and how to fix it. It only looks: it unpacks nothing, takes no lock
// and opens no port, so that it also runs while an update is going on, or where start-up fails.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "app/setup_check.h"
#include "app/startup.h"
#include "app/ui_language.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/doctor_texts.h"
#include "cli/exit_codes.h"
#include "config/path_text.h"
#include "package/backup_store.h"
#include "platform/console.h"
#include "platform/system_ports.h"

namespace tandor::cli {

namespace {

const char* ItemName(SetupItem item) {
  switch (item) {
    case SetupItem::kDevicePort:
      return "device-port";
    case SetupItem::kModemManager:
      return "modem-manager";
    case SetupItem::kUdevRule:
      return "udev-rule";
    case SetupItem::kWorkFolder:
      return "work-folder";
    case SetupItem::kBackupStore:
      return "backups-folder";
    case SetupItem::kFreeSpace:
      return "free-space";
  }
  return "unknown";
}

const char* StatusName(SetupStatus status) {
  switch (status) {
    case SetupStatus::kOk:
      return "ok";
    case SetupStatus::kProblem:
      return "problem";
    case SetupStatus::kNotChecked:
      return "not-checked";
  }
  return "unknown";
}

std::string JsonText(const nlohmann::json& object) {
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class DoctorCommand final : public Command {
 public:
  const char* Name() const override { return "doctor"; }
  const char* Summary() const override {
    return "Check access to the device's port, ModemManager, the udev rule, folders and space";
  }
  // Its help lists the exit statuses with the others' (command_help.h): 78 when it found a
  // problem, each printed with how to fix it.
  void Declare(CLI::App&) override {}
  int Execute(const CommandOptions& options) override;

 private:
  static SetupPlaces SystemPlaces(const CommandOptions& options);
  static void Print(Console& console, const SetupFinding& finding, uint8_t language, bool json);
};

SetupPlaces DoctorCommand::SystemPlaces(const CommandOptions& options) {
  SetupPlaces places;
  places.ports = &SystemPortList();
  places.udev_rule_folders = UdevRuleFolders();
  // The folder start-up would use, made and checked as start-up makes and checks it.
  if (options.work_dir.empty()) {
    places.work_folder = PathFromText(DefaultWorkFolder());
    places.work_folder_use = FolderUse::kPrivate;
  } else {
    places.work_folder = PathFromText(options.work_dir);
    places.work_folder_use = FolderUse::kOneLevel;
  }
  places.backup_store = BackupStore::DefaultRoot();
  places.package = ProgramPackageManifest();
  return places;
}

void DoctorCommand::Print(Console& console, const SetupFinding& finding, uint8_t language,
                          bool json) {
  const std::string found = DoctorFindingText(finding, language);
  const std::string fix = DoctorFixText(finding, language);
  if (json) {
    nlohmann::json object = {{"kind", "check"},
                             {"item", ItemName(finding.item)},
                             {"status", StatusName(finding.status())},
                             {"text", found}};
    if (!fix.empty()) object["fix"] = fix;
    console.JsonLine(JsonText(object));
    return;
  }
  std::string line = "[" + std::string(DoctorStatusText(finding.status(), language)) + "] " +
                     std::string(DoctorItemText(finding.item, language)) + ": " + found;
  if (!fix.empty()) line += "\n    " + fix;
  console.Line(line);
}

int DoctorCommand::Execute(const CommandOptions& options) {
  const uint8_t language = LanguageFromName(options.lang).value_or(LanguageFromEnvironment());
  Console console(Console::Settings{
      .terminal = StdoutIsTerminal(), .json = options.json, .language = language});
  const std::unique_ptr<SetupProbe> probe = MakeSystemSetupProbe(SystemProcessFolder());
  const std::vector<SetupFinding> findings = SetupCheck(SystemPlaces(options), *probe).Run();
  for (const SetupFinding& finding : findings)
    Print(console, finding, language, options.json);

  const auto problems = static_cast<size_t>(std::count_if(
      findings.begin(), findings.end(),
      [](const SetupFinding& finding) { return finding.status() == SetupStatus::kProblem; }));
  if (options.json) {
    console.JsonLine(JsonText({{"kind", "doctor"}, {"problems", problems}}));
  } else {
    console.Line(DoctorSummaryText(problems, language));
  }
  return problems == 0 ? kExitSuccess : kExitSetupProblems;
}

}  // namespace

std::unique_ptr<Command> MakeDoctorCommand() {
  return std::make_unique<DoctorCommand>();
}

}  // namespace tandor::cli
