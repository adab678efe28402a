// Reports come from programs outside the IDE: any bytes in "tmc.rep" or
// "tmx.rep" must give a record or the runtime's I/O error, never more, and
// the file must be gone afterwards.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ide/toolchain/report_record.h"
#include "platform/io_error.h"

namespace fs = std::filesystem;

namespace {

// The directory lives only while one input runs, so that nothing is left
// behind however the fuzzer ends.
struct ScratchDirectory {
  fs::path path = fs::temp_directory_path() / ("tesmo-report-fuzz-" + std::to_string(::getpid()));
  ScratchDirectory() { fs::create_directories(path); }
  ~ScratchDirectory() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void put(const fs::path& p, const uint8_t* data, size_t size) {
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesmo;
  const ScratchDirectory scratch;
  const fs::path& dir = scratch.path;
  const bool whole = size >= kReportSize;

  put(dir / kCompilerReportName, data, size);
  try {
    TReportRecord r = readCompilerReport(dir.string());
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
  if (fs::exists(dir / kCompilerReportName)) std::abort();

  put(dir / kExecuterReportName, data, size);
  TReportRecord r;
  try {
    readExecuterReport(dir.string(), r);
    if (!whole) std::abort();
  } catch (const IoError& e) {
    if (whole || e.code() != kReadBeyondEnd) std::abort();
  }
  if (fs::exists(dir / kExecuterReportName)) std::abort();
  return 0;
}
