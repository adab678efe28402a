// The word that F1 looks up, for carets around words, digits, blanks and
// line ends.

#include <gtest/gtest.h>

#include "ide/editing/help_keyword.h"

namespace tesmo::ide {
namespace {

TEST(HelpKeyword, WordAtOrLeftOfTheCaret) {
  const char* const line = "  Play #menu2 x";
  struct Case {
    const char* line;
    int caretColumn;
    const char* keyword;  // "" for none
    const char* what;
  } cases[] = {
      {line, 2, "play", "caret before the P"},
      {line, 4, "play", "caret inside Play"},
      {line, 6, "play", "caret right after Play: the blank sends the scan left"},
      {line, 7, "#menu", "caret before the #: the digit ends the word"},
      {line, 13, "#menu", "caret between the 2 and the blank"},
      {line, 15, "x", "caret at the end of the line"},
      {line, 40, "x", "caret far beyond the end of the line"},
      {"Play x", 0, "play", "line starting with the word: the blank after it is not taken"},
      {"", 0, "", "empty line"},
      {"  12 34", 5, "", "blanks and digits up to the character after the caret"},
      {"  12 34 play", 5, "", "a word right of the character after the caret is not seen"},
      {" play", 0, "", "caret at the start of a line that begins with a blank"},
      {"a_b", 1, "a", "underscore is no word character"},
      {"a_b", 2, "b", "the character after the caret is taken first"},
      {"GetKey k", 3, "getkey", "only the letters A to Z are lower-cased"},
      {"x\xc4y", 2, "y", "a character above z ends a word"},
      {"#", 0, "#", "a lone #"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(helpKeyword(QString::fromLatin1(c.line), c.caretColumn), QString(c.keyword)) << c.what;
  }
}

TEST(HelpKeyword, LettersOutsideAtoZStayAsTheyAre) {
  // U+00C4 is no word character in either case, so lower-casing it (to
  // U+00E4, still above "z") must not make it one.
  EXPECT_EQ(helpKeyword(QString::fromLatin1("\xc4\xe4"), 1), QString());
  EXPECT_EQ(helpKeyword(QString::fromLatin1("ab\xc4"), 2), QString("ab"));
  // A letter beyond Latin-1 whose lower case is ASCII: the Kelvin sign lowers
  // to "k" under Unicode rules, but it is no A..Z.
  EXPECT_EQ(helpKeyword("x" + QString(QChar(0x212A)), 1), QString("x"));
}

}  // namespace
}  // namespace tesmo::ide
