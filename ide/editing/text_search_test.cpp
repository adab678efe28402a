#include "ide/editing/text_search.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>
#include <vector>

namespace tesmo::ide {
namespace {

TEST(FindText, MatchesWithoutRegardToCaseAnywhereFromTheStartOnly) {
  struct Case {
    const char* text;
    const char* what;
    qsizetype from;
    qsizetype expected;
  } cases[] = {
      {"say play", "PLAY", 0, 4},
      {"PLAY", "play", 0, 0},
      {"Play", "pLaY", 0, 0},
      {"replay", "lay", 0, 3},     // inside a word
      {"play play", "play", 0, 0},
      {"play play", "play", 1, 5},  // earlier text is not searched
      {"play play", "play", 5, 5},  // a hit at the start position counts
      {"play play", "play", 6, -1},
      {"play", "play", 99, -1},
      {"play", "play", -3, 0},
      {"pla", "play", 0, -1},
      {"play", "", 0, -1},
      {"", "x", 0, -1},
      {"un CAFÉ noir", "café", 0, 3},  // letters of the code page beyond ASCII
      {"abcdefghijKLMNOP", "jklmnop", 2, 9},  // a needle long enough for a skip table
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findText(QString(c.text), QString(c.what), c.from), c.expected)
        << c.text << " / " << c.what << " from " << c.from;
  }
}

TEST(FindText, DocumentPositionsCountEachLineBreakOnce) {
  QTextDocument doc;
  doc.setPlainText("first\nsecond\n\nPlay here");
  EXPECT_EQ(findInDocument(doc, u"play", 0), 14);
  EXPECT_EQ(findInDocument(doc, u"SECOND", 6), 6);
  EXPECT_EQ(findInDocument(doc, u"second", 7), -1);
}

// The text kept between searches must follow every kind of change.
TEST(FindText, DocumentSearchSeesEveryChangeOfTheText) {
  QTextDocument doc;
  doc.setPlainText("one two");
  EXPECT_EQ(findInDocument(doc, u"three", 0), -1);
  QTextCursor c(&doc);
  c.movePosition(QTextCursor::End);
  c.insertText(" three");
  EXPECT_EQ(findInDocument(doc, u"three", 0), 8);
  doc.undo();
  EXPECT_EQ(findInDocument(doc, u"three", 0), -1);
  doc.redo();
  EXPECT_EQ(findInDocument(doc, u"three", 0), 8);
  c.beginEditBlock();
  c.setPosition(0);
  c.insertText("three ");
  c.endEditBlock();
  EXPECT_EQ(findInDocument(doc, u"three", 0), 0);
  doc.setPlainText("x\nthree");
  EXPECT_EQ(findInDocument(doc, u"THREE", 0), 2);
  doc.clear();
  EXPECT_EQ(findInDocument(doc, u"three", 0), -1);
}

// Runs the walk over a text with scripted answers and applies its
// replacements to a copy, as an editor would.
struct WalkResult {
  QString text;
  bool finished;
  std::vector<qsizetype> asked;
};

WalkResult walk(const QString& text, const QString& what, const QString& with, qsizetype start,
                std::vector<ReplaceAnswer> answers) {
  WalkResult r{text, true, {}};
  size_t next = 0;
  r.finished = replaceWalk(
      text, what, with, start,
      [&](qsizetype position) {
        r.asked.push_back(position);
        // The offered position must be an occurrence in the current text.
        EXPECT_EQ(r.text.mid(position, what.size()).compare(what, Qt::CaseInsensitive), 0);
        if (next >= answers.size()) {
          ADD_FAILURE() << "asked more often than scripted";
          return raCancel;
        }
        return answers[next++];
      },
      [&](qsizetype position) { r.text.replace(position, what.size(), with); });
  EXPECT_EQ(next, answers.size()) << "scripted answers left unused";
  return r;
}

TEST(ReplaceWalk, AnswersDecideWhatIsReplacedAndWhereTheNextSearchStarts) {
  struct Case {
    const char* name;
    const char* text;
    const char* what;
    const char* with;
    qsizetype start;
    std::vector<ReplaceAnswer> answers;
    const char* expected;
    bool finished;
    std::vector<qsizetype> asked;
  } cases[] = {
      // An occurrence right after a replaced one is not offered.
      {"all skips the adjacent", "aaa", "a", "b", 0, {raAll}, "bab", true, {0}},
      {"yes skips the adjacent", "aaa", "a", "b", 0, {raYes, raYes}, "bab", true, {0, 2}},
      {"no offers every one", "aaa", "a", "b", 0, {raNo, raNo, raNo}, "aaa", true, {0, 1, 2}},
      // A replacement that contains the searched text never loops.
      {"growing replacement ends", "a", "a", "aa", 0, {raAll}, "aa", true, {0}},
      {"growing replacement, many", "a a a", "a", "aa", 0, {raAll}, "aa aa aa", true, {0}},
      {"cancel keeps earlier", "x x x", "x", "yy", 0, {raYes, raCancel}, "yy x x", false, {0, 3}},
      {"cancel first", "x x", "x", "y", 0, {raCancel}, "x x", false, {0}},
      {"no then all", "x x x", "x", "yy", 0, {raNo, raAll}, "x yy yy", true, {0, 2}},
      {"case kept as typed", "Play PLAY play", "play", "Stop", 0, {raAll}, "Stop Stop Stop", true, {0}},
      {"shrinking replacement", "abcXabcXabc", "abc", "-", 0, {raYes, raYes, raYes}, "-X-X-", true, {0, 2, 4}},
      {"from a start position", "x x x", "x", "y", 1, {raAll}, "x y y", true, {2}},
      {"nothing found", "abc", "z", "y", 0, {}, "abc", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WalkResult r = walk(c.text, c.what, c.with, c.start, c.answers);
    EXPECT_EQ(r.text, QString(c.expected));
    EXPECT_EQ(r.finished, c.finished);
    EXPECT_EQ(r.asked, c.asked);
  }
}

}  // namespace
}  // namespace tesmo::ide
