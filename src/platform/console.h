// The console a command-line program runs in: its arguments as UTF-8, whether its streams are
// terminals, and UTF-8 output. Windows takes the arguments from GetCommandLineW (argv is in the
// ANSI code page there) and switches the console to UTF-8; POSIX uses argv and isatty.
#pragma once

#include <string>
#include <vector>

namespace tandor {

// The program's arguments, argv[0] included, as UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Makes UTF-8 text written to stdout and stderr show correctly.
void PrepareUtf8Console();

bool StdinIsTerminal();
bool StdoutIsTerminal();

}  // namespace tandor
