// The texts of `tandor-update doctor`, in English and Russian: for every finding of the set-up
// check what was found and, for a problem, how to fix it, with the finding's values filled in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/setup_check.h"

namespace tandor::cli {

// What a finding is about ("Device port").
std::string_view DoctorItemText(SetupItem item, uint8_t language_flag);
// "ok", "PROBLEM", "not checked".
std::string_view DoctorStatusText(SetupStatus status, uint8_t language_flag);
// What was found, with the finding's values in place.
std::string DoctorFindingText(const SetupFinding& finding, uint8_t language_flag);
// How to fix it; empty when there is nothing to do.
std::string DoctorFixText(const SetupFinding& finding, uint8_t language_flag);
// The closing line: everything is in place, or how many problems were found.
std::string DoctorSummaryText(size_t problems, uint8_t language_flag);

// A size in bytes as people read it ("12.5 MiB").
std::string ByteSizeText(uint64_t bytes, uint8_t language_flag);

}  // namespace tandor::cli
