// CUITandorDlg: the main dialog of TandorUpdate.exe (template 102) over plain Win32. It draws
// DialogModel's state into the controls, implements the model's view (message boxes, debugger
// output, the pause, the end of the dialog) and turns window messages into the model's
// reactions: WM_DOWNLOAD_REPORT, the two buttons and the close. Only the dialog's thread touches
// the controls and the model; the workers' reports reach it through DialogReportSink.
//
// Its initialisation refuses a second copy of the program, writes the texts, prepares the work
// folder (package, download.xml, configuration) and starts the device watcher.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include "app/app_context.h"
#include "app/application.h"
#include "app/dialog_model.h"
#include "platform/single_instance.h"
#include "ui/win32/dialog_report_sink.h"
#include "ui/win32/launch_options.h"

namespace tandor::win32ui {

class CUITandorDlg final : private DialogView {
 public:
  CUITandorDlg(HINSTANCE instance, AppContext context, const LaunchOptions& options);
  ~CUITandorDlg() override;
  CUITandorDlg(const CUITandorDlg&) = delete;
  CUITandorDlg& operator=(const CUITandorDlg&) = delete;

  // Shows the dialog modally and returns when it has ended. Once per object.
  void DoModal();

  // What the program ends with: 0; under /autotest-update the result code shown, or
  // kNoResultShown (a failed run shows -1, so "none" needs a value of its own).
  int ExitCode() const { return exit_code_; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  BOOL OnInitDialog();
  void OnCommand(int control, int notification);
  INT_PTR OnCtlColorStatic(HDC dc, HWND control);
  bool OnPaintMinimised();
  // Ends the dialog before it is shown, after a start-up failure's message box.
  void EndAtStartup(const wchar_t* text);

  // Draws what changed since the last drawing (everything the first time).
  void Draw(const DialogState& state);
  void SetControlText(int control, const std::string& text);
  // /autotest-update: presses "Update" once the device is ready.
  void AutotestClickWhenReady(const DialogState& state);
  // /autotest-update: confirms the message boxes this dialog has open.
  void ConfirmOpenMessageBoxes();

  // DialogView
  void StateChanged() override;
  void ShowMessage(std::string_view text) override;
  void DebugOutput(std::string_view text) override;
  void Pause(uint32_t ms) override;
  void CloseWindow() override;

  HINSTANCE instance_;
  AppContext context_;
  LaunchOptions options_;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  DialogReportSink sink_;
  std::unique_ptr<SingleInstance> single_instance_;
  std::unique_ptr<Application> application_;
  std::unique_ptr<DialogModel> model_;
  std::optional<DialogState> drawn_;
  bool autotest_clicked_ = false;
  int exit_code_ = 0;
};

}  // namespace tandor::win32ui
