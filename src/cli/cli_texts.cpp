/*
 * Keeps every text the command line prints in English and Russian, one row per CliText id, and
 * hands them out by a language flag. Text without arguments returns a view of the chosen literal;
 * Text with arguments passes that view to FillPlaces together with the argument list. ResultText
 * and NextStepAfterFailedUpdate print nothing themselves: they choose which id should follow a
 * single update, from the service's result code or from its last error code. The table is constant
 * and only ever read, so lookups never change shared state.
 */
#include "cli/cli_texts.h"

#include "cli/text_places.h"
#include "service/download_service.h"
#include "service/report.h"

namespace tandor::cli {

namespace {

// Each row holds an id and its two texts. The texts are views of string literals, which last for
// the whole program, so Text can return them without copying and a caller may keep the view. A
// place is always written %s whatever it stands for, so numbers and sizes must be passed in
// already turned into text.
struct TextPair {
  CliText id;
  std::string_view english;
  std::string_view russian;
};

// Arguments fill a row's places by position, so the English and the Russian text of a row need the
// same number of %s places with the same meaning in the same order. For example, kSummaryImages
// has count, total, size and time in both, and kRestoreFailed names the folder twice in both. A
// row may have no place at all, and a text may be the same in both languages, as kImeiLabel and
// kProgressImage are. Texts that wait for the user's answer, such as kConfirm and kChooseBackup,
// end in a space with no line break in both languages.
constexpr TextPair kTexts[] = {
    {CliText::kModeLabel, "Mode:", "Режим:"},
    {CliText::kImeiLabel, "IMEI:", "IMEI:"},
    {CliText::kModeNormal, "normal", "обычный"},
    {CliText::kModeBootDownloader, "boot downloader", "загрузчик"},
    {CliText::kModeProgrammer, "programmer", "программатор"},
    {CliText::kDeviceNotFound, "The device was not found.", "Устройство не найдено."},
    {CliText::kDeviceNotFoundHint,
     "Check the cable, unplug the device and plug it in again, then run the command once more "
     "(--wait SECONDS waits for it).",
     "Проверьте кабель, отключите устройство и подключите его снова, затем повторите команду "
     "(с --wait SECONDS команда подождёт устройство)."},
    {CliText::kPortBusy, "The port %s (%s) is in use by another program.",
     "Порт %s (%s) занят другой программой."},
    {CliText::kPortShared,
     "The port %s (%s) is also open in another program, which may take the device's replies.",
     "Порт %s (%s) открыт и в другой программе, которая может перехватывать ответы устройства."},
    {CliText::kPortHeldBy, "It is held by %s (process %s).", "Его занимает %s (процесс %s)."},
    {CliText::kPortFreeHint,
     "Close that program or stop the service (for a modem manager: sudo systemctl stop "
     "ModemManager), then run the command again.",
     "Закройте эту программу или остановите службу (для диспетчера модемов: sudo systemctl stop "
     "ModemManager), затем повторите команду."},
    {CliText::kConfirm, "Update the device on %s (version %s)? [y/N] ",
     "Обновить устройство на %s (версия %s)? [y/N] "},
    {CliText::kCancelled, "Cancelled; nothing was changed on the device.",
     "Отменено; на устройстве ничего не изменено."},
    {CliText::kStartupFailed, "Cannot prepare the work folder %s: %s",
     "Не удалось подготовить рабочую папку %s: %s"},
    {CliText::kAlreadyRunning,
     "Another copy of tandor-update is running for this user; let it finish, then run the "
     "command again.",
     "У этого пользователя уже работает другая копия tandor-update; дождитесь её завершения и "
     "повторите команду."},
    {CliText::kBackupDone, "The device's data is saved in %s.",
     "Данные устройства сохранены в %s."},
    {CliText::kBackupFailed,
     "The backup failed; nothing was changed on the device. Check the connection and run the "
     "backup again.",
     "Не удалось сохранить данные; на устройстве ничего не изменено. Проверьте подключение и "
     "повторите сохранение."},
    {CliText::kBackupNotMoved,
     "The backup could not be moved into %s (%s); the earlier backup there is kept.",
     "Не удалось перенести копию в %s (%s); прежняя копия в этой папке сохранена."},
    {CliText::kRestoreDone, "The data of %s is back on the device; the device restarts.",
     "Данные из %s записаны на устройство; устройство перезапускается."},
    {CliText::kBackupDamaged,
     "The backup in %s cannot be restored: %s. Nothing was written to the device.",
     "Резервную копию из %s нельзя восстановить: %s. На устройство ничего не записано."},
    {CliText::kBackupWhole,
     "The backup in %s is whole: %s, taken %s; %s NV items, %s EFS files, %s calibration files.",
     "Резервная копия в %s цела: %s, сделана %s; NV: %s, файлов EFS: %s, файлов калибровки: %s."},
    {CliText::kBackupEmpty,
     "The configuration saves nothing of the device: no backup was made, and the one in %s is "
     "kept as it was.",
     "Конфигурация не предусматривает сохранения данных устройства: копия не сделана, прежняя "
     "копия в %s оставлена без изменений."},
    {CliText::kRestoreFailed,
     "The restore failed. Your data is kept in %s; run `tandor-update restore %s` after "
     "re-plugging the device.",
     "Восстановление не удалось. Ваши данные сохранены в %s; после повторного подключения "
     "устройства выполните `tandor-update restore %s`."},
    {CliText::kRestoreNoBackup,
     "%s holds no backup; nothing was changed on the device. Name the folder that `tandor-update "
     "backup` saved the data into.",
     "В %s нет сохранённых данных; на устройстве ничего не изменено. Укажите папку, в которую "
     "данные сохранила команда `tandor-update backup`."},
    {CliText::kUpdateFailedHint,
     "The device's data is kept in %s; run `tandor-update update` again after re-plugging the "
     "device: it repairs the device from there.",
     "Данные устройства сохранены в %s; после повторного подключения устройства снова выполните "
     "`tandor-update update`: программа восстановит устройство из этой копии."},
    {CliText::kUpdateRestoreHint,
     "The new firmware is on the device, but its data could not all be written back; it is kept "
     "in %s. Run `tandor-update restore %s` after re-plugging the device.",
     "Новая прошивка записана, но данные устройства восстановлены не полностью; они "
     "сохранены в %s. После повторного подключения устройства выполните "
     "`tandor-update restore %s`."},
    {CliText::kBackupUnsealed,
     "unfinished: no manifest (its writing never ended, or it is of the older layout)",
     "не завершена: нет манифеста (запись прервалась или это копия старого вида)"},
    {CliText::kBackupRestored, "restored %s", "восстановлена %s"},
    {CliText::kBackupNotRestored, "not restored: its data waits for its device",
     "не восстановлена: данные ждут своего устройства"},
    {CliText::kNoBackups, "No backups are saved in %s.", "В %s нет сохранённых копий."},
    {CliText::kChooseBackup,
     "The device cannot say who it is, and several backups wait for their device. Repair it from "
     "which one? Number: ",
     "Устройство не сообщает свои идентификаторы, а восстановления ждут несколько резервных "
     "копий. Из какой восстановить? Номер: "},
    {CliText::kChooseBackupNeeded,
     "The device cannot say who it is, and several backups wait for their device: name the one "
     "to repair it from with --from-backup DIR. Nothing was changed on the device.",
     "Устройство не сообщает свои идентификаторы, а восстановления ждут несколько резервных "
     "копий: укажите нужную с помощью --from-backup DIR. На устройстве ничего не изменено."},
    {CliText::kConfirmNeedsTerminal,
     "Standard input is not a terminal, so nobody can answer the question: nothing was changed "
     "on the device. Add --yes to update without the question.",
     "Стандартный ввод — не терминал, на вопрос некому ответить: на устройстве ничего не "
     "изменено. Добавьте --yes, чтобы обновить без вопроса."},
    {CliText::kDataKeptIn, "The device's data is kept in %s.", "Данные устройства сохранены в %s."},
    {CliText::kReplugDataKept,
     "The device answered nothing, so nothing was written to it. Its data is kept: unplug the "
     "device, plug it in again and run `tandor-update update` again.",
     "Устройство ничего не ответило, поэтому на него ничего не записано. Его данные сохранены: "
     "отключите устройство, подключите его снова и ещё раз выполните `tandor-update update`."},
    {CliText::kElapsed, "elapsed", "прошло"},
    {CliText::kPortLabel, "Port:", "Порт:"},
    {CliText::kVersionLabel, "Firmware version:", "Версия прошивки:"},
    {CliText::kSearching, "Looking for the device…", "Поиск устройства…"},
    {CliText::kDeviceReady, "The device is found.", "Устройство найдено."},
    {CliText::kUpdating,
     "Updating… Keep the device plugged in and do not let the computer sleep until the update "
     "ends.",
     "Идёт обновление… Не отключайте устройство и не переводите компьютер в спящий режим до "
     "окончания обновления."},
    {CliText::kResultSuccess,
     "The update is complete: the device has the new firmware and its own data back, and it has "
     "been restarted.",
     "Обновление завершено: на устройстве новая прошивка и его прежние данные, устройство "
     "перезапущено."},
    {CliText::kResultVersionMismatch,
     "The device's firmware version is not one this update accepts; nothing was changed on the "
     "device.",
     "Эта версия прошивки устройства не подходит для данного обновления; на устройстве ничего не "
     "изменено."},
    {CliText::kResultNoImei,
     "The device reports no valid IMEI, so it cannot be updated; nothing was changed on the "
     "device.",
     "Устройство не сообщает правильный IMEI, поэтому обновить его нельзя; на устройстве ничего "
     "не изменено."},
    {CliText::kResultReplug,
     "The device is not recognised. Unplug it, plug it in again and run the command once more.",
     "Устройство не распознано. Отключите его, подключите снова и повторите команду."},
    {CliText::kResultFailed, "The update failed.", "Обновление не удалось."},
    {CliText::kBackupFolderUnusable, "Cannot save the backup into %s: %s.",
     "Не удаётся сохранить резервную копию в %s: %s."},
    {CliText::kLogUnwritable, "Cannot write the log file %s: %s.",
     "Не удаётся записать файл журнала %s: %s."},
    {CliText::kReasonNotAFolder, "it is a file, not a folder", "это файл, а не папка"},
    {CliText::kReasonIsAFolder, "it is a folder, not a file", "это папка, а не файл"},
    {CliText::kReasonNoFolder, "its folder does not exist", "папки для него не существует"},
    {CliText::kReasonNoPermission, "you have no permission to write there",
     "нет прав на запись в это место"},
    {CliText::kReasonPathTooLong, "the path is too long", "путь слишком длинный"},
    {CliText::kUnknownCommand, "There is no command \"%s\".", "Команды \"%s\" нет."},
    {CliText::kDidYouMean, "Did you mean \"%s\"?", "Возможно, имелась в виду команда \"%s\"?"},
    {CliText::kCommandList, "The commands are: %s.", "Доступные команды: %s."},
    {CliText::kWaitTakesSeconds, "--wait takes whole seconds, 0 or more, not \"%s\".",
     "--wait принимает целое число секунд, 0 или больше, а не \"%s\"."},
    {CliText::kRegistryMissing,
     "TANDOR_PORT_REGISTRY names %s, which does not exist. Set it to the folder of the port "
     "links, or unset it.",
     "TANDOR_PORT_REGISTRY указывает на %s, но такого пути нет. Задайте в этой переменной папку "
     "со ссылками портов или удалите её."},
    {CliText::kRegistryNotAFolder,
     "TANDOR_PORT_REGISTRY names %s, which is not a folder. Set it to the folder of the port "
     "links, or unset it.",
     "TANDOR_PORT_REGISTRY указывает на %s, но это не папка. Задайте в этой переменной папку со "
     "ссылками портов или удалите её."},
    {CliText::kTimeScaleRefused,
     "TANDOR_TIME_SCALE is \"%s\", which is no time scale: set it to a number above 0 and at most "
     "%s (for example 0.01), or unset it.",
     "Недопустимое значение TANDOR_TIME_SCALE: \"%s\". Нужно число больше 0 и не больше %s "
     "(например, 0.01), либо удалите эту переменную."},
    {CliText::kPortNoSuchDevice,
     "There is no device at %s (%s): the device was unplugged, or the entry was left behind by "
     "one that went away.",
     "На %s (%s) нет устройства: оно отключено, или эта запись осталась от устройства, которого "
     "уже нет."},
    {CliText::kPortNotSerial,
     "%s (%s) is not a serial device: it leads to a file, a folder or a device of another kind.",
     "%s (%s) — не последовательный порт: запись ведёт к файлу, папке или устройству другого "
     "типа."},
    {CliText::kPortPermissionDenied,
     "You may not open the port %s (%s): its device node belongs to the group %s.",
     "У вас нет прав открыть порт %s (%s): его файл устройства принадлежит группе %s."},
    {CliText::kPortPermissionHint,
     "Install the udev rule (see the README) and plug the device in again, or join the group: "
     "sudo usermod -aG %s $USER, then log in again. tandor-update doctor checks which applies.",
     "Установите правило udev (см. README) и подключите устройство снова или вступите в группу: "
     "sudo usermod -aG %s $USER, затем войдите в систему заново. tandor-update doctor подскажет, "
     "что нужно."},
    {CliText::kPortOpenFailed, "The port %s (%s) could not be opened: %s",
     "Не удалось открыть порт %s (%s): %s"},
    {CliText::kPortNotPresent,
     "There is no port %s. Plug the device in, or see the present ports with tandor-update "
     "detect --all.",
     "Порта %s нет. Подключите устройство или посмотрите имеющиеся порты: tandor-update detect "
     "--all."},
    {CliText::kPortStateMissing, "no such device", "нет устройства"},
    {CliText::kPortStateNotSerial, "not a serial device", "не последовательный порт"},
    {CliText::kModeDownload, "download", "загрузка"},
    {CliText::kNoDevicePorts, "No port of the device is present.", "Портов устройства нет."},
    {CliText::kTraceLinkFailed, "tandor-update: cannot write the link trace %s",
     "tandor-update: не удалось записать трассировку связи в %s"},
    {CliText::kPhaseStart, "Starting the upgrade", "Начало обновления"},
    {CliText::kPhaseBackup, "Saving the device's data", "Сохранение данных устройства"},
    {CliText::kPhaseDownloadMode, "Switching the device to download mode",
     "Перевод устройства в режим загрузки"},
    {CliText::kPhaseProgrammerLoad, "Loading the flash programmer", "Загрузка программатора"},
    {CliText::kPhaseProgrammerStart, "Starting the flash programmer", "Запуск программатора"},
    {CliText::kPhaseSecurityMode, "Setting the security mode", "Установка режима защиты"},
    {CliText::kPhasePartitionTable, "Sending the partition table", "Отправка таблицы разделов"},
    {CliText::kPhaseImages, "Writing the images", "Запись образов"},
    {CliText::kPhaseReset, "Restarting the device into the new firmware",
     "Перезапуск устройства с новой прошивкой"},
    {CliText::kPhaseRestore, "Writing the device's data back", "Возврат данных на устройство"},
    {CliText::kProgressImage, "%s (%s/%s)", "%s (%s/%s)"},
    {CliText::kProgressBytes, "%s of %s", "%s из %s"},
    {CliText::kProgressLeft, "%s left", "осталось %s"},
    {CliText::kSummaryFirmware, "Firmware: %s -> %s", "Прошивка: %s -> %s"},
    {CliText::kSummaryUnknownVersion, "unknown", "неизвестна"},
    {CliText::kSummaryImages, "Images written: %s of %s, %s in %s",
     "Записано образов: %s из %s, %s за %s"},
    {CliText::kSummarySaved,
     "Saved and read back whole: %s NV items, %s EFS files, %s calibration files, in %s",
     "Сохранено и прочитано целиком: NV-элементов %s, файлов EFS %s, файлов калибровки %s, в %s"},
    {CliText::kSummaryLoaded,
     "Backup checked whole and used: %s NV items, %s EFS files, %s calibration files, from %s",
     "Копия проверена целиком и использована: NV-элементов %s, файлов EFS %s, файлов калибровки "
     "%s, из %s"},
    {CliText::kSummaryRestored,
     "Written back: %s NV items (%s read back equal, %s kept by the device as they were), %s EFS "
     "files",
     "Возвращено: NV-элементов %s (%s совпали при обратном чтении, %s устройство оставило как "
     "было), файлов EFS %s"},
    {CliText::kSummaryRestoredCal, "%s calibration files", "файлов калибровки %s"},
    {CliText::kSummaryCalByDevice, "the calibration files restored by the device itself",
     "файлы калибровки устройство восстановило само"},
    {CliText::kSummaryTime, "Total time: %s", "Общее время: %s"},
    {CliText::kLogNvRestoreAgain, "Restoring the NV items failed; restoring them again",
     "Не удалось восстановить NV-элементы; повторное восстановление"},
    {CliText::kLogWifiMacBackupFailed, "Saving the Wi-Fi address failed",
     "Не удалось сохранить адрес Wi-Fi"},
    {CliText::kLogDeviceNvBackupDone, "The device saved its NV items itself",
     "Устройство само сохранило NV-элементы"},
    {CliText::kLogSsidRestoreFailed, "Restoring the Wi-Fi network name (SSID) failed",
     "Не удалось восстановить имя сети Wi-Fi (SSID)"},
    {CliText::kLogWifiPasswordRestoreFailed, "Restoring the Wi-Fi password failed",
     "Не удалось восстановить пароль Wi-Fi"},
    {CliText::kLogWifiMacRestoreFailed, "Restoring the Wi-Fi address failed",
     "Не удалось восстановить адрес Wi-Fi"},
    {CliText::kLogCalFilesRestoreFailed, "Writing the Wi-Fi calibration files back failed",
     "Не удалось вернуть файлы калибровки Wi-Fi"},
    {CliText::kLogCalFilesRestored, "The Wi-Fi calibration files are written back",
     "Файлы калибровки Wi-Fi возвращены"},
    {CliText::kLogDeviceFlashWriteFailed,
     "The device failed to write its flash while handling the NV items",
     "Устройство не смогло записать флеш-память при работе с NV-элементами"},
    {CliText::kLogDeviceBackupUnsupported, "The device cannot save and restore its NV items itself",
     "Устройство не умеет само сохранять и восстанавливать NV-элементы"},
    {CliText::kLogDataSaved, "The device's data is saved", "Данные устройства сохранены"},
    {CliText::kLogDataBack, "The device's data is back on it", "Данные устройства возвращены"},
};

}  // namespace

// The lookup is a linear scan that compares ids one by one until the first match, so its cost
// grows with the table and a duplicated id would only ever show its first row. Any nonzero flag
// selects English, not just 1: 1 and 255 both give the English text, and only 0 gives the Russian
// one.
std::string_view Text(CliText text, uint8_t language_flag) {
  for (const TextPair& pair : kTexts) {
    if (pair.id == text) return language_flag != 0 ? pair.english : pair.russian;
  }
  // An id with no row gives an empty view rather than an error, so a text missing from the table
  // prints as nothing.
  return {};
}

// Returns a new string, because the filled text needs storage of its own; the row is found by the
// same scan as the plain Text, so an id without a row hands FillPlaces an empty pattern.
std::string Text(CliText text, uint8_t language_flag,
                 std::initializer_list<std::string_view> args) {
  // The arguments are views, so what they point at only has to live until this call returns; the
  // returned string does not depend on them.
  return FillPlaces(Text(text, language_flag), args);
}

// Only four result codes have a sentence of their own. Every other code, including an unknown one,
// falls to the plain failure sentence, so a new code from the service reads as a failure until it
// gets a case here. Only RESULT_SUCCESS leads to the completion text.
CliText ResultText(int32_t result_code) {
  switch (result_code) {
    case RESULT_SUCCESS:
      return CliText::kResultSuccess;
    case RESULT_VERSION_MISMATCH:
      return CliText::kResultVersionMismatch;
    case RESULT_NO_IMEI:
      return CliText::kResultNoImei;
    case RESULT_REPLUG:
      return CliText::kResultReplug;
    default:
      return CliText::kResultFailed;
  }
}

// Chooses the hint that follows a failed update from the service's last error code. The reset, the
// NV restore and the restore writes are the last steps, after the images, so the device may
// already run the new firmware and only its data remains to be written back; for these
// kUpdateRestoreHint points at the restore command. Any other code, zero included, gets
// kUpdateFailedHint, which sends the user back to the update command to repair the device from the
// kept data.
CliText NextStepAfterFailedUpdate(int32_t last_error_code) {
  // After a failed reset every image is written: the device may come back in the new firmware.
  const bool new_firmware_possible = last_error_code == service_error::kReset ||
                                     last_error_code == service_error::kNvRestore ||
                                     last_error_code == service_error::kRestoreWrites;
  // The two hints take the folder differently: kUpdateRestoreHint has two %s places, both the
  // folder, and kUpdateFailedHint has one, so the caller has to fill whichever comes back with
  // arguments to match.
  return new_firmware_possible ? CliText::kUpdateRestoreHint : CliText::kUpdateFailedHint;
}

}  // namespace tandor::cli
