/*
 * Expands printf formats by measuring the result with vsnprintf and then formatting into a string
 * of exactly that length; SubstituteText inserts one argument without interpreting any directive.
 */
#include "platform/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace tandor {

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  // Measuring consumes a va_list, so it uses a copy and keeps args for the real formatting.
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, format, args);
  }
  va_end(args);
  return text;
}

std::string SubstituteText(std::string_view message_template, std::string_view argument) {
  const size_t marker = message_template.find("%s");
  if (marker == std::string_view::npos) return std::string(message_template);
  std::string text(message_template.substr(0, marker));
  text += argument;
  text += message_template.substr(marker + 2);
  return text;
}

}  // namespace tandor
