#include "app/startup.h"

#include <filesystem>

#include "config/path_text.h"
#include "config/xml_doc.h"
#include "package/folder_creation.h"
#include "package/package_extraction.h"
#include "platform/code_page.h"
#include "platform/private_folder.h"
#include "platform/text_format.h"

namespace tandor {
namespace {

constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

bool EndsWithSeparator(const std::string& folder) {
  return !folder.empty() && (folder.back() == '\\' || folder.back() == kSeparator);
}

std::string WithSeparator(std::string folder) {
  if (!EndsWithSeparator(folder)) folder += kSeparator;
  return folder;
}

int32_t Fail(AppState& state, std::string reason) {
  state.StartupError = std::move(reason);
  return 0;
}

// Both keys name the work folder, so that the service finds the images and keeps the backup
// there.
bool StorePaths(const std::string& config_path, const PortRecord& request) {
  XmlDoc doc;
  if (!doc.Load(config_path)) return false;
  if (doc.FindElem("DOWNLOADBL")) {
    doc.IntoElem();
    if (doc.FindElem("ITEM_VERSIONFILE_PATH")) {
      doc.SetData(Format("%s", request.work_folder.c_str()));
    }
    if (doc.FindElem("ITEM_NVFILE_PATH")) doc.SetData(request.backup_folder);
  }
  // Unsaved, the configuration would keep another folder's paths and the service would look for
  // the package and the backup there.
  return doc.Save(config_path);
}

}  // namespace

std::string DefaultWorkFolder() {
  const std::filesystem::path folder = PrivateFolderPath(kWorkFolderName);
  if (folder.empty()) return {};
  return WithSeparator(Utf16ToUtf8(folder.u16string()));
}

int32_t PrepareWorkspace(ReportSink* target, const std::string& folder, CDownloadService& service,
                         AppState& state, const Resources& resources) {
  state.StartupError.clear();
  if (target == nullptr) return Fail(state, "no receiver for the reports");
  state.ReportTarget = target;

  state.WorkFolder = folder.empty() ? DefaultWorkFolder() : WithSeparator(folder);
  if (state.WorkFolder.empty()) return Fail(state, "the system names no temporary folder");
  // A longer folder could not be handed over whole, and a cut one would name another folder.
  if (Utf16Length(state.WorkFolder) >= PortRecord::kFolderCapacity) {
    return Fail(state, Format("the work folder %s is longer than %zu characters",
                              state.WorkFolder.c_str(), PortRecord::kFolderCapacity - 1));
  }

  std::string reason;
  // The default folder lies where other users may have been first: it is used only when it is the
  // user's alone. A folder the user names is the user's choice.
  if (folder.empty() && !MakePrivateFolder(PathFromText(state.WorkFolder), reason)) {
    return Fail(state, Format("cannot use the work folder %s: %s", state.WorkFolder.c_str(),
                              reason.c_str()));
  }
  if (!folder.empty() && !CreateFolder(state.WorkFolder, &reason)) {
    return Fail(state, Format("cannot create the work folder %s: %s", state.WorkFolder.c_str(),
                              reason.c_str()));
  }
  if (!ExtractPackage(resources, state.WorkFolder, &reason)) return Fail(state, reason);

  PortRecord request;
  request.port = 0;
  request.channel = 0;
  request.mode = static_cast<int32_t>(OperationMode::kDownload);
  request.BackupFirst = 1;
  request.work_folder = state.WorkFolder;
  request.backup_folder = state.WorkFolder;
  state.SetRequest(request);

  state.ConfigPath = Format("%sdownload.xml", state.WorkFolder.c_str());
  if (!StorePaths(state.ConfigPath, request)) {
    return Fail(state, Format("cannot store the work folder in %s", state.ConfigPath.c_str()));
  }
  if (service.config().Load(state.ConfigPath) == 0) {
    return Fail(state, Format("the configuration %s is rejected: %s", state.ConfigPath.c_str(),
                              service.config().LoadError().c_str()));
  }
  service.config().report_window = target;
  service.SetReportSink(target);
  return 1;
}

}  // namespace tandor
