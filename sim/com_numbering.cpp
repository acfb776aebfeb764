/*
 * Gives each device of a run its own two COM numbers by moving the base pair up by a stride per
 * device, optionally moving the whole run to a given first number, and rejects any number outside
 * 1 .. kMaxComNumber.
 */
#include "com_numbering.h"

#include <algorithm>
#include <cstdlib>

namespace tandor::sim {

int ComStride(const PortNaming& ports) {
  return std::abs(ports.diag_com - ports.download_com) + 1;
}

std::optional<PortNaming> NumberedPorts(const PortNaming& base, int index, int first_com) {
  const int lowest = std::min(base.diag_com, base.download_com);
  // With diag 7 and download 8 (stride 2), index 3 and first_com 10, shift is (10 - 7) + 2 * 2 =
  // 7, giving 14 and 15.
  const int shift = (first_com > 0 ? first_com - lowest : 0) + (index - 1) * ComStride(base);
  PortNaming ports = base;
  ports.diag_com += shift;
  ports.download_com += shift;
  for (int com : {ports.diag_com, ports.download_com}) {
    if (com < 1 || com > kMaxComNumber) return std::nullopt;
  }
  return ports;
}

std::vector<int> ComNumbers(const PortNaming& ports) {
  std::vector<int> numbers{ports.diag_com, ports.download_com};
  std::ranges::sort(numbers);
  // Equal diag and download numbers leave one entry.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

}  // namespace tandor::sim
