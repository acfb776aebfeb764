/*
 * On POSIX the arguments are used as given, no console setup is needed, and isatty checks the
 * standard descriptors.
 */
#include "platform/console.h"

#include <unistd.h>

namespace tandor {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void PrepareUtf8Console() {}

bool StdinIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

bool StdoutIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

}  // namespace tandor
