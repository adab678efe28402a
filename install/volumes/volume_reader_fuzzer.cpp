// Feeds arbitrary bytes to the volume reader as one to four volumes and
// checks that it returns, and that nothing outside the target directory is
// created or changed: beside the target lie a sentinel file and an empty
// directory, and inside it links that point at both.
//
// Input: the first byte chooses the number of volumes (1 + byte % 4); the
// next (count - 1) bytes choose where the rest is cut between them.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "install/volumes/volume_format.h"
#include "install/volumes/volume_reader.h"

namespace fs = std::filesystem;
using namespace tesmo::volumes;

namespace {

std::string scratch;

void removeScratch() {
  std::error_code ec;
  fs::remove_all(scratch, ec);
}

void setUp() {
  std::string templ = (fs::temp_directory_path() / "tesmo-volfuzz-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) std::abort();
  scratch = templ;
  std::atexit(removeScratch);
  std::ofstream(scratch + "/sentinel") << "untouched";
  fs::create_directory(scratch + "/outside");
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void checkNothingEscaped() {
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(scratch)) {
    ++entries;
    const std::string name = e.path().filename().string();
    if (name != "sentinel" && name != "outside" && name != "target") {
      std::fprintf(stderr, "escaped: %s\n", name.c_str());
      std::abort();
    }
  }
  if (entries != 3 || slurp(scratch + "/sentinel") != "untouched" || !fs::is_empty(scratch + "/outside")) {
    std::fprintf(stderr, "something outside the target changed\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (scratch.empty()) setUp();
  if (size == 0) return 0;
  const std::string target = scratch + "/target";
  std::error_code ec;
  fs::remove_all(target, ec);
  fs::create_directory(target);
  fs::create_directory_symlink("../outside", target + "/d");
  fs::create_symlink("../sentinel", target + "/f");

  const size_t count = 1 + data[0] % 4;
  size_t at = 1;
  std::vector<size_t> cuts;
  for (size_t i = 1; i < count && at < size; ++i) cuts.push_back(data[at++]);
  MemoryVolumeStore store;
  for (size_t v = 0; v < count; ++v) {
    const size_t len = v < cuts.size() ? std::min(cuts[v] * 4, size - at) : size - at;
    store.files["src/install" + volumeExtension(int(v + 1))].assign(data + at, data + at + len);
    at += len;
  }

  DeployContext ctx(store);
  ctx.volumeName = installVolumeNames("src");
  ctx.currentVolumeName = "src/install.001";
  auto first = store.open("src/install.001");
  unpackDistribution(first, target, ctx);
  checkNothingEscaped();

  first = store.open("src/install.001");
  walkDistribution(first, ctx, nullptr);
  return 0;
}
