// Feeds arbitrary bytes to the volume reader as one to four volumes and
// checks that it returns, and that nothing outside the target directory is
// created or changed: beside the target lie a sentinel file and an empty
// directory, and inside it links that point at both. The tree is unpacked
// into a file system in memory, put back as it was after each input.
//
// Input: the first byte chooses the number of volumes (1 + byte % 4); the
// next (count - 1) bytes choose where the rest is cut between them.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "install/volumes/volume_format.h"
#include "install/volumes/volume_reader.h"
#include "platform/memory_file_system.h"

using namespace tesmo::volumes;
using tesmo::MemoryFileSystem;

namespace {

const char* const kTarget = "/scratch/target";

// Every path outside the target, in order.
std::vector<std::string> outsideTarget(const MemoryFileSystem& fs) {
  std::vector<std::string> out;
  const std::string inside = std::string(kTarget) + "/";
  for (std::string& p : fs.paths())
    if (p.rfind(inside, 0) != 0) out.push_back(std::move(p));
  return out;
}

// The scratch tree before any input: copied over the file system for each
// input, never changed.
const MemoryFileSystem& pristine() {
  static const MemoryFileSystem fs = [] {
    MemoryFileSystem made;
    made.addFile("/scratch/sentinel", "untouched");
    made.addDirectory("/scratch/outside");
    made.addDirectory(kTarget);
    made.addLink("/scratch/target/d", "../outside");
    made.addLink("/scratch/target/f", "../sentinel");
    return made;
  }();
  return fs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::vector<std::string> before = outsideTarget(pristine());
  // One file system for every input, made equal to the pristine one again
  // after each: the assignment keeps the room of the nodes already there,
  // and what the input made is freed by the input (libFuzzer takes more
  // allocations than releases in a run for a leak, and runs the input again
  // to look for it).
  static MemoryFileSystem fs = pristine();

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

  DeployContext ctx(store, fs);
  ctx.volumeName = installVolumeNames("src");
  ctx.currentVolumeName = "src/install.001";
  auto first = store.open("src/install.001");
  unpackDistribution(first, kTarget, ctx);
  if (outsideTarget(fs) != before || fs.contents("/scratch/sentinel") != "untouched") {
    std::fprintf(stderr, "something outside the target changed\n");
    std::abort();
  }

  first = store.open("src/install.001");
  walkDistribution(first, ctx, nullptr);
  fs = pristine();
  return 0;
}
