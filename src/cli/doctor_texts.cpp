/*
 * Holds the English and Russian texts that the doctor command prints: a label for each setup item,
 * a found text and a fix for each setup case, the status words, the closing summary and byte
 * sizes. Items and cases are looked up in two constant tables, searched in order. Fill then
 * completes each chosen pattern from the finding's subject, path, group and byte counts. A nonzero
 * language flag picks English and zero picks Russian. An item or case with no row in its table
 * yields empty text rather than an error.
 */
#include "cli/doctor_texts.h"

#include <utility>

#include "platform/text_format.h"

namespace tandor::cli {

namespace {

// An English and a Russian form of one text. Both views point at string literals, so they never
// dangle.
struct Pair {
  std::string_view english;
  std::string_view russian;

  std::string_view In(uint8_t language_flag) const {
    // A nonzero flag selects English and zero selects Russian, for every text in this file,
    // including the formats in DoctorSummaryText and ByteSizeText.
    return language_flag != 0 ? english : russian;
  }
};

// The label shown before a finding's text in the doctor's output, one for each setup item.
struct ItemText {
  SetupItem item;
  Pair label;
};

// Searched in order by DoctorItemText: an item listed twice always shows its first label, and an
// item not listed shows an empty label.
constexpr ItemText kItems[] = {
    {SetupItem::kDevicePort, {"Device port", "Порт устройства"}},
    {SetupItem::kModemManager, {"ModemManager", "ModemManager"}},
    {SetupItem::kUdevRule, {"Device rule (udev)", "Правило устройства (udev)"}},
    {SetupItem::kWorkFolder, {"Work folder", "Рабочая папка"}},
    {SetupItem::kBackupStore, {"Backups folder", "Папка резервных копий"}},
    {SetupItem::kFreeSpace, {"Free space", "Свободное место"}},
};

// How the device rule gets installed; {install} in the texts below.
constexpr Pair kInstall = {
    "install the tandor-update package (sudo apt install ./tandor-update_*.deb) or run sudo "
    "cmake --install on the build folder (see \"Install on Linux\" in the README)",
    "установите пакет tandor-update (sudo apt install ./tandor-update_*.deb) или выполните sudo "
    "cmake --install для папки сборки (см. «Install on Linux» в README)"};

// Placeholders: {port}, {folder} and {rule} stand for the finding's subject, {path} for the
// port's device node, {group}, {needed} and {available} for those values, {install} for the way
// to install the device rule.
struct CaseText {
  // The setup case this row answers; FindCase takes the first row whose case matches.
  SetupCase what;
  Pair found;
  Pair fix;  // empty: nothing to do
};

// Each row's found text is filled by DoctorFindingText and its fix by DoctorFixText. A row whose
// fix is {} yields an empty fix, which the doctor command prints as no fix line at all.
constexpr CaseText kCases[] = {
    {SetupCase::kPortUsable,
     {"{port} ({path}): you may read and write it.",
      "{port} ({path}): у вас есть доступ на "
      "чтение и запись."},
     {}},
    {SetupCase::kPortOpenedByNumber,
     {"{port}: the system opens it by its number.", "{port}: система открывает его по номеру."},
     {}},
    {SetupCase::kNoDevicePort,
     {"the device is not plugged in (or not seen), so its port could not be checked.",
      "устройство не подключено (или не видно), поэтому его порт не проверен."},
     {"Plug the device in and run tandor-update doctor again.",
      "Подключите устройство и снова выполните tandor-update doctor."}},
    {SetupCase::kPortListUnreadable,
     {"the system's list of serial ports cannot be read.",
      "не удаётся прочитать список последовательных портов системы."},
     {"Check that /sys is mounted and that TANDOR_PORT_REGISTRY, if set, names a folder you may "
      "read.",
      "Проверьте, что /sys смонтирована и что TANDOR_PORT_REGISTRY, если задана, указывает на "
      "папку, доступную вам для чтения."}},
    {SetupCase::kPortNodeMissing,
     {"{port} is listed, but its device {path} is not there.",
      "{port} есть в списке, но его устройства {path} нет."},
     {"Unplug the device and plug it in again.", "Отключите устройство и подключите его снова."}},
    {SetupCase::kPortNeedsNewLogin,
     {"{port} ({path}) is open to the group {group}, which you joined after this login began.",
      "{port} ({path}) доступен группе {group}, в которую вы вошли уже после начала этого "
      "сеанса."},
     {"Log out and log in again (or start a shell with newgrp {group}).",
      "Выйдите из системы и войдите снова (или запустите оболочку через newgrp {group})."}},
    {SetupCase::kPortNeedsGroup,
     {"you may not read and write {port} ({path}); the group {group} may.",
      "у вас нет доступа на чтение и запись к {port} ({path}); у группы {group} он есть."},
     {"Give the logged-in user the device's ports: {install}; then unplug the device and plug it "
      "in again. Or join the group: sudo usermod -aG {group} $USER, then log in again.",
      "Дайте вошедшему пользователю доступ к портам устройства: {install}; затем отключите "
      "устройство и подключите его снова. Или вступите в группу: sudo usermod -aG {group} $USER, "
      "затем войдите в систему заново."}},
    {SetupCase::kPortClosed,
     {"you may not read and write {port} ({path}), and no group of yours may.",
      "у вас и ваших групп нет доступа на чтение и запись к {port} ({path})."},
     {"Give the logged-in user the device's ports: {install}; then unplug the device and plug it "
      "in again.",
      "Дайте вошедшему пользователю доступ к портам устройства: {install}; затем отключите "
      "устройство и подключите его снова."}},
    {SetupCase::kModemManagerAbsent, {"not running.", "не запущен."}, {}},
    {SetupCase::kModemManagerKeptOff,
     {"running; the device rule {rule} keeps it off the device's ports.",
      "запущен; правило устройства {rule} не пускает его к портам устройства."},
     {}},
    {SetupCase::kModemManagerMayTakePorts,
     {"running, and no device rule keeps it off the device's ports: it may open them and take "
      "the device's replies.",
      "запущен, и никакое правило устройства не закрывает ему порты устройства: он может открыть "
      "их и перехватывать ответы устройства."},
     {"Keep it off the device: {install}; then unplug the device and plug it in again. Or stop it "
      "while you upgrade: sudo systemctl stop ModemManager.",
      "Закройте ему устройство: {install}; затем отключите устройство и подключите его снова. Или "
      "остановите его на время обновления: sudo systemctl stop ModemManager."}},
    {SetupCase::kNoUdev,
     {"this system has no udev; there is no rule to install.",
      "в этой системе нет udev; устанавливать правило не нужно."},
     {}},
    {SetupCase::kRuleInstalled, {"installed: {rule}.", "установлено: {rule}."}, {}},
    {SetupCase::kRuleMissing,
     {"not installed in any of udev's rule folders.",
      "не установлено ни в одну из папок правил udev."},
     {"To install it, {install}; then unplug the device and plug it in again.",
      "Чтобы установить его, {install}; затем отключите устройство и подключите его снова."}},
    {SetupCase::kRuleMasked,
     {"{rule} is empty or a link to /dev/null, which turns the device rule off.",
      "{rule} пуст или ссылается на /dev/null, и это отключает правило устройства."},
     {"Remove it (sudo rm {rule}), then unplug the device and plug it in again.",
      "Удалите его (sudo rm {rule}), затем отключите устройство и подключите его снова."}},
    {SetupCase::kRuleIncomplete,
     {"{rule} does not give the logged-in user the device's ports, or does not keep ModemManager "
      "off them.",
      "{rule} не даёт вошедшему пользователю доступ к портам устройства или не закрывает их от "
      "ModemManager."},
     {"Put the installed rule back: {install}. A copy of your own under /etc/udev/rules.d hides "
      "the installed one: remove it.",
      "Верните установленное правило: {install}. Собственная копия в /etc/udev/rules.d скрывает "
      "установленную: удалите её."}},
    {SetupCase::kFolderUnnamed,
     {"the system names no folder for it.", "система не называет для неё папку."},
     {"Set HOME (for the backups folder) and XDG_RUNTIME_DIR or TMPDIR (for the work folder), or "
      "name a work folder with --work-dir DIR.",
      "Задайте HOME (для папки резервных копий) и XDG_RUNTIME_DIR или TMPDIR (для рабочей "
      "папки) или укажите рабочую папку через --work-dir DIR."}},
    {SetupCase::kFolderReady, {"{folder}", "{folder}"}, {}},
    {SetupCase::kFolderCreatable,
     {"{folder} (made when the program first needs it).",
      "{folder} (будет создана, когда понадобится программе)."},
     {}},
    {SetupCase::kFolderNoParent,
     {"{folder} cannot be made: the folder it goes in is missing or closed to you.",
      "{folder} не может быть создана: папки, в которой она должна быть, нет или она закрыта "
      "для вас."},
     {"Create the folder above it, or name another work folder with --work-dir DIR.",
      "Создайте папку уровнем выше или укажите другую рабочую папку через --work-dir DIR."}},
    {SetupCase::kFolderLink,
     {"{folder} is a symbolic link; the program does not work through it.",
      "{folder} — символическая ссылка; программа не работает через неё."},
     {"Remove the link (rm {folder}); the program makes the folder itself.",
      "Удалите ссылку (rm {folder}); программа создаст папку сама."}},
    {SetupCase::kFolderNotFolder,
     {"{folder} is not a folder.", "{folder} — не папка."},
     {"Move it away; the program makes the folder itself.",
      "Переместите его в другое место; программа создаст папку сама."}},
    {SetupCase::kFolderOtherOwner,
     {"{folder} belongs to another user.", "{folder} принадлежит другому пользователю."},
     {"Have it removed (sudo rm -r {folder}), or name another work folder with --work-dir DIR.",
      "Попросите удалить её (sudo rm -r {folder}) или укажите другую рабочую папку через "
      "--work-dir DIR."}},
    {SetupCase::kFolderOpenToOthers,
     {"other users may write into {folder}, and may have left files there.",
      "другие пользователи могут писать в {folder} и могли оставить там файлы."},
     {"Remove it (rm -r {folder}); the program makes it again, closed to others.",
      "Удалите её (rm -r {folder}); программа создаст её снова, закрытой от других."}},
    {SetupCase::kFolderNotWritable,
     {"you may not write into {folder}.", "у вас нет права записи в {folder}."},
     {"Give yourself the right to write there (chmod u+w {folder}), or name another work folder "
      "with --work-dir DIR.",
      "Дайте себе право записи (chmod u+w {folder}) или укажите другую рабочую папку через "
      "--work-dir DIR."}},
    {SetupCase::kRoomEnough,
     {"{folder}: {available} free, {needed} needed.",
      "{folder}: свободно {available}, нужно {needed}."},
     {}},
    {SetupCase::kRoomShort,
     {"{folder}: {available} free, but the package and the backups need {needed}.",
      "{folder}: свободно {available}, а пакету и резервным копиям нужно {needed}."},
     {"Free some space there, or name a work folder on another disk with --work-dir DIR.",
      "Освободите там место или укажите рабочую папку на другом диске через --work-dir DIR."}},
    {SetupCase::kRoomUnknown,
     {"the free space at {folder} cannot be read.",
      "не удаётся узнать, сколько места свободно в {folder}."},
     {}},
};

// A linear search over kCases that gives nullptr when the case has no row; both callers turn that
// into an empty string.
const CaseText* FindCase(SetupCase what) {
  for (const CaseText& text : kCases) {
    if (text.what == what) return &text;
  }
  return nullptr;
}

// Fills the placeholders of `pattern` in one pass, so that a value holding a placeholder's name
// (a folder called "{path}") is never filled in itself.
std::string Fill(std::string_view pattern, const SetupFinding& finding, uint8_t language_flag) {
  // All values are built up front, both byte sizes included, even when the pattern uses none of
  // them. {port}, {folder} and {rule} all take the finding's subject.
  const std::pair<std::string_view, std::string> values[] = {
      {"{port}", finding.subject},
      {"{folder}", finding.subject},
      {"{rule}", finding.subject},
      {"{path}", finding.path},
      {"{group}", finding.group},
      {"{needed}", ByteSizeText(finding.needed_bytes, language_flag)},
      {"{available}", ByteSizeText(finding.available_bytes, language_flag)},
      {"{install}", std::string(kInstall.In(language_flag))},
  };
  std::string filled;
  // Walks the pattern one byte at a time: where a placeholder starts, its value is copied and the
  // whole name is skipped; elsewhere the single byte is copied. For example, "{port} ({path})"
  // with subject ttyUSB0 and path /dev/ttyUSB0 gives "ttyUSB0 (/dev/ttyUSB0)".
  for (size_t at = 0; at < pattern.size();) {
    bool replaced = false;
    for (const auto& [name, value] : values) {
      // string_view::substr clamps the length at the end, so a placeholder cut off by the end of
      // the pattern simply fails to match. `at` stays below the size, so substr never throws.
      if (pattern.substr(at, name.size()) == name) {
        filled += value;
        at += name.size();
        replaced = true;
        break;
      }
    }
    // Copying single bytes keeps UTF-8 intact, because the placeholders are ASCII and a brace byte
    // never occurs inside a multi-byte character.
    if (!replaced) filled += pattern[at++];
  }
  return filled;
}

}  // namespace

// Returns an empty view when the item has no row in kItems.
std::string_view DoctorItemText(SetupItem item, uint8_t language_flag) {
  for (const ItemText& text : kItems) {
    if (text.item == item) return text.label.In(language_flag);
  }
  return {};
}

std::string_view DoctorStatusText(SetupStatus status, uint8_t language_flag) {
  switch (status) {
    case SetupStatus::kOk:
      // Each Pair is a temporary, but In returns a view of a string literal, which outlives the
      // Pair.
      return Pair{"ok", "в порядке"}.In(language_flag);
    case SetupStatus::kProblem:
      return Pair{"PROBLEM", "ПРОБЛЕМА"}.In(language_flag);
    case SetupStatus::kNotChecked:
      return Pair{"not checked", "не проверено"}.In(language_flag);
  }
  // Reached only for a status outside the enumerators.
  return {};
}

// Gives empty text when the finding's case has no row.
std::string DoctorFindingText(const SetupFinding& finding, uint8_t language_flag) {
  const CaseText* text = FindCase(finding.what);
  return text == nullptr ? std::string()
                         : Fill(text->found.In(language_flag), finding, language_flag);
}

// Also gives an empty string when the row's fix is empty; a fix pattern is filled the same way as
// a found one.
std::string DoctorFixText(const SetupFinding& finding, uint8_t language_flag) {
  const CaseText* text = FindCase(finding.what);
  return text == nullptr ? std::string()
                         : Fill(text->fix.In(language_flag), finding, language_flag);
}

std::string DoctorSummaryText(size_t problems, uint8_t language_flag) {
  // Zero problems gives a fixed sentence; any other count goes into the message.
  if (problems == 0) {
    return std::string(
        Pair{"Everything the tool needs is in place.", "Всё, что нужно программе, на месте."}.In(
            language_flag));
  }
  // %zu matches the size_t count; for example, 2 gives "Problems found: 2. Fix them and run
  // tandor-update doctor again."
  return language_flag != 0
             ? Format("Problems found: %zu. Fix them and run tandor-update doctor again.", problems)
             : Format("Найдено проблем: %zu. Устраните их и снова выполните tandor-update doctor.",
                      problems);
}

// Uses binary units with one decimal: sizes of 1 GiB and up are shown in GiB, everything below in
// MiB.
std::string ByteSizeText(uint64_t bytes, uint8_t language_flag) {
  constexpr double kMebibyte = 1024.0 * 1024.0;
  constexpr double kGibibyte = 1024.0 * kMebibyte;
  // Converted to double first so that the divisions below are not integer divisions.
  const auto size = static_cast<double>(bytes);
  // For example, 1610612736 bytes gives "1.5 GiB", 524288000 bytes gives "500.0 MiB", and 0 or a
  // few KiB give "0.0 MiB".
  if (size >= kGibibyte) {
    return Format(language_flag != 0 ? "%.1f GiB" : "%.1f ГиБ", size / kGibibyte);
  }
  return Format(language_flag != 0 ? "%.1f MiB" : "%.1f МиБ", size / kMebibyte);
}

}  // namespace tandor::cli
