// The system's texts use printf formats literally ("%s%d: %s", "%08d", "COM%d"). Format is the one
// place they are expanded: the compiler checks the arguments against the format, and the result
// is sized to fit, so no text can overrun a buffer.
#pragma once

#include <string>
#include <string_view>

namespace tandor {

#if defined(__MINGW32__)
// MinGW's libstdc++ selects the C99-conforming printf family, so check against GNU rules.
#define TANDOR_PRINTF_FORMAT(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__)
#define TANDOR_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define TANDOR_PRINTF_FORMAT(fmt, args)
#endif

std::string Format(const char* format, ...) TANDOR_PRINTF_FORMAT(1, 2);

// Replaces the first "%s" of a message template with `argument`, taking every other character
// literally. For templates chosen at run time (", Since %s" messages), where a printf format
// could not be checked.
std::string SubstituteText(std::string_view message_template, std::string_view argument);

}  // namespace tandor
