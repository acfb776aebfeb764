/*
 * DialogProc stores the object passed to DialogBoxParamW at WM_INITDIALOG and forwards each later
 * message to OnMessage, which routes reports, button clicks and closing to DialogModel. The model
 * calls back through the private DialogView interface, and StateChanged redraws. Draw compares the
 * new state with the last one drawn and touches only the controls that changed. Start-up claims
 * the single-instance name, installs the key filter, attaches the report sink and prepares the
 * workspace, ending the dialog at the first failure. Under /autotest-update, Draw posts one Update
 * click and ShowMessage arms a timer that confirms the box.
 */
#include "ui/win32/ui_tandor_dlg.h"

#include <commctrl.h>

#include <string>

#include "app/dialog_controls.h"
#include "app/startup.h"
#include "platform/debug_out.h"
#include "platform/win32/wide_text.h"
#include "ui/win32/key_filter.h"
#include "ui/win32/resource_ids.h"

namespace tandor::win32ui {
namespace {

namespace control = dialog_control;

// The caption of the start-up message boxes.
constexpr wchar_t kAppTitle[] = L"TandorUpdate";
constexpr wchar_t kAlreadyRunningText[] = L"The program has been running. Cannot open it again!";
// What the user sees when start-up fails; the reason goes to the debugger output.
constexpr wchar_t kStartupFailedText[] = L"11111111111111111111111111111!";

// The four warnings: red 0xFF, green 0x28, blue 0x00.
constexpr COLORREF kWarningTextColour = RGB(0xFF, 0x28, 0x00);
// OnInitDialog sets the progress bar's range to 0..kProgressMax, so progress_position counts in
// percent.
constexpr int kProgressMax = 100;

// /autotest-update: how long a message box stays before it is confirmed.
constexpr UINT_PTR kConfirmTimer = 1;
constexpr UINT kConfirmDelayMs = 1000;

// Relies on the four warning ids being consecutive; any label outside kWarning1..kWarning4 keeps
// the default colours.
bool IsWarning(int id) {
  return id >= control::kWarning1 && id <= control::kWarning4;
}

// Confirms one message box owned by the dialog: a dialog-class window of this thread.
BOOL CALLBACK ConfirmIfMessageBox(HWND window, LPARAM owner) {
  // A class name longer than the buffer is cut short and so cannot equal the dialog class name.
  wchar_t class_name[16] = {};
  ::GetClassNameW(window, class_name, static_cast<int>(std::size(class_name)));
  // The owner check leaves out dialog-class windows of the thread that this dialog does not own. A
  // posted BN_CLICKED of IDOK closes the box as pressing OK would.
  if (std::wstring_view(class_name) == L"#32770" &&
      ::GetWindow(window, GW_OWNER) == reinterpret_cast<HWND>(owner)) {
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
  return TRUE;
}

}  // namespace

CUITandorDlg::CUITandorDlg(HINSTANCE instance, AppContext context, const LaunchOptions& options)
    : instance_(instance), context_(context), options_(options) {
  // The application must exist before the model, which is constructed from it and from this object
  // as its view.
  application_ = std::make_unique<Application>(context_);
  DialogView& view = *this;
  model_ = std::make_unique<DialogModel>(view, *application_, kLanguageRussian);
}

CUITandorDlg::~CUITandorDlg() {
  // Detached first, so no report goes to the window while the workers are ending.
  sink_.Attach(nullptr);
  // The workers report to the model: they end first. Then nothing may report to this dialog.
  application_.reset();
  // Cleared only after the workers are gone, so none can pick up a target or sink that points into
  // this object.
  context_.state.ReportTarget.store(nullptr);
  context_.service.SetReportSink(nullptr);
}

// The object's address travels as the init parameter and comes back in DialogProc's WM_INITDIALOG.
// DialogBoxParamW returns only after EndDialog.
void CUITandorDlg::DoModal() {
  ::DialogBoxParamW(instance_, MAKEINTRESOURCEW(kMainDialogTemplate), nullptr, DialogProc,
                    reinterpret_cast<LPARAM>(this));
  // Harmless when start-up ended the dialog before the filter was installed, since StopKeyFilter
  // checks for a hook.
  StopKeyFilter();
  // Read after the dialog ended: no shown result gives kNoResultShown (255). Without the switch
  // exit_code_ stays 0.
  if (options_.autotest_update) exit_code_ = model_->state().result_code.value_or(kNoResultShown);
}

INT_PTR CALLBACK CUITandorDlg::DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CUITandorDlg*>(lparam);
    ::SetWindowLongPtrW(window, DWLP_USER, lparam);
    dialog->window_ = window;
    return dialog->OnInitDialog();
  }
  auto* dialog = reinterpret_cast<CUITandorDlg*>(::GetWindowLongPtrW(window, DWLP_USER));
  // Messages that arrive before WM_INITDIALOG find no pointer and get the default handling.
  if (dialog == nullptr) return FALSE;
  return dialog->OnMessage(message, wparam, lparam);
}

INT_PTR CUITandorDlg::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kWmDownloadReport:
      if (auto report = ReportFromMessage(wparam, lparam)) model_->HandleReport(*report);
      ::SetWindowLongPtrW(window_, DWLP_MSGRESULT, 0);
      return TRUE;
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return TRUE;
    case WM_CLOSE:
      // The window is not ended here; the model ends it through CloseWindow if it decides to.
      model_->RequestClose();
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return OnCtlColorStatic(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case WM_PAINT:
      // Returns false when the window is not minimised, which leaves painting to the default
      // handling.
      return OnPaintMinimised();
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(icon_);
    case WM_TIMER:
      if (wparam != kConfirmTimer) return FALSE;
      ConfirmOpenMessageBoxes();
      return TRUE;
    case WM_DESTROY:
      // After destruction, workers' reports are dropped instead of being sent to a dead handle.
      sink_.Attach(nullptr);
      return FALSE;
    default:
      return FALSE;
  }
}

BOOL CUITandorDlg::OnInitDialog() {
  icon_ = ::LoadIconW(instance_, MAKEINTRESOURCEW(TANDOR_IDI_MAIN));
  ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));

  single_instance_ = std::make_unique<SingleInstance>(kSingleInstanceName);
  // Checked before anything else is set up, so a second copy shows its message and ends without
  // touching the workspace.
  if (single_instance_->AlreadyRunning()) {
    EndAtStartup(kAlreadyRunningText);
    return TRUE;
  }

  StartKeyFilter(window_);
  ::SendDlgItemMessageW(window_, control::kProgressBar, PBM_SETRANGE, 0,
                        MAKELPARAM(0, kProgressMax));
  model_->ApplyLanguage();
  Draw(model_->state());

  // Attached before PrepareWorkspace so that the reports sent while preparing reach the model.
  sink_.Attach(window_);
  // Any value other than 1 counts as failure; the reason is read from the shared state's
  // StartupError.
  if (PrepareWorkspace(&sink_, "", context_.service, context_.state) != 1) {
    DebugOut("Start-up failed: " + context_.state.StartupError);
    sink_.Attach(nullptr);
    EndAtStartup(kStartupFailedText);
    return TRUE;
  }
  // The device watcher starts only after a successful preparation.
  application_->StartWatcher();
  return TRUE;
}

void CUITandorDlg::EndAtStartup(const wchar_t* text) {
  ::MessageBoxW(window_, text, kAppTitle, MB_OK);
  // The claim on the name ends with the object, as the mutex handle is closed.
  single_instance_.reset();
  ::EndDialog(window_, 0);
}

void CUITandorDlg::OnCommand(int control_id, int notification) {
  switch (control_id) {
    case control::kUpdateButton:
      if (notification == BN_CLICKED) model_->ClickUpdate();
      break;
    case control::kLanguageButton:
      if (notification == BN_CLICKED) model_->ToggleLanguage();
      break;
    default:
      // IDOK and IDCANCEL (Enter and Escape, should they get past the key filter) close nothing.
      break;
  }
}

INT_PTR CUITandorDlg::OnCtlColorStatic(HDC dc, HWND control_window) {
  if (!IsWarning(::GetDlgCtrlID(control_window))) return FALSE;
  ::SetTextColor(dc, kWarningTextColour);
  ::SetBkMode(dc, TRANSPARENT);
  // The null stock brush and the transparent mode leave the label's background unpainted, which is
  // why Draw redraws the whole window after relabelling.
  return reinterpret_cast<INT_PTR>(::GetStockObject(NULL_BRUSH));
}

bool CUITandorDlg::OnPaintMinimised() {
  if (!::IsIconic(window_)) return false;
  PAINTSTRUCT paint{};
  const HDC dc = ::BeginPaint(window_, &paint);
  ::SendMessageW(window_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client{};
  ::GetClientRect(window_, &client);
  // Centres the icon, rounding up: a 37-pixel client with a 32-pixel icon gives (37 - 32 + 1) / 2
  // = 3.
  const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
  ::DrawIcon(dc, x, y, icon_);
  ::EndPaint(window_, &paint);
  return true;
}

void CUITandorDlg::SetControlText(int control_id, const std::string& text) {
  ::SetDlgItemTextW(window_, control_id, win32::WideFromUtf8(text).c_str());
}

void CUITandorDlg::Draw(const DialogState& state) {
  // before is null on the first drawing, which makes every comparison count as changed.
  const DialogState* before = drawn_ ? &*drawn_ : nullptr;
  // Takes a pointer to a DialogState member and compares that member in the old and the new state.
  const auto changed = [before, &state](auto member) {
    return before == nullptr || before->*member != state.*member;
  };
  if (changed(&DialogState::title)) {
    ::SetWindowTextW(window_, win32::WideFromUtf8(state.title).c_str());
  }
  for (const ControlText& label : state.labels) {
    // Labels are compared one by one by control, so a language switch rewrites only the texts that
    // differ.
    if (before == nullptr || before->TextOf(label.control) != label.text) {
      SetControlText(label.control, label.text);
    }
  }
  if (changed(&DialogState::port)) SetControlText(control::kPort, state.port);
  if (changed(&DialogState::version)) SetControlText(control::kVersion, state.version);
  if (changed(&DialogState::status)) SetControlText(control::kStatus, state.status);
  if (changed(&DialogState::percent)) SetControlText(control::kPercent, state.percent);
  if (changed(&DialogState::progress_position)) {
    ::SendDlgItemMessageW(window_, control::kProgressBar, PBM_SETPOS,
                          static_cast<WPARAM>(state.progress_position), 0);
  }
  if (changed(&DialogState::language_button_text)) {
    SetControlText(control::kLanguageButton, state.language_button_text);
  }
  const HWND update = ::GetDlgItem(window_, control::kUpdateButton);
  const HWND language = ::GetDlgItem(window_, control::kLanguageButton);
  ::EnableWindow(update, state.update_enabled ? TRUE : FALSE);
  ::ShowWindow(language, state.language_button_visible ? SW_SHOW : SW_HIDE);
  ::EnableWindow(language, state.language_button_enabled ? TRUE : FALSE);

  // New texts for every label (start-up, a language switch): the whole window at once, so that
  // the transparent warnings are drawn on a clean background.
  const bool relabelled = changed(&DialogState::labels) || changed(&DialogState::title);
  // drawn_ is replaced only after relabelled was computed from its old value; in the other order
  // the full redraw would never happen.
  drawn_ = state;
  if (relabelled) {
    ::RedrawWindow(window_, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  AutotestClickWhenReady(state);
}

void CUITandorDlg::AutotestClickWhenReady(const DialogState& state) {
  // autotest_clicked_ limits the automatic press to one per run, even if the device becomes ready
  // again.
  if (!options_.autotest_update || autotest_clicked_) return;
  if (state.phase != DialogPhase::kReady || !state.update_enabled || state.version.empty()) return;
  autotest_clicked_ = true;
  DebugOut("autotest: pressing Update");
  // Posted, so that the click runs from the message loop as a user's would, not inside the
  // report that made the device ready.
  ::PostMessageW(window_, WM_COMMAND, MAKEWPARAM(control::kUpdateButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(window_, control::kUpdateButton)));
}

// Enumerates the top-level windows of the dialog's thread, passing the dialog as the owner to look
// for.
void CUITandorDlg::ConfirmOpenMessageBoxes() {
  ::EnumThreadWindows(::GetCurrentThreadId(), ConfirmIfMessageBox,
                      reinterpret_cast<LPARAM>(window_));
}

void CUITandorDlg::StateChanged() {
  Draw(model_->state());
}

void CUITandorDlg::ShowMessage(std::string_view text) {
  // The timer is set before MessageBoxW because the box blocks here. The box's message loop still
  // dispatches WM_TIMER to this window, which confirms the box after kConfirmDelayMs.
  if (options_.autotest_update) {
    DebugOut("autotest: confirming the message box: " + std::string(text));
    ::SetTimer(window_, kConfirmTimer, kConfirmDelayMs, nullptr);
  }
  ::MessageBoxW(window_, win32::WideFromUtf8(text).c_str(), L"", MB_OK);
  // Killed once the box has returned; otherwise it would keep firing every second.
  if (options_.autotest_update) ::KillTimer(window_, kConfirmTimer);
}

void CUITandorDlg::DebugOutput(std::string_view text) {
  DebugOut(text);
}

void CUITandorDlg::Pause(uint32_t ms) {
  // The model's pauses go through the same clock object the service uses.
  context_.service.clock().Pause(ms);
}

void CUITandorDlg::CloseWindow() {
  ::EndDialog(window_, 0);
}

}  // namespace tandor::win32ui
