#include "app/application.h"

#include "service/after_download.h"
#include "service/channel_probe.h"

namespace tandor {

Application::Application(AppContext context)
    : context_(context), watcher_(context), worker_(context) {}

Application::~Application() {
  if (watcher_thread_.joinable()) {
    watcher_.Hold();
    watcher_.Shutdown();
    watcher_thread_.join();
  }
  if (worker_thread_.joinable()) worker_thread_.join();
}

void Application::StartWatcher() {
  if (watcher_thread_.joinable()) return;
  watcher_thread_ = std::thread([this] { watcher_.Run(); });
}

int32_t Application::WaitForUpgrade() {
  if (worker_thread_.joinable()) worker_thread_.join();
  return result_.load();
}

void Application::HoldWatcher() {
  watcher_.Hold();
}

void Application::StartUpgrade() {
  if (worker_thread_.joinable()) return;
  // Set before the thread runs, so that a close right after the click is refused.
  context_.state.UpgradeRunning.store(1);
  worker_thread_ = std::thread([this] {
    result_.store(worker_.Run());
    upgrade_finished_.store(true);
  });
}

bool Application::UpgradeRunning() const {
  // The flag covers the time from the click until the worker has begun; the worker's own state
  // covers its closing steps, after it has cleared the flag, until its result.
  return context_.state.UpgradeRunning.load() != 0 || worker_.Busy();
}

bool Application::WatcherRunning() const {
  return context_.state.WatcherRunning.load() != 0;
}

bool Application::InitPort() {
  const PortRecord record = context_.state.Request();
  return RAREderuZedivavoZozoriz::ValidChannel(record.channel) &&
         tandor::InitPort(context_.service.Channel(record.channel), record.port);
}

void Application::AfterDownload() {
  // The closing steps log what they could not do; the dialog goes on either way.
  static_cast<void>(
      tandor::AfterDownload(context_.service.Channel(context_.state.Request().channel)));
}

}  // namespace tandor
