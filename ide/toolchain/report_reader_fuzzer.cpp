// Reports come from programs outside the IDE: any bytes in "tmc.rep" or
// "tmx.rep" must give a record or the runtime's I/O error, never more, and
// the file must be gone afterwards. The project directory lies in a file
// system in memory.
#include <cstdlib>
#include <string_view>

#include "ide/toolchain/report_record.h"
#include "platform/io_error.h"
#include "platform/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesmo;
  static const Path dir = "/home/u/project";
  static const Path compilerReport = dir / kCompilerReportName;
  static const Path executerReport = dir / kExecuterReportName;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool whole = size >= kReportSize;
  // One file system for every input: each input puts its report there.
  static MemoryFileSystem fs;

  fs.addFile(compilerReport, bytes);
  try {
    TReportRecord r = readCompilerReport(dir, fs);
    if (!whole) std::abort();
    // What a record holds survives encoding, each text cut to a slot's limit.
    TReportRecord again = decodeReport(encodeReport(r));
    for (size_t i = 0; i < kReportMessageCount; ++i)
      if (again.Messages[i] != r.Messages[i].substr(0, kReportMessageMaxLength)) std::abort();
    if (again.Status != r.Status || again.SourceIndex != r.SourceIndex || again.LineNumber != r.LineNumber)
      std::abort();
  } catch (const IoError& e) {
    if (whole || e.code() != kReadBeyondEnd) std::abort();
  }
  if (fs.linkStatus(compilerReport).exists()) std::abort();

  fs.addFile(executerReport, bytes);
  TReportRecord r;
  try {
    readExecuterReport(dir, r, fs);
    if (!whole) std::abort();
  } catch (const IoError& e) {
    if (whole || e.code() != kReadBeyondEnd) std::abort();
  }
  if (fs.linkStatus(executerReport).exists()) std::abort();
  return 0;
}
