/*
 * Checks the installer's registry entries against a real registry store, plus the DDE client's
 * command line. Each registry test writes or removes entries through a TRegistry on one
 * RegistryStore and then reads them back through a separately built store, so only what reached
 * the store's file counts. Messages are collected instead of shown, and tests check both their
 * count and their text.
 */
#include "install/setup/registry_entries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/scoped_xdg_home.h"

namespace fs = std::filesystem;

namespace tesmo::setup {
namespace {

class RegistryEntriesTest : public ::testing::Test {
 protected:
  // The returned function appends each text to `shown` in the order it was shown.
  MessageFn collect() {
    return [this](const std::string& t) { shown.push_back(t); };
  }
  // A fresh RegistryStore is read, not the test's own, so the value must have been written out. An
  // empty name reads the key's default value, and an absent value gives "<missing>", which no
  // expected value equals.
  std::string value(RootKey root, const std::string& key, const std::string& name = "") {
    return RegistryStore().readString(root, key, name).value_or("<missing>");
  }
  ScopedXdgHome home;
  std::vector<std::string> shown;
};

TEST_F(RegistryEntriesTest, InstallWritesTheUninstallEntryAndTheFileClasses) {
  RegistryStore store;
  TRegistry reg(store);
  writeRegistryEntries(reg, "/home/u/tesmo", collect());
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(value(RootKey::HKEY_LOCAL_MACHINE, kUninstallKey, "Displayname"), "Tesmo 1.0");
  EXPECT_EQ(value(RootKey::HKEY_LOCAL_MACHINE, kUninstallKey, "Uninstallstring"), "/home/u/tesmo/install /uninstall");

  // Key and default value of every row, in write order; the project class differs from the source
  // class in its icon index (3, not 1) and its macro word.
  const std::pair<const char*, const char*> expected[] = {
      {".prg", "tesmoprg"},
      {"tesmoprg", "Tesmo Source file"},
      {"tesmoprg\\DefaultIcon", "/home/u/tesmo/tesmoide,1"},
      {"tesmoprg\\shell\\open\\command", "/home/u/tesmo/tesmoide \"%1\""},
      {"tesmoprg\\shell\\open\\ddeexec", "PRG %1"},
      {"tesmoprg\\shell\\open\\ddeexec\\application", "TesmoIDE"},
      {"tesmoprg\\shell\\open\\ddeexec\\topic", "TideDde"},
      {".tpj", "tesmotpj"},
      {"tesmotpj", "Tesmo Project file"},
      {"tesmotpj\\DefaultIcon", "/home/u/tesmo/tesmoide,3"},
      {"tesmotpj\\shell\\open\\command", "/home/u/tesmo/tesmoide \"%1\""},
      {"tesmotpj\\shell\\open\\ddeexec", "TPJ %1"},
      {"tesmotpj\\shell\\open\\ddeexec\\application", "TesmoIDE"},
      {"tesmotpj\\shell\\open\\ddeexec\\topic", "TideDde"},
  };
  // This destination ends in "/" while the one written above does not; both must yield the same
  // paths.
  const auto rows = fileClassRows("/home/u/tesmo/");
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].key, expected[i].first);
    // Checks the row order that fileClassRows gives and the value that writeRegistryEntries stored
    // for each row.
    EXPECT_EQ(value(RootKey::HKEY_CLASSES_ROOT, expected[i].first), expected[i].second) << expected[i].first;
  }
  // Each row's key is taken from the root, not from the key written before.
  EXPECT_EQ(RegistryStore().subKeys(RootKey::HKEY_CLASSES_ROOT, ""),
            (std::vector<std::string>{".prg", "tesmoprg", ".tpj", "tesmotpj"}));
}

TEST_F(RegistryEntriesTest, SecondInstallLeavesOnlyTheSecondDestination) {
  RegistryStore store;
  TRegistry reg(store);
  writeRegistryEntries(reg, "/first/", collect());
  writeRegistryEntries(reg, "/second", collect());
  // The store's whole file text, so a leftover of the first destination anywhere in it fails the
  // test, not only in the values checked below.
  const std::string text = [&] {
    std::ifstream in(store.path());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_EQ(text.find("/first"), std::string::npos);
  EXPECT_EQ(value(RootKey::HKEY_CLASSES_ROOT, "tesmotpj\\DefaultIcon"), "/second/tesmoide,3");
}

TEST_F(RegistryEntriesTest, KeysThatCannotBeCreatedShowTheirMessageAndTheInstallGoesOn) {
  // With a directory where the store's file belongs, every key fails to open: one uninstall
  // message plus fourteen file-class messages make 15.
  fs::create_directories(RegistryStore::defaultPath());  // a directory where the store's file belongs
  RegistryStore store;
  TRegistry reg(store);
  writeRegistryEntries(reg, "/home/u/tesmo/", collect());
  ASSERT_EQ(shown.size(), 15u);
  EXPECT_EQ(shown[0], "not succeded");
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i], "Not succeded in creating .prg association");
}

TEST_F(RegistryEntriesTest, ValueThatCannotBeWrittenRaisesAndStopsTheWrites) {
  // The keys exist, but the store is over its bound and refuses every change.
  fs::create_directories(fs::path(RegistryStore::defaultPath()).parent_path());
  {
    std::ofstream out(RegistryStore::defaultPath());
    out << "REGEDIT4\n[HKEY_LOCAL_MACHINE\\" << kUninstallKey << "]\n";
    // The file already holds the uninstall key, so opening it succeeds and no message is shown;
    // the padding puts the store over its bound, so the first value write raises.
    out << std::string(RegistryStore::kMaxFileBytes, ';');
  }
  RegistryStore store;
  TRegistry reg(store);
  try {
    writeRegistryEntries(reg, "/home/u/tesmo/", collect());
    FAIL() << "no error raised";
  } catch (const RegistryError& e) {
    // Displayname is the first value written, so nothing after it was tried.
    EXPECT_STREQ(e.what(), "Failed to set data for 'Displayname'");
  }
  EXPECT_TRUE(shown.empty());
}

TEST_F(RegistryEntriesTest, UninstallRemovesOnlyTheUninstallEntry) {
  RegistryStore store;
  TRegistry reg(store);
  writeRegistryEntries(reg, "/home/u/tesmo/", collect());
  EXPECT_TRUE(removeUninstallEntry(reg, collect()));
  EXPECT_TRUE(shown.empty());
  RegistryStore after;
  EXPECT_FALSE(after.keyExists(RootKey::HKEY_LOCAL_MACHINE, kUninstallKey));
  // Only the installer's own key goes; its parent key stays.
  EXPECT_TRUE(after.keyExists(RootKey::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\uninstall"));
  for (const char* k : {".prg", ".tpj", "tesmoprg", "tesmotpj"}) EXPECT_TRUE(after.keyExists(RootKey::HKEY_CLASSES_ROOT, k));

  // A second removal finds no key, returns false and shows exactly one text.
  EXPECT_FALSE(removeUninstallEntry(reg, collect()));
  EXPECT_EQ(shown, std::vector<std::string>{"couldnt remove uninstall entry"});
}

TEST(DdeOpenCommand, CallsTheDdeClientBesideTheIde) {
  // The blank in the destination stays inside single arguments; each word is its own element,
  // unquoted.
  EXPECT_EQ(ddeOpenCommand("/opt/my tesmo", "PRG", "/p/a.prg"),
            (std::vector<std::string>{"/opt/my tesmo/tesmodde", "--start", "/opt/my tesmo/tesmoide", "--", "PRG",
                                      "/p/a.prg"}));
}

}  // namespace
}  // namespace tesmo::setup
