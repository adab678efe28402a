/*
 * Checks desktop-entry quoting, that file stems hold only letters, digits and underscores and stay
 * distinct, and that only plain paths pass the check before the xdg-utils scripts.
 */
#include "platform/xdg.h"

#include <gtest/gtest.h>

#include <set>

namespace tesmo {
namespace {

TEST(DesktopEntryQuoting, ExecArgumentsAreQuotedOnlyWhenNeeded) {
  struct Case {
    const char* arg;
    const char* exec;
  };
  // Quotes appear only around reserved characters, while a percent sign is doubled with or without
  // quotes.
  const Case cases[] = {
      {"/home/u/tesmo/install", "/home/u/tesmo/install"},
      {"/uninstall", "/uninstall"},
      {"", "\"\""},
      {"/home/u/my tesmo/tesmoide", "\"/home/u/my tesmo/tesmoide\""},
      {"a\"b", "\"a\\\"b\""},
      {"$HOME`x`", "\"\\$HOME\\`x\\`\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"100%", "100%%"},
      {"%f", "%%f"},
      {"a;rm -rf ~", "\"a;rm -rf ~\""},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopExecArg(c.arg), c.exec) << c.arg;
  EXPECT_EQ(desktopExec({"xdg-open", "/a b/readme.doc"}), "xdg-open \"/a b/readme.doc\"");
}

TEST(DesktopEntryQuoting, StringValuesEscapeBreaksAndBackslashes) {
  // Double quotes pass through a string value unchanged, and each backslash is doubled.
  EXPECT_EQ(desktopEntryValue("\"a\\\\b\""), "\"a\\\\\\\\b\"");
  EXPECT_EQ(desktopEntryValue("one\ntwo\tthree\r"), "one\\ntwo\\tthree\\r");
  EXPECT_EQ(desktopEntryValue(" lead and inner"), "\\slead and inner");
}

TEST(FileStem, NamesNeverLeaveTheirDirectoryAndStayDistinct) {
  // The names cover traversal, both separators, a name that looks like an escape of "a/b", the
  // empty name, and a high byte followed by a newline.
  const std::string names[] = {"Tesmo V1.16", "../../etc/passwd", ".hidden", "a/b", "a\\b", "a_2Fb", "a-b", "",
                               "\xe8\n"};
  std::set<std::string> seen;
  for (const auto& n : names) {
    const std::string s = fileStem(n);
    // No dot, dash, slash or any other byte may survive.
    EXPECT_EQ(s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string::npos)
        << s;
    // Each stem must be new, so no two names may share a file.
    EXPECT_TRUE(seen.insert(s).second) << n;
  }
  EXPECT_EQ(fileStem("Tesmo V1.16"), "Tesmo_20V1_2E16");
}

TEST(XdgScripts, OnlyPlainPathsAreHandedToTheScripts) {
  EXPECT_TRUE(safeForXdgScripts("/tmp/tesmo-xdg-Ab12_x/home/.local/share"));
  // The empty path, a blank, shell metacharacters, a quote, a newline and a glob all fail.
  for (const char* bad : {"", "/a b", "/a;b", "/a$(x)", "/a'b", "/a\nb", "/a*"}) EXPECT_FALSE(safeForXdgScripts(bad)) << bad;
}

}  // namespace
}  // namespace tesmo
