/*
 * Tests how HandleReport routes each report kind. Hints go to debug output when their flag pointer
 * is set and nonzero, and to the status line otherwise. Log and trace texts go to debug output,
 * while unused or unknown kinds change neither state nor log. Texts are cut to kReportTextMax
 * UTF-16 units without splitting a surrogate pair, and a result's second record is kept in the
 * state but never shown.
 */
#include "dialog_fixture.h"
#include "platform/code_page.h"

namespace tandor::testing {
namespace {

// Joins piece times times; zero or negative counts give an empty string.
std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i)
    text += piece;
  return text;
}

TEST_F(DialogTest, FlaggedHintGoesToTheDebuggerOnlyAndAnUnflaggedOneToTheStatusLine) {
  struct HintCase {
    const char* name;
    std::optional<int32_t> flag;  // nullopt: no flag pointer
    bool in_status_line;
  };
  const HintCase cases[] = {
      {.name = "flag 1", .flag = 1, .in_status_line = false},
      {.name = "flag 7", .flag = 7, .in_status_line = false},
      {.name = "flag 0", .flag = 0, .in_status_line = true},
      {.name = "no flag", .flag = std::nullopt, .in_status_line = true},
  };
  // Each case clears the log and reads the status just before handling, since an earlier unflagged
  // case has already changed it.
  for (const HintCase& test : cases) {
    calls.clear();
    ReportRecord report;
    report.kind = ReportKind::kHint;
    report.text = std::string("hint with ") + test.name;
    // The flag points into the case's own optional, which lives in cases for the whole loop.
    report.flag = test.flag ? &*test.flag : nullptr;
    const std::string status_before = model.state().status;
    model.HandleReport(report);
    if (test.in_status_line) {
      EXPECT_EQ(model.state().status, report.text) << test.name;
      EXPECT_EQ(calls, CallLog{"redraw"}) << test.name;
    } else {
      EXPECT_EQ(model.state().status, status_before) << test.name;
      EXPECT_EQ(calls, CallLog{"debug:" + report.text}) << test.name;
    }
  }
}

TEST_F(DialogTest, LogAndTraceGoToTheDebugger) {
  Send(ReportKind::kLog, 0, "log line");
  Send(ReportKind::kTrace, 0, "trace line");
  EXPECT_EQ(calls, (CallLog{"debug:log line", "debug:trace line"}));
}

// Each kind gets a value, a text and a port record, so any handling at all would show up in the
// state or the log.
TEST_F(DialogTest, UnusedAndUnknownKindsAreIgnored) {
  const DialogState before = model.state();
  // Includes -1, cast to the enum, to cover a value that is no named kind.
  for (const int32_t kind : {2, 4, 5, 6, 11, 12, 111, -1}) {
    ReportRecord report;
    report.kind = static_cast<ReportKind>(kind);
    report.value = 50;
    report.text = "COM9";
    report.port = PortRecord();
    report.port->port = 9;
    model.HandleReport(report);
  }
  EXPECT_EQ(model.state(), before);
  EXPECT_TRUE(calls.empty());
}

TEST_F(DialogTest, ReportTextsAreCutTo255Utf16UnitsWithoutSplittingACharacter) {
  const std::string emoji = "\U0001F600";  // two UTF-16 units
  struct CutCase {
    const char* name;
    std::string text;
    std::string kept;
  };
  // Worked bounds: "Ж" is one UTF-16 unit but two UTF-8 bytes, so 255 of them stay. After 254 'b'
  // the pair would take units 255 and 256 and is dropped whole; after 253 'c' it takes 254 and 255
  // and stays.
  const CutCase cases[] = {
      {.name = "300 ASCII", .text = std::string(300, 'a'), .kept = std::string(255, 'a')},
      {.name = "Cyrillic", .text = Repeat("Ж", 300), .kept = Repeat("Ж", 255)},
      {.name = "pair across the bound",
       .text = std::string(254, 'b') + emoji + "tail",
       .kept = std::string(254, 'b')},
      {.name = "pair ending at the bound",
       .text = std::string(253, 'c') + emoji + "tail",
       .kept = std::string(253, 'c') + emoji},
      {.name = "exactly 255", .text = std::string(255, 'd'), .kept = std::string(255, 'd')},
  };
  for (const CutCase& test : cases) {
    // Each case checks the cut twice: a version report fills a field, and a log report goes
    // through debug output.
    Version(test.text);
    EXPECT_EQ(model.state().version, test.kept) << test.name;
    EXPECT_LE(Utf16Length(model.state().version), kReportTextMax) << test.name;
    calls.clear();
    Send(ReportKind::kLog, 0, test.text);
    EXPECT_EQ(calls, CallLog{"debug:" + test.kept}) << test.name;
  }
}

TEST_F(DialogTest, ResultKeepsTheTextOfItsSecondRecordWithoutShowingIt) {
  // With no watcher running, the result adds no hold and port calls to the log.
  actions.watcher_running = false;
  ReportRecord detail;
  detail.kind = ReportKind::kText;
  detail.text = std::string(300, 'x');
  ReportRecord result;
  result.kind = ReportKind::kResult;
  result.value = 7;
  result.second = &detail;
  // Code 7 is no named result, so the status gets the download-failed text; the loop below checks
  // the 300 x's reach no call.
  model.HandleReport(result);

  const DialogState state = model.state();
  EXPECT_EQ(state.result_detail, std::string(255, 'x'));
  EXPECT_EQ(state.status, Russian(ui_text::kDownloadFailed));
  for (const std::string& call : calls)
    EXPECT_EQ(call.find("xxx"), std::string::npos) << call;
}

}  // namespace
}  // namespace tandor::testing
