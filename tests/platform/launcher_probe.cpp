// A program for the launcher tests: waits until the file "go" exists in the current folder (at
// most 10 s), then writes its arguments, separated by spaces, into the file "ran" there. The file
// is written under another name and renamed, so that a test that sees "ran" sees all of it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
  for (int i = 0; i < 1000 && !std::filesystem::exists("go"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    std::ofstream ran("ran.part");
    for (int i = 1; i < argc; ++i) {
      ran << (i > 1 ? " " : "") << argv[i];
    }
    ran << "\n";
  }
  std::filesystem::rename("ran.part", "ran");
  return 0;
}
