// What the device watcher and the upgrade worker work with: the download service (channel 0's
// port, the flows), the process-wide state and the program launcher.
#pragma once

#include "app/app_state.h"
#include "platform/launcher.h"
#include "service/download_service.h"

namespace tandor {

struct AppContext {
  CDownloadService& service;
  AppState& state;
  Launcher& launcher;
};

}  // namespace tandor
