// A terminal window program for tests, in place of the desktop's: it takes
// the arguments a terminal is given (-T <title> -e <program> <arguments>...),
// appends the title and the program's argument list to the file named by
// TESMO_FAKE_TERMINAL_LOG when that is set, one line each, and then becomes
// the program, without a window and without a shell.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
  const char* title = "";
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "-T") == 0 && i + 1 < argc) {
      title = argv[++i];
    } else if (std::strcmp(argv[i], "-e") == 0) {
      ++i;
      break;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "fake terminal: no program after -e\n");
    return 127;
  }
  if (const char* log = std::getenv("TESMO_FAKE_TERMINAL_LOG")) {
    std::ofstream out(log, std::ios::app);
    out << "title " << title << "\n" << "run";
    for (int k = i; k < argc; ++k) out << " " << argv[k];
    out << "\n";
  }
  std::vector<char*> args(argv + i, argv + argc);
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  std::perror("fake terminal: execv");
  return 127;
}
