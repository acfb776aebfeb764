// Numbers in configuration texts, converted the way the C library's atoi and strtoul(…, 16) read
// them: leading white space and a sign allowed, conversion stops at the first character that is
// not a digit, no digits gives 0. Out-of-range values saturate instead of being undefined.
#pragma once

#include <cstdint>
#include <string_view>

namespace tandor {

int32_t DecimalToInt32(std::string_view text);
// Hexadecimal, with or without a "0x" prefix ("0x0e" and "0e" both give 14).
uint32_t HexToUint32(std::string_view text);

}  // namespace tandor
