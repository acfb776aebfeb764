// A message file for tests whose every text names its key ("[ID_ERROR_CAL3]"), so that a test
// can tell which key a step reported.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "config/language_manager.h"

namespace tandor::testing {

inline constexpr std::string_view kServiceMessageKeys[] = {
    "ID_HINT_BACKUPNV",
    "ID_HINT_DOWNLOADARMPRG",
    "ID_HINT_DOWNPARTITION",
    "ID_HINT_DOWNSDPFILE",
    "ID_HINT_INTEGRATE",
    "ID_HINT_JUMPTOARMPRG",
    "ID_HINT_MAC_OUTER",
    "ID_HINT_PC_OUTER",
    "ID_HINT_RESETSDP",
    "ID_HINT_RESTORENV",
    "ID_HINT_SENDSECURITYCODE",
    "ID_HINT_START",
    "ID_HINT_SWITCHQUALDOWNMODE",
    "ID_HINT_SW_OUTER",
    "ID_HINT_THREAD",
    "ID_ERROR_ADRESSRSP",
    "ID_ERROR_BACKUPCER_ERR2",
    "ID_ERROR_BACKUPNV",
    "ID_ERROR_CAL1",
    "ID_ERROR_CAL2",
    "ID_ERROR_CAL3",
    "ID_ERROR_CREATENVPATH",
    "ID_ERROR_DOWNLOADARMPRG",
    "ID_ERROR_DOWNPARTITION",
    "ID_ERROR_DOWNSDPFILE",
    "ID_ERROR_FILEEXIT",
    "ID_ERROR_HANDSHAKE",
    "ID_ERROR_HSDL",
    "ID_ERROR_HSSENDDATA",
    "ID_ERROR_IMEIREPEAT",
    "ID_ERROR_JUMPTOARMPRG",
    "ID_ERROR_NOBARCODE",
    "ID_ERROR_NONEDOWNMODE",
    "ID_ERROR_NORESPONSE",
    "ID_ERROR_OPENMULTI",
    "ID_ERROR_PORTERR",
    "ID_ERROR_REPAIRCMD",
    "ID_ERROR_RESETSDP",
    "ID_ERROR_RESTORENV",
    "ID_ERROR_SENDSECURITYCODE",
    "ID_ERROR_SWITCHQUALDOWNMODE",
    "ID_ERROR_USBPORT",
    "ID_SUCCESS_BACKUPNV",
    "ID_SUCCESS_RESTORENV",
};

// The text a key has in the file of UseKeyNamingMessages.
inline std::string KeyText(std::string_view key) {
  return "[" + std::string(key) + "]";
}

// Writes the file into `folder`; its path.
inline std::filesystem::path WriteKeyNamingMessages(const std::filesystem::path& folder) {
  const auto path = folder / "messages.ini";
  std::ofstream file(path, std::ios::binary);
  file << "[Download_String_Table]\n";
  for (std::string_view key : kServiceMessageKeys)
    file << key << '=' << KeyText(key) << '\n';
  return path;
}

// Writes the file into `folder` and points `messages` at it.
inline void UseKeyNamingMessages(CLanguageManager& messages, const std::filesystem::path& folder) {
  messages.SetMessageFile(WriteKeyNamingMessages(folder).string());
}

}  // namespace tandor::testing
