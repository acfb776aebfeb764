// update --all and station: the runs over several devices on the command line.
#pragma once

#include "app/device_run.h"
#include "cli/command_options.h"
#include "cli/session.h"

namespace tandor::cli {

// What every device of a run is made with, from a started session (its work folder, its
// configuration, its store of saved backups) and the system's ports.
FleetEnvironment FleetOf(Session& session);

// update --all: every device present is upgraded at once. The exit status: 0 when every device
// succeeded, else the highest failing status.
int RunAllDevices(const CommandOptions& options);

}  // namespace tandor::cli
