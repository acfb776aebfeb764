// A DialogModel with a view and actions that record every call in one ordered list, so a test
// can check what the dialog asked for and in which order, and helpers that send the reports the
// watcher and the worker send.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/dialog_model.h"
#include "app/ui_strings.h"

namespace tandor::testing {

// Calls as recorded: "redraw", "message:TEXT", "debug:TEXT", "pause:MS", "close", "hold",
// "start", "init_port", "after_download".
using CallLog = std::vector<std::string>;

class RecordingView final : public DialogView {
 public:
  explicit RecordingView(CallLog& calls) : calls_(calls) {}

  void StateChanged() override { calls_.push_back("redraw"); }
  void ShowMessage(std::string_view text) override {
    calls_.push_back("message:" + std::string(text));
    if (while_message_shown) while_message_shown();
  }
  void DebugOutput(std::string_view text) override {
    calls_.push_back("debug:" + std::string(text));
  }
  void Pause(uint32_t ms) override { calls_.push_back("pause:" + std::to_string(ms)); }
  void CloseWindow() override { calls_.push_back("close"); }

  // Runs while the message box is up, as a window's message loop goes on handling reports.
  std::function<void()> while_message_shown;

 private:
  CallLog& calls_;
};

class RecordingActions final : public DialogActions {
 public:
  explicit RecordingActions(CallLog& calls) : calls_(calls) {}

  void HoldWatcher() override { calls_.push_back("hold"); }
  void StartUpgrade() override {
    calls_.push_back("start");
    upgrade_running = true;
  }
  bool UpgradeRunning() const override { return upgrade_running; }
  bool WatcherRunning() const override { return watcher_running; }
  bool InitPort() override {
    calls_.push_back("init_port");
    return port_opens;
  }
  void AfterDownload() override { calls_.push_back("after_download"); }

  bool upgrade_running = false;
  bool watcher_running = true;  // the watcher starts with the dialog
  bool port_opens = true;

 private:
  CallLog& calls_;
};

class DialogTest : public ::testing::Test {
 protected:
  void Send(ReportKind kind, int32_t value, std::string text = {}) {
    ReportRecord report;
    report.kind = kind;
    report.value = value;
    report.text = std::move(text);
    model.HandleReport(report);
  }
  void Progress(int32_t percent) { Send(ReportKind::kProgress, percent); }
  void Version(std::string text) { Send(ReportKind::kVersion, 0, std::move(text)); }
  void Port(std::string text) { Send(ReportKind::kPort, 0, std::move(text)); }
  void Result(int32_t code) { Send(ReportKind::kResult, code); }
  // One polling cycle of the watcher: the version first, then the port.
  void WatcherCycle(std::string version, std::string port) {
    Version(std::move(version));
    Port(std::move(port));
  }
  void SwitchToEnglish() {
    model.ToggleLanguage();
    calls.clear();
  }
  std::string Russian(int english_id) const { return std::string(UiString(english_id + 1)); }
  std::string English(int english_id) const { return std::string(UiString(english_id)); }

  CallLog calls;
  RecordingView view{calls};
  RecordingActions actions{calls};
  DialogModel model{view, actions};
};

}  // namespace tandor::testing
