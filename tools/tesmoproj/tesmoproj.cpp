// tesmoproj: writes or shows a Tesmo project file from a script.
//
//   tesmoproj create <file.tpj> <source>...   a project listing these sources
//   tesmoproj show <file.tpj>                 the sources a project lists

#include <cstdio>
#include <exception>
#include <string>

#include "ide/workspace/project_record.h"

using tesmo::ide::TProjectRecord;

// Exits 2 for wrong usage, which keeps it apart from exit 1 for a failed command.
static int usage() {
  std::fprintf(stderr,
               "usage: tesmoproj create <file.tpj> <source>...\n"
               "       tesmoproj show <file.tpj>\n"
               "Source names are file names without \".prg\", at most 8 characters.\n");
  return 2;
}

int main(int argc, char** argv) {
  // Both commands need the file argument. "create f.tpj" with no sources writes a project with
  // zero sources.
  if (argc < 3) return usage();
  const std::string command = argv[1];
  try {
    if (command == "create") {
      TProjectRecord rec;
      int count = argc - 3;
      // The count is checked before any slot is filled, so too many sources leave no file written.
      if (count > tesmo::ide::MaxSources) {
        std::fprintf(stderr, "tesmoproj: at most %d sources\n", tesmo::ide::MaxSources);
        return 1;
      }
      for (int i = 0; i < count; ++i) {
        std::string name = argv[3 + i];
        // The length is counted in bytes of the argument, so "toolongname" fails with nothing
        // written.
        if (name.empty() || name.size() > 8) {
          std::fprintf(stderr, "tesmoproj: source name '%s' must have 1 to 8 characters\n", name.c_str());
          return 1;
        }
        rec.setSlotName(i, name);
      }
      // A new project gets the signature 'T','P' and a fixed window at 100,100, sized 640x440.
      rec.Signature = {'T', 'P'};
      rec.WindowLeft = 100;
      rec.WindowTop = 100;
      rec.WindowWidth = 640;
      rec.WindowHeight = 440;
      rec.SourceCount = count;
      // A failing write or read is thrown and caught below, which reports the file name and exits
      // 1.
      tesmo::ide::writeProjectRecord(argv[2], rec);
      return 0;
    }
    if (command == "show") {
      TProjectRecord rec;
      tesmo::ide::readProjectFile(argv[2], rec);
      std::printf("window %d,%d %dx%d\n", rec.WindowLeft, rec.WindowTop, rec.WindowWidth, rec.WindowHeight);
      // Lists the slots up to usableSourceCount, not SourceCount, each with ".prg" appended and
      // its caret position.
      for (int i = 0; i < rec.usableSourceCount(); ++i)
        std::printf("%s.prg caret %d\n", rec.slotName(i).c_str(), rec.CaretPositions[i]);
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tesmoproj: %s: %s\n", argv[2], e.what());
    return 1;
  }
  // Any command other than "create" or "show" ends here, with exit 2.
  return usage();
}
