// Packs and unpacks a generated tree of about 2,000 files and 300 MB
// (sizes from 0 bytes to 20 MB, a few levels deep) with the volume writer
// and reader, and creates and extracts the same tree with GNU tar, then
// prints the times and the ratios. The tree lives in a scratch directory
// under the system's temporary directory and is removed afterwards.
//
// usage: volumes_bench [repetitions=3] [limit-KB=500]
// Each figure is the best of the repetitions, with warm caches for both.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "install/volumes/volume_reader.h"
#include "install/volumes/volume_writer.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace tesmo::volumes;

namespace {

struct TreeStats {
  size_t files = 0;
  uintmax_t bytes = 0;
};

TreeStats statsOf(const std::string& root) {
  TreeStats s;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) {
      ++s.files;
      s.bytes += e.file_size();
    }
  return s;
}

// 2,000 files in 3 levels of directories, about 300 MB: most are small (up
// to 64 KB), one in fifty is large (1 to 10 MB, the first 20 MB), one in
// forty is empty.
TreeStats generateTree(const std::string& root) {
  std::mt19937 rng(20240601);
  std::vector<std::string> dirs{root};
  for (int a = 0; a < 6; ++a) {
    dirs.push_back(root + "/dir" + std::to_string(a));
    fs::create_directory(dirs.back());
    for (int b = 0; b < 4; ++b) {
      dirs.push_back(root + "/dir" + std::to_string(a) + "/sub" + std::to_string(b));
      fs::create_directory(dirs.back());
      for (int c = 0; c < 2; ++c) {
        dirs.push_back(dirs.back() + "/leaf" + std::to_string(c));
        fs::create_directory(dirs.back());
      }
    }
  }
  std::vector<char> data(20 << 20);
  for (auto& ch : data) ch = char(rng());
  for (int i = 0; i < 2000; ++i) {
    size_t size;
    if (i == 0)
      size = 20 << 20;
    else if (i % 50 == 0)
      size = std::uniform_int_distribution<size_t>(1 << 20, 10 << 20)(rng);
    else if (i % 40 == 1)
      size = 0;
    else
      size = std::uniform_int_distribution<size_t>(1, 64 << 10)(rng);
    const std::string& dir = dirs[rng() % dirs.size()];
    std::ofstream out(dir + "/file" + std::to_string(i) + ".dat", std::ios::binary);
    const size_t offset = rng() % (data.size() - size + 1);
    out.write(data.data() + offset, std::streamsize(size));
  }
  return statsOf(root);
}

void run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int status = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) < 0 ||
      !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
}

// Best time in seconds of `reps` runs of `body`, each after `prepare`.
double best(int reps, const std::function<void()>& prepare, const std::function<void()>& body) {
  double bestTime = 1e30;
  for (int i = 0; i < reps; ++i) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    body();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bestTime = std::min(bestTime, t);
  }
  return bestTime;
}

void freshDir(const std::string& path) {
  fs::remove_all(path);
  fs::create_directory(path);
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::atoi(argv[1]) : 3;
  const std::string limit = argc > 2 ? argv[2] : "500";
  std::string scratch = (fs::temp_directory_path() / "tesmo-volbench-XXXXXX").string();
  if (::mkdtemp(scratch.data()) == nullptr) return 1;
  const std::string src = scratch + "/src", volumes = scratch + "/volumes", out = scratch + "/out";
  const std::string tarFile = scratch + "/tree.tar", tarOut = scratch + "/tarout";
  fs::create_directory(src);
  const TreeStats tree = generateTree(src);
  std::printf("tree: %zu files, %.1f MB; volume limit %s KB; best of %d\n", tree.files, tree.bytes / 1e6,
              limit.c_str(), reps);

  size_t volumeCount = 0;
  const double pack = best(reps, [&] { freshDir(volumes); }, [&] {
    FileVolumeStore store;
    PackContext ctx(store);
    ctx.sizeLimitText = limit;
    packDistribution(src, volumes + "/install", ctx);
    volumeCount = ctx.volumeNames.size();
  });
  const double tarCreate = best(reps, [&] { fs::remove(tarFile); }, [&] {
    run({"tar", "-cf", tarFile, "-C", src, "."});
  });
  bool complete = true;
  const double unpack = best(reps, [&] { freshDir(out); }, [&] {
    FileVolumeStore store;
    DeployContext ctx(store);
    ctx.volumeName = installVolumeNames(volumes);
    auto first = store.open(volumes + "/install.001");
    complete = unpackDistribution(first, out, ctx).complete && complete;
  });
  const double tarExtract = best(reps, [&] { freshDir(tarOut); }, [&] { run({"tar", "-xf", tarFile, "-C", tarOut}); });

  const TreeStats back = statsOf(out);
  const bool same = complete && back.files == tree.files && back.bytes == tree.bytes;
  const double mb = tree.bytes / 1e6;
  std::printf("%-22s %8s %10s\n", "", "seconds", "MB/s");
  std::printf("%-22s %8.3f %10.0f  (%zu volumes)\n", "pack (volumes)", pack, mb / pack, volumeCount);
  std::printf("%-22s %8.3f %10.0f\n", "tar -cf", tarCreate, mb / tarCreate);
  std::printf("%-22s %8.3f %10.0f  (%s)\n", "unpack (volumes)", unpack, mb / unpack,
              same ? "tree restored" : "TREE DIFFERS");
  std::printf("%-22s %8.3f %10.0f\n", "tar -xf", tarExtract, mb / tarExtract);
  std::printf("ratio pack/tar-create   %.2f\n", pack / tarCreate);
  std::printf("ratio unpack/tar-extract %.2f\n", unpack / tarExtract);
  fs::remove_all(scratch);
  return same ? 0 : 1;
}
