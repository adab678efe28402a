/*
 * Tests of RegistryStore and TRegistry, which keep registry keys and string values in a REGEDIT4
 * text file. The fixture cases use a real file in a fresh temporary directory, and the
 * save-failure case uses a MemoryFileSystem so that one chosen step of writing fails. Together
 * they pin down the exact file text, byte-exact round trips, which damaged lines and sections are
 * dropped, and that a refused or failed change leaves both file and store as they were. They also
 * cover how two stores share one file, how TRegistry resolves keys against its root, and how the
 * default path follows the environment.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "platform/memory_file_system.h"

namespace fs = std::filesystem;

namespace tesmo {
namespace {

using R = RootKey;

// Each test gets its own directory, removed afterwards, so no test sees another's file.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the buffer must be writable; a null result
    // means no directory was made.
    std::string templ = (fs::temp_directory_path() / "tesmo-reg-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    // The "sub" directory is never created here, so the first save has to create it, as the first
    // test's expected file text shows.
    path_ = dir_ + "/sub/registry.reg";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string fileText() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Creates "sub" first, since SetUp leaves it absent; binary mode keeps the text byte for byte.
  void writeFile(const std::string& text) {
    fs::create_directories(fs::path(path_).parent_path());
    std::ofstream(path_, std::ios::binary) << text;
  }

  std::string dir_;
  std::string path_;
};

// Sections come out grouped by root, HKEY_LOCAL_MACHINE before HKEY_CLASSES_ROOT, although
// HKEY_CLASSES_ROOT was written first; every parent key has its own section, each preceded by a
// blank line.
TEST_F(RegistryTest, FileTextIsRegedit4WithEscapesAndFirstWrittenCase) {
  RegistryStore store(path_);
  // Creating a deep key also creates each missing parent, hence the sections for tesmoprg, shell
  // and open.
  ASSERT_TRUE(store.createKey(R::HKEY_CLASSES_ROOT, "tesmoprg\\shell\\open\\command"));
  store.writeString(R::HKEY_CLASSES_ROOT, "tesmoprg\\shell\\open\\command", "", "c:\\tesmo\\tesmoide.exe \"%1\"");
  ASSERT_TRUE(store.createKey(R::HKEY_LOCAL_MACHINE, "SOFTWARE\\Tesmo"));
  // Key and value names match without regard to case: this finds SOFTWARE\Tesmo, and the next
  // write replaces the value while the name keeps the spelling "Displayname" it was first written
  // with.
  store.writeString(R::HKEY_LOCAL_MACHINE, "software\\TESMO", "Displayname", "Tesmo 1.0");
  store.writeString(R::HKEY_LOCAL_MACHINE, "SOFTWARE\\Tesmo", "DISPLAYNAME", "Tesmo 1.1");

  // The empty value name is written as @, and backslashes and double quotes inside a value are
  // escaped with a backslash.
  EXPECT_EQ(fileText(),
            "REGEDIT4\n"
            "\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"
            "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tesmo]\n"
            "\"Displayname\"=\"Tesmo 1.1\"\n"
            "\n[HKEY_CLASSES_ROOT\\tesmoprg]\n"
            "\n[HKEY_CLASSES_ROOT\\tesmoprg\\shell]\n"
            "\n[HKEY_CLASSES_ROOT\\tesmoprg\\shell\\open]\n"
            "\n[HKEY_CLASSES_ROOT\\tesmoprg\\shell\\open\\command]\n"
            "@=\"c:\\\\tesmo\\\\tesmoide.exe \\\"%1\\\"\"\n");
}

// Every value, and every value used as part of a name, must read back byte for byte in a second
// store built from the file, including an embedded NUL, CR LF, high bytes and a literal
// backslash-x.
TEST_F(RegistryTest, AnyValueSurvivesTheRoundTrip) {
  const std::string values[] = {
      "",
      "plain",
      "back\\slash\\\\double",
      "\"quoted\"",
      "ends in backslash\\",
      "line\r\nbreak\n[HKEY_CURRENT_USER\\Injected]",
      std::string("nul\0inside", 10),
      "\x7f\x01 and bytes \xe8\xff",
      "\\x41 looks like an escape",
  };
  {
    // This store ends with its block before the second store loads, so the second sees only what
    // reached the file.
    RegistryStore store(path_);
    ASSERT_TRUE(store.createKey(R::HKEY_CURRENT_USER, "k"));
    for (size_t i = 0; i < std::size(values); ++i) {
      store.writeString(R::HKEY_CURRENT_USER, "k", "v" + std::to_string(i), values[i]);
      // The empty value gives the name "#name", so names get the same awkward bytes as values.
      store.writeString(R::HKEY_CURRENT_USER, "k", values[i] + "#name", "x");
    }
  }
  RegistryStore again(path_);
  for (size_t i = 0; i < std::size(values); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(again.readString(R::HKEY_CURRENT_USER, "k", "v" + std::to_string(i)), values[i]);
    EXPECT_EQ(again.readString(R::HKEY_CURRENT_USER, "k", values[i] + "#name"), "x");
  }
  // The value holding a line break followed by a section-like line must not turn into a key of its
  // own.
  EXPECT_FALSE(again.keyExists(R::HKEY_CURRENT_USER, "Injected"));
}

// Each case puts one line between a section header and a good line; a bad line is dropped alone,
// and "after" must still be read.
TEST_F(RegistryTest, DamagedLinesAreSkipped) {
  struct Case {
    const char* line;
    bool kept;  // whether the value "v" of HKEY_CURRENT_USER\k is then "ok"
  };
  // The spaces around = are what makes the second case fail, since names ignore case. An unknown
  // escape, an incomplete \x escape, an unquoted value and a quoted empty name (the default name
  // is @) are all rejected, while a trailing CR is accepted.
  const Case cases[] = {
      {"\"v\"=\"ok\"", true},
      {"\"V\" = \"ok\"", false},
      {"\"v\"=\"ok", false},
      {"\"v\"=\"ok\" trailing", false},
      {"\"v\"=\"o\\k\"", false},
      {"\"v\"=\"o\\x4\"", false},
      {"\"v\"=ok", false},
      {"\"v\"", false},
      {"\"\"=\"ok\"", false},
      {"v=\"ok\"", false},
      {"\"v\"=\"ok\"\r", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // No blank lines around the header: the reader does not need them.
    writeFile(std::string("REGEDIT4\n[HKEY_CURRENT_USER\\k]\n") + c.line + "\n\"after\"=\"1\"\n");
    RegistryStore store(path_);
    EXPECT_EQ(store.readString(R::HKEY_CURRENT_USER, "k", "v").has_value(), c.kept);
    EXPECT_EQ(store.readString(R::HKEY_CURRENT_USER, "k", "after"), "1");
  }
}

// Values before any section, under an unknown root, under a path with an empty part or under an
// unclosed bracket are all lost. A lower-case root name and a trailing backslash are accepted, and
// a bare root section holds the root's own values.
TEST_F(RegistryTest, DamagedSectionsDropTheirValues) {
  writeFile(
      "garbage line\n"
      "\"early\"=\"x\"\n"
      "[HKEY_NOWHERE\\k]\n\"a\"=\"1\"\n"
      "[HKEY_CURRENT_USER\\k\\\\double]\n\"b\"=\"2\"\n"
      "[HKEY_CURRENT_USER\\k\n\"c\"=\"3\"\n"
      "[hkey_current_user\\Good]\n@=\"d\"\n"
      "[HKEY_CURRENT_USER\\good\\]\n\"e\"=\"5\"\n"
      "[HKEY_CURRENT_USER]\n\"top\"=\"t\"\n");
  RegistryStore store(path_);
  // Neither the double-backslash section nor the unclosed one may create k.
  EXPECT_FALSE(store.keyExists(R::HKEY_CURRENT_USER, "k"));
  EXPECT_EQ(store.readString(R::HKEY_CURRENT_USER, "GOOD", ""), "d");
  EXPECT_EQ(store.readString(R::HKEY_CURRENT_USER, "good", "E"), "5");
  EXPECT_EQ(store.readString(R::HKEY_CURRENT_USER, "", "top"), "t");
  // "good\" joins the key first seen as "Good", and that spelling is kept; nothing from
  // HKEY_NOWHERE lands under another root.
  EXPECT_EQ(store.subKeys(R::HKEY_CURRENT_USER, ""), std::vector<std::string>{"Good"});
  EXPECT_TRUE(store.subKeys(R::HKEY_LOCAL_MACHINE, "").empty());
}

// A regular file named "blocker" stands where the file's directory must go, so no save can
// succeed.
TEST_F(RegistryTest, FailedSaveRaisesAndLeavesStoreAsTheFile) {
  path_ = dir_ + "/blocker/registry.reg";
  std::ofstream(dir_ + "/blocker") << "a file where the directory should be";
  RegistryStore store(path_);
  // A change that cannot be saved is not kept in memory either.
  EXPECT_FALSE(store.createKey(R::HKEY_CURRENT_USER, "k"));
  EXPECT_FALSE(store.keyExists(R::HKEY_CURRENT_USER, "k"));

  TRegistry reg(store);
  EXPECT_FALSE(reg.OpenKey("k", true));
  try {
    store.writeString(R::HKEY_CURRENT_USER, "", "Name", "v");
    FAIL() << "no error raised";
  } catch (const RegistryError& e) {
    // The message names the value that could not be set.
    EXPECT_STREQ(e.what(), "Failed to set data for 'Name'");
  }
  EXPECT_FALSE(store.readString(R::HKEY_CURRENT_USER, "", "Name").has_value());
}

// A save that fails at any step of writing the file: the value's writer
// hears of it as the runtime says it, the file keeps what it held, and so
// does the store.
TEST(RegistrySave, AFailedWriteKeepsThePreviousFileAndTellsTheWriter) {
  // The path exists only inside the MemoryFileSystem.
  const Path file = "/home/u/.config/tesmo/registry.reg";
  const std::string previous = "REGEDIT4\n\n[HKEY_CURRENT_USER\\k]\n\"Name\"=\"old\"\n\n";
  // Each case makes a different step of saving fail: writing, writing in part, syncing, renaming
  // or creating.
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> fault;
  } cases[] = {
      {"no space", [&](MemoryFileSystem& fs) { fs.fail(FsOp::Write, file, ENOSPC); }},
      {"short write", [&](MemoryFileSystem& fs) { fs.cutWrites(file, 10); }},
      {"failed flush", [&](MemoryFileSystem& fs) { fs.fail(FsOp::Sync, file, EIO); }},
      {"failed rename", [&](MemoryFileSystem& fs) { fs.fail(FsOp::Rename, file, EXDEV); }},
      {"read-only directory", [&](MemoryFileSystem& fs) { fs.fail(FsOp::Create, file, EROFS); }},
  };
  for (const auto& c : cases) {
    // A fresh file system and store per case, so no fault carries over to the next case.
    MemoryFileSystem fs;
    fs.addFile(file, previous);
    RegistryStore store(file.str(), fs);
    // The fault is armed only after this load, so only saving meets it.
    ASSERT_EQ(store.readString(R::HKEY_CURRENT_USER, "k", "Name"), "old") << c.what;
    c.fault(fs);
    TRegistry reg(store);
    ASSERT_TRUE(reg.OpenKey("k", false)) << c.what;
    try {
      reg.WriteString("Name", "new");
      ADD_FAILURE() << c.what << ": no error raised";
    } catch (const RegistryError& e) {
      EXPECT_STREQ(e.what(), "Failed to set data for 'Name'") << c.what;
    }
    // The test expects a second change made after the fault to fail too and to leave no trace.
    EXPECT_FALSE(store.createKey(R::HKEY_CURRENT_USER, "other")) << c.what;
    // The file must still hold exactly the previous text, not a partial one.
    EXPECT_EQ(fs.contents(file), previous) << c.what;
    EXPECT_EQ(store.readString(R::HKEY_CURRENT_USER, "k", "Name"), "old") << c.what;
    EXPECT_FALSE(store.keyExists(R::HKEY_CURRENT_USER, "other")) << c.what;
  }
}

TEST_F(RegistryTest, FileThatCannotBeLoadedIsNeverReplaced) {
  // A directory in the file's place cannot be read; a file over the bound is
  // read only in part. Neither may be overwritten by a change.
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"directory", [](const std::string& p) { fs::create_directories(p); }},
      {"oversized",
       [](const std::string& p) {
         std::ofstream out(p, std::ios::binary);
         out << "REGEDIT4\n[HKEY_CURRENT_USER\\k]\n\"v\"=\"1\"\n";
         // The valid section comes first, and the padding of kMaxFileBytes semicolons then pushes
         // the file past the bound.
         out << std::string(RegistryStore::kMaxFileBytes, ';');
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty "sub" directory.
    fs::remove_all(dir_ + "/sub");
    fs::create_directories(dir_ + "/sub");
    c.make(path_);
    // file_size is asked only of a regular file; a directory counts as 0 both before and after.
    const auto before = fs::is_directory(path_) ? 0 : fs::file_size(path_);
    RegistryStore store(path_);
    // All three kinds of change are refused on a store whose file could not be fully loaded.
    EXPECT_FALSE(store.createKey(R::HKEY_CURRENT_USER, "new"));
    EXPECT_THROW(store.writeString(R::HKEY_CURRENT_USER, "k", "v", "2"), RegistryError);
    EXPECT_FALSE(store.deleteKey(R::HKEY_CURRENT_USER, "k"));
    EXPECT_EQ(fs::is_directory(path_) ? 0 : fs::file_size(path_), before);
  }
}

// One value of kMaxFileBytes bytes alone would make the file pass the bound, so the write throws,
// the file keeps its earlier text and the value is not kept.
TEST_F(RegistryTest, ChangeThatWouldPassTheBoundIsRefused) {
  RegistryStore store(path_);
  ASSERT_TRUE(store.createKey(R::HKEY_CURRENT_USER, "k"));
  store.writeString(R::HKEY_CURRENT_USER, "k", "small", "1");
  const std::string before = fileText();
  EXPECT_THROW(store.writeString(R::HKEY_CURRENT_USER, "k", "big", std::string(RegistryStore::kMaxFileBytes, 'x')),
               RegistryError);
  EXPECT_EQ(fileText(), before);
  EXPECT_FALSE(store.readString(R::HKEY_CURRENT_USER, "k", "big").has_value());
}

// Both stores load before either writes, yet b's save must not lose a's key, as the third store
// loaded afterwards shows.
TEST_F(RegistryTest, ChangesOfTwoStoresOnOneFileAreBothKept) {
  RegistryStore a(path_);
  RegistryStore b(path_);
  ASSERT_TRUE(a.createKey(R::HKEY_CURRENT_USER, "a"));
  ASSERT_TRUE(b.createKey(R::HKEY_CURRENT_USER, "b"));
  RegistryStore c(path_);
  EXPECT_TRUE(c.keyExists(R::HKEY_CURRENT_USER, "a"));
  EXPECT_TRUE(c.keyExists(R::HKEY_CURRENT_USER, "b"));
}

// An empty part between separators, a line break or a control character refuses the whole name,
// and nothing is created.
TEST_F(RegistryTest, KeyNamesWithControlCharactersOrEmptyPartsAreRefused) {
  RegistryStore store(path_);
  for (const char* bad : {"a\\\\b", "a\nb", "x\x01"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(store.createKey(R::HKEY_CURRENT_USER, bad));
  }
  EXPECT_TRUE(store.subKeys(R::HKEY_CURRENT_USER, "").empty());
  // Leading and trailing separators are dropped, so this creates lead\trail.
  EXPECT_TRUE(store.createKey(R::HKEY_CURRENT_USER, "\\lead\\trail\\"));
  EXPECT_TRUE(store.keyExists(R::HKEY_CURRENT_USER, "lead\\trail"));
}

// Each OpenKey path is taken from the root, not from the key already open.
TEST_F(RegistryTest, TRegistryOpensEveryKeyRelativeToTheRoot) {
  RegistryStore store(path_);
  TRegistry reg(store);
  reg.setRootKey(R::HKEY_CLASSES_ROOT);
  ASSERT_TRUE(reg.OpenKey(".prg", true));
  // The empty name sets the key's default value.
  reg.WriteString("", "tesmoprg");
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey("tesmoprg", true));
  ASSERT_TRUE(reg.OpenKey("tesmoprg\\DefaultIcon", true));
  reg.WriteString("", "icon");

  EXPECT_EQ(store.readString(R::HKEY_CLASSES_ROOT, ".prg", ""), "tesmoprg");
  EXPECT_EQ(store.readString(R::HKEY_CLASSES_ROOT, "tesmoprg\\DefaultIcon", ""), "icon");
  // Opening "tesmoprg\DefaultIcon" while tesmoprg was open must not nest under it.
  EXPECT_FALSE(store.keyExists(R::HKEY_CLASSES_ROOT, "tesmoprg\\tesmoprg"));
  EXPECT_FALSE(store.keyExists(R::HKEY_CURRENT_USER, ".prg"));
}

// Writing with no key open, writing to a read-only key and opening a missing key without create
// all fail. Reads ignore case, a missing value reads as "", and DeleteKey takes subkeys with it
// but refuses the root.
TEST_F(RegistryTest, TRegistryReadsWritesAndRefuses) {
  RegistryStore store(path_);
  TRegistry reg(store);
  reg.setRootKey(R::HKEY_LOCAL_MACHINE);
  EXPECT_THROW(reg.WriteString("Displayname", "x"), RegistryError);  // no key open
  EXPECT_FALSE(reg.OpenKey("SOFTWARE\\Microsoft", false));
  EXPECT_FALSE(reg.OpenKeyReadOnly("SOFTWARE\\Microsoft"));
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", true));
  reg.WriteString("SystemRoot", "/tmp");
  reg.CloseKey();

  ASSERT_TRUE(reg.OpenKeyReadOnly("software\\microsoft\\windows\\currentversion"));
  EXPECT_EQ(reg.ReadString("systemroot"), "/tmp");
  EXPECT_EQ(reg.ReadString("missing"), "");
  EXPECT_TRUE(reg.ValueExists("SYSTEMROOT"));
  try {
    reg.WriteString("SystemRoot", "/elsewhere");
    FAIL() << "read-only key written";
  } catch (const RegistryError& e) {
    EXPECT_STREQ(e.what(), "Failed to set data for 'SystemRoot'");
  }
  reg.CloseKey();
  EXPECT_EQ(reg.ReadString("SystemRoot"), "");

  EXPECT_TRUE(reg.DeleteKey("SOFTWARE\\Microsoft"));
  EXPECT_FALSE(reg.DeleteKey("SOFTWARE\\Microsoft"));
  EXPECT_FALSE(reg.DeleteKey(""));
  EXPECT_TRUE(store.keyExists(R::HKEY_LOCAL_MACHINE, "SOFTWARE"));
  // A store freshly loaded from the file shows the deletion of the whole subtree was saved.
  EXPECT_FALSE(RegistryStore(path_).keyExists(R::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows"));
}

// TESMO_REGISTRY_FILE wins; otherwise an absolute XDG_CONFIG_HOME is used, and a relative one
// falls back to HOME/.config.
TEST_F(RegistryTest, DefaultPathFollowsTheEnvironment) {
  const char* saved[] = {std::getenv("TESMO_REGISTRY_FILE"), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")};
  // The values are copied to strings because setenv may invalidate the pointers getenv returned.
  const std::string keep[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
  ::setenv("HOME", "/home/u", 1);
  ::setenv("TESMO_REGISTRY_FILE", "/x/r.reg", 1);
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(RegistryStore::defaultPath(), "/x/r.reg");
  ::unsetenv("TESMO_REGISTRY_FILE");
  EXPECT_EQ(RegistryStore::defaultPath(), "/cfg/tesmo/registry.reg");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(RegistryStore::defaultPath(), "/home/u/.config/tesmo/registry.reg");
  const char* names[] = {"TESMO_REGISTRY_FILE", "XDG_CONFIG_HOME", "HOME"};
  // Restores each variable, unsetting those that were absent at the start.
  for (int i = 0; i < 3; ++i) {
    if (saved[i] != nullptr) {
      ::setenv(names[i], keep[i].c_str(), 1);
    } else {
      ::unsetenv(names[i]);
    }
  }
}

}  // namespace
}  // namespace tesmo
