/*
 * Checks the source-name helpers against tables of inputs and expected outputs, each failure
 * naming the input that produced it.
 */
#include "ide/workspace/source_names.h"

#include <gtest/gtest.h>

#include "ide/workspace/file_dialog.h"

namespace tesmo::ide {
namespace {

// Everything from the first dot on goes, so "a.b.c" gives "a" and a name that starts with a dot
// gives an empty one.
TEST(SourceNamesTest, CutAtFirstDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"test.txt", "test"}, {"a.b.c", "a"}, {"plain", "plain"}, {".prg", ""}, {"", ""}, {"x.", "x"}};
  for (auto [in, out] : cases) EXPECT_EQ(cutAtFirstDot(in), out) << in;
}

// Only the part after the file name's last dot is replaced: "/dir.d/demo" has no dot in its file
// name and gets ".tpj" appended, and a trailing dot is replaced as well.
TEST(SourceNamesTest, ProjectExtensionReplacesOnlyTheFileNamesLast) {
  const std::pair<const char*, const char*> cases[] = {
      {"/p/demo", "/p/demo.tpj"},         {"/p/demo.txt", "/p/demo.tpj"},
      {"/p/demo.tpj", "/p/demo.tpj"},     {"/p/a.b.c", "/p/a.b.tpj"},
      {"/dir.d/demo", "/dir.d/demo.tpj"}, {"/p/demo.", "/p/demo.tpj"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(withProjectExtension(in), out) << in;
}

TEST(SourceNamesTest, NamesCompareWithoutCaseOfAsciiLettersOnly) {
  EXPECT_TRUE(sameSourceName("main", "MAIN"));
  EXPECT_TRUE(sameSourceName("Ma1n_x", "mA1N_X"));
  EXPECT_FALSE(sameSourceName("main", "mainx"));
  // Latin-1 "é" and "É" differ only in case but are not ASCII letters, so they count as different
  // names.
  EXPECT_FALSE(sameSourceName(QString::fromLatin1("\xe9t\xe9"), QString::fromLatin1("\xc9T\xc9")));
}

// Separators, "..", spaces at either end or inside, control characters and a leading '-' make a
// name unusable; a '-' later in the name is fine.
TEST(SourceNamesTest, UsableNamesNeverLeaveTheDirectoryAndFitTheCommandLine) {
  for (const char* bad : {"", "a/b", "..\\x", "/etc", "..", "my src", " x", "x ", "a\tb", "a\nb", "-x", "--", "-"})
    EXPECT_FALSE(isUsableSourceName(bad)) << bad;
  EXPECT_FALSE(isUsableSourceName(QString::fromUtf8("\xe2\x86\x92")));  // outside the code page
  EXPECT_TRUE(isUsableSourceName(QString::fromUtf8("\xe2\x82\xac")));   // the code page's byte 0x80
  for (const char* good : {"main", "A-1", "x-", "x", "a_b"}) EXPECT_TRUE(isUsableSourceName(good)) << good;
  EXPECT_TRUE(isUsableSourceName(QString::fromLatin1("\xe9t\xe9")));
}

// Each description|pattern pair becomes one filter: "*.*" becomes "*", a ';' between patterns
// becomes a space, and a last description without patterns is dropped.
TEST(SourceNamesTest, RuntimeFilterBecomesQtNameFilters) {
  EXPECT_EQ(nameFiltersFromRuntime("Tesmo Project File (*.tpj)|*.tpj|All Files (*.*)|*.*"),
            QStringList({"Tesmo Project File (*.tpj)", "All Files (*)"}));
  EXPECT_EQ(nameFiltersFromRuntime("Text|*.txt;*.doc|Odd"), QStringList({"Text (*.txt *.doc)"}));
}

}  // namespace
}  // namespace tesmo::ide
