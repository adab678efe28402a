// End-to-end runs of the tesmovol program: pack, verify, list, unpack.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "install/volumes/volume_test_support.h"

// The environment passed on to the spawned program.
extern char** environ;

namespace {

using namespace tesmo::volumes::testing;

// `status` stays -1 when the program could not be started or did not exit normally.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs tesmovol with `args` as its argument list (no shell).
ToolRun tesmovol(const ScratchDir& scratch, std::vector<std::string> args) {
  // The program is run by path with posix_spawn (no PATH search), and argv[0] is that path.
  args.insert(args.begin(), TESMOVOL_PROGRAM);
  std::vector<char*> argv;
  // `args` is a copy owned here, so the char pointers stay valid until the spawn is done.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string outPath = scratch / "stdout", errPath = scratch / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both streams are truncated, so each run's captured output holds only that run's text.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  ToolRun run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal gives -1, which no exit-status check expects.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

TEST(Tesmovol, PacksVerifiesListsAndUnpacksATree) {
  ScratchDir scratch;
  const std::string tree = scratch / "tree";
  makeDir(tree);
  makeDir(tree + "/bin");
  writeFile(tree + "/readme.doc", patternContent(1500, 1));
  writeFile(tree + "/bin/tmc", patternContent(3000, 2));
  writeFile(tree + "/bin/tmx", patternContent(2500, 3));
  makeDir(scratch / "release");

  // Three files of 1500 + 3000 + 2500 bytes with a 2 KB limit must spread over at least three
  // volumes, install.001 to install.003.
  ToolRun pack = tesmovol(scratch, {"pack", "--limit", "2", tree, scratch / "release/install"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  EXPECT_NE(pack.out.find("release/install.001\n"), std::string::npos) << pack.out;
  EXPECT_NE(pack.out.find("release/install.003\n"), std::string::npos) << pack.out;

  ToolRun verify = tesmovol(scratch, {"verify", scratch / "release/install.001"});
  EXPECT_EQ(verify.status, 0) << verify.err;
  // 7000 = 1500 + 3000 + 2500; the one directory is bin, so the tree's root is not counted.
  EXPECT_NE(verify.out.find("complete: 3 files (7000 bytes), 1 directories"), std::string::npos) << verify.out;

  ToolRun list = tesmovol(scratch, {"list", scratch / "release/install.001"});
  EXPECT_EQ(list.status, 0) << list.err;
  // The size right-aligned in 12 columns ends just before the two spaces and the path.
  EXPECT_NE(list.out.find("3000  bin/tmc\n"), std::string::npos) << list.out;

  ToolRun unpack = tesmovol(scratch, {"unpack", scratch / "release/install.001", scratch / "installed"});
  // The target must already exist; unpack does not create it.
  EXPECT_NE(unpack.status, 0) << "target directory does not exist yet";
  makeDir(scratch / "installed");
  unpack = tesmovol(scratch, {"unpack", scratch / "release/install.001", scratch / "installed"});
  EXPECT_EQ(unpack.status, 0) << unpack.err;
  // The unpacked tree must match the packed one byte for byte.
  EXPECT_EQ(readTree(scratch / "installed"), readTree(tree));
}

TEST(Tesmovol, DamagedOrMissingVolumesFail) {
  ScratchDir scratch;
  const std::string tree = scratch / "tree";
  makeDir(tree);
  writeFile(tree + "/a", patternContent(3000, 1));
  writeFile(tree + "/b", patternContent(3000, 2));
  // Two 3000-byte files with a 1 KB limit give several volumes, so volume 2 exists to damage.
  ASSERT_EQ(tesmovol(scratch, {"pack", "--limit", "1", tree, scratch / "install"}).status, 0);

  // Cutting volume 2 to 100 bytes must be reported as damage of that volume, by number and path.
  std::filesystem::resize_file(scratch / "install.002", 100);
  ToolRun verify = tesmovol(scratch, {"verify", scratch / "install.001"});
  EXPECT_EQ(verify.status, 1);
  EXPECT_NE(verify.err.find("Volume 2 (" + (scratch / "install.002") + ") is damaged"), std::string::npos)
      << verify.err;

  // With volume 2 gone, unpack must fail on the missing volume rather than write a partial tree.
  std::filesystem::remove(scratch / "install.002");
  makeDir(scratch / "target");
  ToolRun unpack = tesmovol(scratch, {"unpack", scratch / "install.001", scratch / "target"});
  EXPECT_EQ(unpack.status, 1);
  EXPECT_NE(unpack.err.find("is missing"), std::string::npos) << unpack.err;
}

// verify passes only what the installer takes: it opens install.001,
// install.002, ... and needs volumes 2 and 3.
TEST(Tesmovol, VerifyChecksWhatTheInstallerNeeds) {
  ScratchDir scratch;
  const std::string tree = scratch / "tree";
  makeDir(tree);
  // Three 2000-byte files, so a 1 KB limit gives at least three volumes and 100 KB gives one.
  for (int i = 0; i < 3; ++i) writeFile(tree + "/f" + std::to_string(i), patternContent(2000, unsigned(i)));
  struct Case {
    std::string limit, first, expected;
  } cases[] = {
      {"1", "a/install", ""},
      {"100", "b/install", "it needs install.002 and install.003, and the set has 1 volume;"},
      {"3", "c/install", "it needs install.002 and install.003, and the set has 2 volumes;"},
      {"1", "d/package", "it opens install.001, install.002, ..., not package.001"},
  };
  for (const auto& c : cases) {
    // Each case packs into its own directory, named by the first letter of its path, so the sets
    // never mix.
    makeDir(scratch / c.first.substr(0, 1));
    ASSERT_EQ(tesmovol(scratch, {"pack", "--limit", c.limit, tree, scratch / c.first}).status, 0) << c.first;
    const ToolRun verify = tesmovol(scratch, {"verify", scratch / (c.first + ".001")});
    // An empty `expected` means success; find("") returns 0, so the message check below always
    // passes for it.
    EXPECT_EQ(verify.status, c.expected.empty() ? 0 : 1) << c.first << ": " << verify.err;
    EXPECT_NE(verify.err.find(c.expected), std::string::npos) << c.first << ": " << verify.err;
  }
}

// A set read in the wrong order, or with a volume left over from an earlier
// packing, is refused by verify and unpack, and unpack writes nothing.
TEST(Tesmovol, ReorderedOrLeftOverVolumesAreRefused) {
  ScratchDir scratch;
  const std::string tree = scratch / "tree";
  makeDir(tree);
  for (int i = 0; i < 4; ++i) writeFile(tree + "/f" + std::to_string(i), patternContent(2000, unsigned(i)));
  // Four 2000-byte files at a 1 KB limit give five volumes.
  ASSERT_EQ(tesmovol(scratch, {"pack", "--limit", "1", tree, scratch / "install"}).status, 0);
  ASSERT_TRUE(std::filesystem::exists(scratch / "install.005"));

  // The last volume (only the closing markers) swapped with volume 2.
  std::filesystem::rename(scratch / "install.002", scratch / "v2");
  // The swap goes through the temporary name v2 so that no rename replaces a volume still needed.
  std::filesystem::rename(scratch / "install.005", scratch / "install.002");
  std::filesystem::rename(scratch / "v2", scratch / "install.005");
  ToolRun verify = tesmovol(scratch, {"verify", scratch / "install.001"});
  EXPECT_EQ(verify.status, 1);
  // Reading follows the order found, so a misplaced volume shows up as one that is never read.
  EXPECT_NE(verify.err.find("Volume 3 (" + (scratch / "install.003") + ") is part of the set but is never read"),
            std::string::npos)
      << verify.err;
  makeDir(scratch / "target");
  ToolRun unpack = tesmovol(scratch, {"unpack", scratch / "install.001", scratch / "target"});
  EXPECT_EQ(unpack.status, 1);
  EXPECT_NE(unpack.err.find("nothing was unpacked"), std::string::npos) << unpack.err;
  // The refused unpack must leave the target empty.
  EXPECT_TRUE(readTree(scratch / "target").empty());

  // Packing a smaller tree over the same names leaves volumes 4 and 5 of
  // the earlier set behind: the packing says so, and the set is refused.
  std::filesystem::remove(tree + "/f3");
  std::filesystem::remove(tree + "/f2");
  // Two files fewer give three volumes; volumes 4 and 5 of the earlier packing remain.
  const ToolRun pack = tesmovol(scratch, {"pack", "--limit", "1", tree, scratch / "install"});
  EXPECT_EQ(pack.status, 1);
  // Only the volume right after the last one written is checked, so just install.004 is named.
  EXPECT_NE(pack.err.find((scratch / "install.004") + " is left from an earlier packing"), std::string::npos) << pack.err;
  verify = tesmovol(scratch, {"verify", scratch / "install.001"});
  EXPECT_EQ(verify.status, 1);
  // verify refuses the mixed set too, pointing at volume 4.
  EXPECT_NE(verify.err.find("Volume 4"), std::string::npos) << verify.err;
  std::filesystem::remove(scratch / "install.004");
  std::filesystem::remove(scratch / "install.005");
  // With the left-over volumes removed, the three-volume set named install passes every check.
  verify = tesmovol(scratch, {"verify", scratch / "install.001"});
  EXPECT_EQ(verify.status, 0) << verify.err;
}

TEST(Tesmovol, UsageErrorsExitWithTwo) {
  ScratchDir scratch;
  // Covers no command, an unknown command, a missing operand, a malformed limit and list with no
  // operand.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"frobnicate"}, {"pack", scratch.path()}, {"pack", "--limit", "5k", scratch.path(), scratch / "v"},
           {"list"}}) {
    ToolRun run = tesmovol(scratch, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage: tesmovol"), std::string::npos);
  }
  // The bad limit is rejected before packing starts, so no volume is created.
  EXPECT_FALSE(std::filesystem::exists(scratch / "v.001"));
}

}  // namespace
