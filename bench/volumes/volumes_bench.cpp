// Packs and unpacks generated trees with the volume writer and reader, and
// creates and extracts the same trees with GNU tar, rounds of both sides
// alternating; prints the median times and the ratio of each side to tar.
// The trees:
//  - mixed: about 2,000 files and 300 MB, sizes from 0 bytes to 20 MB, a
//    few levels deep; also unpacked from diskette-sized volumes (1,440 KB)
//    against one volume that holds everything;
//  - tiny: 2,000 and 20,000 files of up to 100 bytes.
// Every unpacked tree is compared with its source, content and all.
// Everything lives in a scratch directory under the system's temporary
// directory and is removed afterwards.
//
// usage: volumes_bench [rounds=5] [--smoke]   (--smoke: small trees, one round)

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/support/measure.h"
#include "install/volumes/volume_reader.h"
#include "install/volumes/volume_writer.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace tesmo::volumes;
using tesmo::bench::median;
using tesmo::bench::printRatio;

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

// The directories of a generated tree: the root, 6 below it, 4 below each
// of those and 2 below each of these.
std::vector<std::string> makeDirectories(const std::string& root) {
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
  return dirs;
}

// `files` files: most are small (up to 64 KB), one in fifty is large (1 to
// 10 MB, the first 20 MB), one in forty is empty; sizes divided by `scale`.
TreeStats generateMixedTree(const std::string& root, int files, size_t scale) {
  std::mt19937 rng(20240601);
  const std::vector<std::string> dirs = makeDirectories(root);
  std::vector<char> data((20 << 20) / scale);
  for (auto& ch : data) ch = char(rng());
  for (int i = 0; i < files; ++i) {
    size_t size;
    if (i == 0)
      size = 20 << 20;
    else if (i % 50 == 0)
      size = std::uniform_int_distribution<size_t>(1 << 20, 10 << 20)(rng);
    else if (i % 40 == 1)
      size = 0;
    else
      size = std::uniform_int_distribution<size_t>(1, 64 << 10)(rng);
    size /= scale;
    const std::string& dir = dirs[rng() % dirs.size()];
    std::ofstream out(dir + "/file" + std::to_string(i) + ".dat", std::ios::binary);
    const size_t offset = rng() % (data.size() - size + 1);
    out.write(data.data() + offset, std::streamsize(size));
  }
  return statsOf(root);
}

// `files` files of 1 to 100 bytes.
TreeStats generateTinyTree(const std::string& root, int files) {
  std::mt19937 rng(7);
  const std::vector<std::string> dirs = makeDirectories(root);
  for (int i = 0; i < files; ++i) {
    std::string content(std::uniform_int_distribution<size_t>(1, 100)(rng), ' ');
    for (char& c : content) c = char('a' + rng() % 26);
    std::ofstream(dirs[rng() % dirs.size()] + "/t" + std::to_string(i), std::ios::binary) << content;
  }
  return statsOf(root);
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// True when `b` holds exactly the directories and files of `a`, with the
// same contents.
bool sameTree(const std::string& a, const std::string& b) {
  auto entries = [](const std::string& root) {
    std::map<std::string, bool> m;  // relative path -> is a directory
    for (const auto& e : fs::recursive_directory_iterator(root))
      m[fs::relative(e.path(), root).string()] = e.is_directory();
    return m;
  };
  const auto ea = entries(a);
  if (ea != entries(b)) return false;
  for (const auto& [rel, dir] : ea)
    if (!dir && slurp(fs::path(a) / rel) != slurp(fs::path(b) / rel)) return false;
  return true;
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

double seconds(const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void freshDir(const std::string& path) {
  fs::remove_all(path);
  fs::create_directory(path);
}

size_t pack(const std::string& src, const std::string& volumes, const std::string& limit) {
  freshDir(volumes);
  FileVolumeStore store;
  PackContext ctx(store);
  ctx.sizeLimitText = limit;
  packDistribution(src, volumes + "/install", ctx);
  return ctx.volumeNames.size();
}

bool unpack(const std::string& volumes, const std::string& out) {
  FileVolumeStore store;
  DeployContext ctx(store);
  ctx.volumeName = installVolumeNames(volumes);
  auto first = store.open(volumes + "/install.001");
  return unpackDistribution(first, out, ctx).complete;
}

// One side of a comparison: the work to time and what to do before it.
struct Step {
  std::function<void()> prepare, body;
  std::vector<double> times;
};

// Runs `rounds` rounds of every step in turn, so that a change in the
// machine's load falls on all of them alike.
void alternate(int rounds, std::vector<Step*> steps) {
  for (int r = 0; r < rounds; ++r)
    for (Step* s : steps) {
      s->prepare();
      s->times.push_back(seconds(s->body));
    }
}

// Packs and unpacks the tree at `src` against tar; returns false when a
// tree did not come back whole.
bool compareWithTar(const std::string& title, const std::string& src, const std::string& scratch, int rounds,
                    const std::string& limit) {
  const std::string volumes = scratch + "/volumes", out = scratch + "/out";
  const std::string tarFile = scratch + "/tree.tar", tarOut = scratch + "/tarout";
  size_t volumeCount = 0;
  bool complete = true;
  Step packStep{[] {}, [&] { volumeCount = pack(src, volumes, limit); }, {}};
  Step tarCreate{[&] { fs::remove(tarFile); }, [&] { run({"tar", "-cf", tarFile, "-C", src, "."}); }, {}};
  Step unpackStep{[&] { freshDir(out); }, [&] { complete = unpack(volumes, out) && complete; }, {}};
  Step tarExtract{[&] { freshDir(tarOut); }, [&] { run({"tar", "-xf", tarFile, "-C", tarOut}); }, {}};
  // Packing first, so that there are volumes and an archive to unpack.
  alternate(rounds, {&packStep, &tarCreate});
  alternate(rounds, {&unpackStep, &tarExtract});
  const bool same = complete && sameTree(src, out);
  const TreeStats t = statsOf(src);
  std::printf("%s: %zu files, %.1f MB, volume limit %s KB (%zu volumes); %s\n", title.c_str(), t.files,
              t.bytes / 1e6, limit.c_str(), volumeCount, same ? "unpacked tree identical" : "UNPACKED TREE DIFFERS");
  printRatio("pack vs tar -cf", median(packStep.times) * 1e3, median(tarCreate.times) * 1e3, "ms");
  printRatio("unpack vs tar -xf", median(unpackStep.times) * 1e3, median(tarExtract.times) * 1e3, "ms");
  return same;
}

// Unpacking from diskette-sized volumes against one volume.
bool compareVolumeSizes(const std::string& src, const std::string& scratch, int rounds) {
  const std::string small = scratch + "/small", one = scratch + "/one";
  const std::string outSmall = scratch + "/out-small", outOne = scratch + "/out-one";
  const size_t smallCount = pack(src, small, "1440");
  pack(src, one, "2000000");
  bool complete = true;
  Step fromSmall{[&] { freshDir(outSmall); }, [&] { complete = unpack(small, outSmall) && complete; }, {}};
  Step fromOne{[&] { freshDir(outOne); }, [&] { complete = unpack(one, outOne) && complete; }, {}};
  alternate(rounds, {&fromSmall, &fromOne});
  const bool same = complete && sameTree(src, outSmall) && sameTree(src, outOne);
  std::printf("mixed tree from %zu volumes of 1,440 KB against one volume; %s\n", smallCount,
              same ? "unpacked trees identical" : "UNPACKED TREE DIFFERS");
  printRatio("unpack 1,440 KB volumes vs one volume", median(fromSmall.times) * 1e3, median(fromOne.times) * 1e3,
             "ms");
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = tesmo::bench::smokeMode(argc, argv);
  const int rounds = smoke ? 1 : (argc > 1 && argv[1][0] != '-' ? std::max(1, std::atoi(argv[1])) : 5);
  std::string scratch = (fs::temp_directory_path() / "tesmo-volbench-XXXXXX").string();
  if (::mkdtemp(scratch.data()) == nullptr) return 1;
  std::printf("median of %d rounds, warm caches, rounds of both sides alternating\n", rounds);
  bool ok = true;
  {
    const std::string src = scratch + "/mixed";
    fs::create_directory(src);
    generateMixedTree(src, smoke ? 200 : 2000, smoke ? 100 : 1);
    ok = compareWithTar("mixed tree", src, scratch, rounds, "500") && ok;
    ok = compareVolumeSizes(src, scratch, rounds) && ok;
    fs::remove_all(src);
  }
  for (int files : {2000, 20000}) {
    if (smoke && files > 2000) break;
    const std::string src = scratch + "/tiny";
    fs::create_directory(src);
    generateTinyTree(src, smoke ? 300 : files);
    ok = compareWithTar("tiny files", src, scratch, rounds, "500") && ok;
    fs::remove_all(src);
  }
  fs::remove_all(scratch);
  return ok ? 0 : 1;
}
