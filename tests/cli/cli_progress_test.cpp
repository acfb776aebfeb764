// The progress of an update as plain lines (stdout not a terminal) and its summary at the end,
// against tandor-sim; and the transfer figures drawn from the image reports.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_summary.h"
#include "sim_harness.h"

namespace tandor::testing {
namespace {

using CliProgressTest = SimHarness;

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

// The first match of `pattern` among `lines`; empty when none matches.
std::smatch Find(const std::vector<std::string>& lines, const std::regex& pattern) {
  for (const std::string& line : lines) {
    std::smatch match;
    if (std::regex_search(line, match, pattern)) return match;
  }
  return {};
}

TEST_F(CliProgressTest, AnUpgradeShowsItsStepsImagesAndEndsWithWhatItDid) {
  StartSim(TANDOR_SIM_SAMPLE_STATE, "update.json");
  const ToolRun run = Tool({"update", "--yes", "--lang", "en"}, "update");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::vector<std::string> lines = Lines(run.out);

  // One line per change: the percent never goes back and no line repeats the one before.
  const std::regex progress(R"(^(\d+)%  \d\d:\d\d(  (.*))?$)");
  int last_percent = 0;
  std::string last_line;
  int image_lines = 0;
  for (const std::string& line : lines) {
    std::smatch match;
    if (!std::regex_match(line, match, progress)) continue;
    const int percent = std::stoi(match[1]);
    EXPECT_GE(percent, last_percent) << line;
    // The same percent and step with another elapsed time is no change.
    const std::string shown = match[1].str() + " " + match[3].str();
    EXPECT_NE(shown, last_line) << line;
    last_percent = percent;
    last_line = shown;
    if (match[3].str().starts_with("Writing the images: ")) ++image_lines;
  }
  EXPECT_EQ(last_percent, 100);
  EXPECT_GT(image_lines, 0) << run.out;
  // An image being written: its name and place, the bytes of the list, the rate.
  const std::smatch writing = Find(
      lines,
      std::regex(
          R"(Writing the images: \w+ \((\d+)/(\d+)\)  [\d.]+ [KM]?B of [\d.]+ [KM]?B  [\d.]+ [KM]?B/s  \d\d:\d\d left)"));
  EXPECT_FALSE(writing.empty()) << run.out;
  for (const char* step :
       {"Saving the device's data", "Loading the flash programmer", "Sending the partition table",
        "Restarting the device into the new firmware", "Writing the device's data back"}) {
    EXPECT_NE(run.out.find(step), std::string::npos) << step << "\n" << run.out;
  }

  // The summary: old and new firmware, every image, what was saved and written back.
  const std::smatch firmware = Find(lines, std::regex(R"(^Firmware: (.+) -> (.+)$)"));
  ASSERT_FALSE(firmware.empty()) << run.out;
  EXPECT_EQ(firmware[1].str(), SampleState().versions[0]);
  EXPECT_EQ(firmware[2].str(), SampleState().versions_after_flash[0]);
  const std::smatch images = Find(lines, std::regex(R"(^Images written: (\d+) of (\d+), )"));
  ASSERT_FALSE(images.empty()) << run.out;
  EXPECT_EQ(images[1].str(), images[2].str());
  const std::smatch saved = Find(
      lines,
      std::regex(
          R"(^Saved and read back whole: (\d+) NV items, (\d+) EFS files, (\d+) calibration files, in (.+)$)"));
  ASSERT_FALSE(saved.empty()) << run.out;
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(saved[4].str()) / "manifest.json"));
  EXPECT_GT(std::stoi(saved[1]), 0);
  EXPECT_GT(std::stoi(saved[2]), 0);
  const std::smatch restored = Find(
      lines,
      std::regex(
          R"(^Written back: (\d+) NV items \((\d+) read back equal, (\d+) kept by the device as they were\), (\d+) EFS files, )"));
  ASSERT_FALSE(restored.empty()) << run.out;
  EXPECT_EQ(restored[1].str(), saved[1].str());
  EXPECT_EQ(std::stoi(restored[2]) + std::stoi(restored[3]), std::stoi(restored[1]));
  EXPECT_EQ(restored[4].str(), saved[2].str());
  EXPECT_FALSE(Find(lines, std::regex(R"(^Total time: \d\d:\d\d$)")).empty()) << run.out;
}

// The figures of the images' transfer: the bytes of the image being written are estimated from
// the bar's points since it started and never leave its share of the list.
TEST(RunSummaryTest, TheBytesOfTheImageBeingWrittenFollowTheBarWithinItsShare) {
  cli::RunSummary summary(100.0);  // one point: 100 bytes
  auto take_progress = [&](int32_t percent, uint32_t ms) {
    ReportRecord report;
    report.kind = ReportKind::kProgress;
    report.value = percent;
    summary.Take(report, ms);
  };
  auto take_image = [&](int32_t index, int64_t before, bool written, uint32_t ms) {
    ReportRecord report;
    report.kind = ReportKind::kImage;
    report.image = ImageReport{.name = "img" + std::to_string(index),
                               .index = index,
                               .count = 2,
                               .bytes = 500,
                               .bytes_before = before,
                               .list_bytes = 1000,
                               .written = written};
    summary.Take(report, ms);
  };
  take_progress(21, 0);
  EXPECT_FALSE(summary.Transfer(0)) << "no image yet";
  take_image(0, 0, false, 0);
  take_progress(23, 1000);
  std::optional<cli::TransferView> view = summary.Transfer(1000);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->image, "img0");
  EXPECT_EQ(view->bytes_done, 200);
  EXPECT_EQ(view->bytes_total, 1000);
  EXPECT_DOUBLE_EQ(view->bytes_per_second, 200.0);
  EXPECT_EQ(view->seconds_left, 4u);
  // The bar ran ahead of the image's share: its bytes stop at its size.
  take_progress(40, 2000);
  EXPECT_EQ(summary.Transfer(2000)->bytes_done, 500);
  take_image(0, 0, true, 2000);
  take_image(1, 500, false, 2000);
  EXPECT_EQ(summary.Transfer(2000)->bytes_done, 500);
  take_image(1, 500, true, 2500);
  view = summary.Transfer(2500);
  EXPECT_EQ(view->bytes_done, 1000);
  EXPECT_TRUE(view->image.empty()) << "the last image is written";
  EXPECT_EQ(view->seconds_left, 0u);
  EXPECT_EQ(summary.images_written(), 2);
  EXPECT_EQ(summary.bytes_written(), 1000);
  EXPECT_EQ(summary.images_ms(), 2500u);
}

}  // namespace
}  // namespace tandor::testing
