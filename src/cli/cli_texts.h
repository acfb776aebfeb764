// The command line's own texts, in English and Russian: every message it prints. The dialog's
// string table (app/ui_strings.h) speaks of its buttons and of installing drivers, which makes no
// sense on a command line: the dialog's status line and results are shown in these words instead
// (status_texts.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tandor::cli {

enum class CliText {
  kModeLabel,
  kImeiLabel,
  kModeNormal,
  kModeBootDownloader,
  kModeProgrammer,
  kDeviceNotFound,
  kDeviceNotFoundHint,
  kPortBusy,    // %s port, %s device path
  kPortShared,  // %s port, %s device path
  kPortHeldBy,  // %s program, %s process id
  kPortFreeHint,
  kConfirm,  // %s port, %s version
  kCancelled,
  kStartupFailed,  // %s work folder, %s reason
  kAlreadyRunning,
  kBackupDone,  // %s folder
  kBackupFailed,
  kBackupNotMoved,   // %s folder, %s reason
  kRestoreDone,      // %s folder
  kRestoreFailed,    // %s folder, %s folder
  kRestoreNoBackup,  // %s folder
  kBackupDamaged,    // %s folder, %s problem
  kBackupWhole,      // %s folder, %s identity, %s time, %s NV items, %s EFS files, %s cal files
  kBackupEmpty,      // %s folder
  kDataKeptIn,       // %s folder
  kBackupUnsealed,
  kBackupRestored,  // %s time
  kBackupNotRestored,
  kNoBackups,  // %s store folder
  kChooseBackup,
  kChooseBackupNeeded,
  kConfirmNeedsTerminal,
  kUpdateFailedHint,   // %s SaveNV folder
  kUpdateRestoreHint,  // %s SaveNV folder, %s SaveNV folder
  kReplugDataKept,
  kElapsed,
  // The device's fields (detect, and update before it starts).
  kPortLabel,
  kVersionLabel,
  // The dialog's status line, in the command line's words.
  kSearching,
  kDeviceReady,
  kUpdating,
  // An update's verdict by its result code.
  kResultSuccess,
  kResultVersionMismatch,
  kResultNoImei,
  kResultReplug,
  kResultFailed,
  // Where a folder or file named on the command line cannot be used.
  kBackupFolderUnusable,  // %s folder, %s reason
  kLogUnwritable,         // %s file, %s reason
  kReasonNotAFolder,
  kReasonIsAFolder,
  kReasonNoFolder,
  kReasonNoPermission,
  kReasonPathTooLong,
  // Usage errors.
  kUnknownCommand,  // %s word
  kDidYouMean,      // %s command
  kCommandList,     // %s commands
  kWaitTakesSeconds,
  // A variable of the environment the program refuses.
  kRegistryMissing,       // %s folder
  kRegistryNotAFolder,    // %s path
  kTimeScaleRefused,      // %s value, %s the largest scale
  kPortNoSuchDevice,      // %s port, %s device path
  kPortNotSerial,         // %s port, %s device path
  kPortPermissionDenied,  // %s port, %s device path, %s group
  kPortPermissionHint,    // %s group
  kPortOpenFailed,        // %s port, %s device path, %s system reason
  kPortNotPresent,        // %s port as the user named it
  kPortStateMissing,
  kPortStateNotSerial,
  kModeDownload,
  kNoDevicePorts,
  kTraceLinkFailed,  // %s file
  // The steps of an operation, as the progress shows them.
  kPhaseStart,
  kPhaseBackup,
  kPhaseDownloadMode,
  kPhaseProgrammerLoad,
  kPhaseProgrammerStart,
  kPhaseSecurityMode,
  kPhasePartitionTable,
  kPhaseImages,
  kPhaseReset,
  kPhaseRestore,
  kProgressImage,  // %s name, %s number, %s count
  kProgressBytes,  // %s done, %s total
  kProgressLeft,   // %s time
  // The summary at the end of an update.
  kSummaryFirmware,        // %s before, %s after
  kSummaryUnknownVersion,  // in place of a version that could not be read
  kSummaryImages,          // %s written, %s listed, %s bytes, %s time
  kSummarySaved,           // %s NV items, %s EFS files, %s calibration files, %s folder
  kSummaryLoaded,          // %s NV items, %s EFS files, %s calibration files, %s folder
  kSummaryRestored,        // %s NV items, %s read back equal, %s left, %s EFS files
  kSummaryRestoredCal,     // %s calibration files
  kSummaryCalByDevice,
  kSummaryTime,  // %s time
  // The download service's fixed log texts in Chinese, as the JSON events give them.
  kLogNvRestoreAgain,
  kLogWifiMacBackupFailed,
  kLogDeviceNvBackupDone,
  kLogSsidRestoreFailed,
  kLogWifiPasswordRestoreFailed,
  kLogWifiMacRestoreFailed,
  kLogCalFilesRestoreFailed,
  kLogCalFilesRestored,
  kLogDeviceFlashWriteFailed,
  kLogDeviceBackupUnsupported,
  kLogDataSaved,
  kLogDataBack,
};

// The next step printed after an update that failed and kept the device's data in "SaveNV", by
// the service's LastErrorCode: a device that failed before or during the writing is repaired by
// another update; one that may run its new firmware already (the restore failed, or every image
// was written and the device did not come back after the reset: it may still boot the new
// firmware) would be refused by an update (its version is not one the package upgrades) and gets
// its data back by a restore.
CliText NextStepAfterFailedUpdate(int32_t last_error_code);

// The verdict of an update that ended with `result_code` (RESULT_SUCCESS, ...; any other code
// failed).
CliText ResultText(int32_t result_code);

// The text of `text` in the language of `language_flag` (0 Russian, nonzero English).
std::string_view Text(CliText text, uint8_t language_flag);
// The same with its "%s" places filled in order.
std::string Text(CliText text, uint8_t language_flag, std::initializer_list<std::string_view> args);

}  // namespace tandor::cli
