/*
 * Holds the English and Russian texts of the fleet commands in one table indexed by FleetText. The
 * first Text picks one language of an entry. The second Text fills that entry's "%s" places in
 * order through FillPlaces. Entry i must be the text of enumerator i.
 */
#include "cli/station_texts.h"

#include <array>

#include "app/ui_strings.h"
#include "cli/text_places.h"

namespace tandor::cli {

namespace {

struct TextPair {
  std::string_view english;
  std::string_view russian;
};

// Order matters: the position of each pair is the enum value it answers. A new text goes in at the
// same place in both the enum and this table.
constexpr std::array<TextPair, 22> kTexts = {{
    {"No device found.", "Устройства не найдены."},
    {"Devices found: %s", "Найдено устройств: %s"},
    {"Upgrade the firmware of all %s devices? [y/N] ",
     "Обновить прошивку всех устройств (%s)? [y/N] "},
    {"Cancelled: nothing was written to the devices.",
     "Отменено: на устройства ничего не записано."},
    {"identifying", "опознание"},
    {"backup", "резервная копия"},
    {"writing images", "запись образов"},
    {"restoring data", "восстановление данных"},
    {"done", "готово"},
    {"failed", "ошибка"},
    {"skipped", "пропущено"},
    {"PORT    DEVICE                 RESULT                  TIME  BACKUP",
     "ПОРТ    УСТРОЙСТВО             РЕЗУЛЬТАТ              ВРЕМЯ  КОПИЯ"},
    {"upgraded", "обновлено"},
    {"already up to date", "уже обновлено"},
    {"failed (status %s)", "ошибка (код %s)"},
    {"%s of %s devices upgraded.", "Обновлено устройств: %s из %s."},
    {"Station ready: plug in the devices one after another; results go to %s. Ctrl-C stops.",
     "Станция готова: подключайте устройства по одному; результаты пишутся в %s. Ctrl-C — "
     "остановка."},
    {"%s %s: %s (%s s)", "%s %s: %s (%s с)"},
    {"%s %s: upgraded already, nothing to do", "%s %s: уже обновлено, ничего не делается"},
    {"Stopping: waiting for %s running upgrades to reach a safe end...",
     "Остановка: ожидание безопасного завершения идущих обновлений (%s)..."},
    {"Station stopped.", "Станция остановлена."},
    {"Cannot write the results file %s.", "Не удаётся записать файл результатов %s."},
}};

// Ties the table size to the last enumerator plus one, so a missing or extra entry fails to
// compile. Order is kept by hand.
static_assert(kTexts.size() == static_cast<size_t>(FleetText::kResultsUnwritable) + 1);

}  // namespace

std::string_view Text(FleetText text, uint8_t language_flag) {
  // at() throws std::out_of_range for a value outside the table.
  const TextPair& pair = kTexts.at(static_cast<size_t>(text));
  // Any flag other than kLanguageRussian gives English.
  return language_flag == kLanguageRussian ? pair.russian : pair.english;
}

std::string Text(FleetText text, uint8_t language_flag,
                 std::initializer_list<std::string_view> args) {
  // For example, kStationDone with {"COM3", "X", "upgraded", "42"} in English gives "COM3 X:
  // upgraded (42 s)".
  return FillPlaces(Text(text, language_flag), args);
}

}  // namespace tandor::cli
