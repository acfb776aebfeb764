// Start-up of the application, shared by both front ends: the work folder, the firmware package
// unpacked into it, the two folder paths written into its download.xml, and the configuration
// loaded into the download service. The front end runs it once, before the device watcher starts.
#pragma once

#include <cstdint>
#include <string>

#include "app/app_state.h"
#include "platform/resources.h"
#include "service/download_service.h"
#include "service/report.h"

namespace tandor {

// The name of the private folder (PrivateFolderPath) that the package is unpacked into.
inline constexpr char kWorkFolderName[] = "TandorUpdate";

// The name every front end claims at start (SingleInstance), so that two copies never work on the
// device at the same time.
inline constexpr char kSingleInstanceName[] = "ROZAVU9215,BEB76632-0DFF-4771-B3A1-55DBFF6C6BAB";

// The default work folder, the user's own, + the separator. Windows: GetTempPathW's folder +
// "TandorUpdate"; POSIX: $XDG_RUNTIME_DIR/TandorUpdate when that is the user's folder, else the
// temporary folder (TMPDIR, else /tmp) + "TandorUpdate-<user id>". Empty when the system names
// no temporary folder.
std::string DefaultWorkFolder();

// Prepares the work folder and the service. `target` receives the reports of the workers and the
// service; `folder` is the work folder (ending with the separator; one is added if missing), empty
// for DefaultWorkFolder(). In this order:
//   1. null `target`: 0; else it becomes state.ReportTarget;
//   2. state.WorkFolder; a folder of 260 UTF-16 units or more fails (it could not be handed to
//      the service in full);
//   3. creates the work folder, one level only ("already exists" goes on); the default folder
//      must be private (MakePrivateFolder), or start-up fails;
//   4. ExtractPackage from `resources`;
//   5. the request record: port 0, channel 0, mode 0, BackupFirst 1, both folders = WorkFolder;
//   6. state.ConfigPath = WorkFolder + "download.xml";
//   7. writes WorkFolder into its ITEM_VERSIONFILE_PATH and ITEM_NVFILE_PATH (under DOWNLOADBL;
//      a missing element is skipped) and saves it;
//   8. loads the configuration into the service (rejected: service.config().LoadError() says
//      why);
//   9. makes `target` the service's report sink.
// 1: ready. 0: a step failed; state.StartupError says which and why, and what was written stays.
int32_t PrepareWorkspace(ReportSink* target, const std::string& folder, CDownloadService& service,
                         AppState& state, const Resources& resources = ProgramResources());

}  // namespace tandor
