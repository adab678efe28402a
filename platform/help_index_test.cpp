// The keyword index of a help reference: reading the index file, exact
// lookup and where a partial key positions the index.

#include <gtest/gtest.h>

#include <QStringList>

#include "platform/help_index.h"

namespace tesmo {
namespace {

QStringList keywords(const HelpIndex& index) {
  QStringList out;
  for (const HelpIndexEntry& e : index.entries()) out << e.keyword;
  return out;
}

TEST(HelpIndex, ReadsEntriesSortedAndSkipsWhatNamesNoTopic) {
  const HelpIndex index = HelpIndex::parse(
      u"; comment\r\n"
      "play\tplay\r\n"
      "\r\n"
      "   \n"
      "no tab here\n"
      "\tanchor-without-keyword\n"
      "keyword-without-anchor\t  \n"
      "  Call \t call  \n"
      "#\tlabel\n"
      "getkey statement\tgetkey\n"
      "PLAY\tsecond\n");
  EXPECT_EQ(keywords(index), (QStringList{"#", "Call", "getkey statement", "play"}));
  // Blanks around both fields go; the first of two equal keywords wins.
  EXPECT_EQ(index.entries()[1].anchor, "call");
  EXPECT_EQ(index.entries()[3].anchor, "play");
}

TEST(HelpIndex, FindsKeywordsWithoutRegardToCase) {
  const HelpIndex index = HelpIndex::parse(u"Play\tplay\ncall\tcall\n#\tlabel\n");
  EXPECT_EQ(index.find(u"play"), 2);
  EXPECT_EQ(index.find(u"CALL"), 1);
  EXPECT_EQ(index.find(u"#"), 0);
  EXPECT_EQ(index.find(u"pla"), -1);
  EXPECT_EQ(index.find(u"playing"), -1);
  EXPECT_EQ(HelpIndex().find(u"play"), -1);
}

TEST(HelpIndex, PartialKeyPositionsAtTheNearestKeyword) {
  const HelpIndex index = HelpIndex::parse(u"#\tl\ncall\tc\ngetkey\tg\nhangup\th\nplay\tp\nrecord\tr\nreturn\tt\n");
  ASSERT_EQ(index.entries().size(), 7u);
  struct Case {
    const char* key;
    const char* at;
  } cases[] = {
      {"#menu", "#"},        // the keyword that begins the key
      {"re", "record"},      // first of those that begin with the key
      {"ret", "return"},
      {"rez", "return"},     // shares "re" with two: the last before its place
      {"playing", "play"},
      {"pla", "play"},
      {"menu", "play"},      // shares nothing: its place in index order
      {"zzz", "return"},     // beyond every keyword: the last
      {"", "#"},
      {"GETK", "getkey"},
  };
  for (const Case& c : cases) {
    const int i = index.nearest(QString(c.key));
    ASSERT_GE(i, 0) << c.key;
    EXPECT_EQ(index.entries()[size_t(i)].keyword, c.at) << c.key;
  }
  EXPECT_EQ(HelpIndex().nearest(u"play"), -1);
}

}  // namespace
}  // namespace tesmo
