// A report sink that keeps every report it is given, for tests that check what a worker or the
// service told the user interface.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "service/report.h"

namespace tandor::testing {

class RecordingSink final : public ReportSink {
 public:
  struct Entry {
    ReportKind kind;
    int32_t channel;
    int32_t value;
    std::string text;
    int32_t flag;  // the int32 the flag pointer pointed to; -1 without one
  };

  void Deliver(const ReportRecord& report) override {
    std::lock_guard guard(mutex_);
    entries_.push_back({report.kind, report.channel, report.value, report.text,
                        report.flag != nullptr ? *report.flag : -1});
  }

  std::vector<Entry> entries() const {
    std::lock_guard guard(mutex_);
    return entries_;
  }
  // The texts of every report of `kind`, in order.
  std::vector<std::string> Texts(ReportKind kind) const {
    std::vector<std::string> texts;
    for (const Entry& entry : entries()) {
      if (entry.kind == kind) texts.push_back(entry.text);
    }
    return texts;
  }
  std::vector<int32_t> Progress() const {
    std::vector<int32_t> values;
    for (const Entry& entry : entries()) {
      if (entry.kind == ReportKind::kProgress) values.push_back(entry.value);
    }
    return values;
  }
  bool Logged(const std::string& text) const {
    const auto logs = Texts(ReportKind::kLog);
    return std::find(logs.begin(), logs.end(), text) != logs.end();
  }
  void Clear() {
    std::lock_guard guard(mutex_);
    entries_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace tandor::testing
