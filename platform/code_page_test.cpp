/*
 * Checks that all 256 bytes survive the trip from bytes to text and back unchanged, spot-checks
 * single mappings both ways, and checks that the first character without a byte is found, taken
 * whole and named. The -1 rows also show that characterAt and codePointName return empty text for
 * an index out of range.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace tesmo::ide {
namespace {

TEST(CodePage, EveryByteRoundTripsAndTheHighBlockIsWindows1252) {
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(char(b));
  const QString text = textFromAnsi(all);
  ASSERT_EQ(text.size(), 256);
  // No character made from a byte may count as unstorable, or the round trip below could lose it.
  EXPECT_EQ(firstUnstorable(text), -1);
  EXPECT_EQ(ansiFromText(text), all);

  const struct {
    uint8_t byte;
    char16_t c;
  } cases[] = {
      {0x41, u'A'},     {0x80, u'\u20AC'}, {0x92, u'\u2019'}, {0x85, u'\u2026'}, {0x9F, u'\u0178'},
      {0xA0, u'\u00A0'}, {0xE9, u'\u00E9'}, {0xFF, u'\u00FF'},
      // The five bytes the code page leaves unassigned stand for themselves.
      {0x81, u'\u0081'}, {0x8D, u'\u008D'}, {0x8F, u'\u008F'}, {0x90, u'\u0090'}, {0x9D, u'\u009D'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(charFromAnsi(c.byte), c.c) << int(c.byte);
    EXPECT_EQ(ansiFromChar(c.c), c.byte) << int(c.byte);
  }
}

TEST(CodePage, CharactersWithoutAByteAreFoundAndNamed) {
  const struct {
    QString text;
    qsizetype first;
    QString character;
    QString name;
  } cases[] = {
      {QString::fromUtf8("plain \u20ac and \u2019"), -1, "", ""},
      {QString::fromUtf8("a\u2192b"), 1, QString::fromUtf8("\u2192"), "U+2192"},
      // The control characters whose bytes carry printable characters.
      {QString(QChar(0x80)), 0, QString(QChar(0x80)), "U+0080"},
      {QString::fromUtf8("x\U0001F600"), 1, QString::fromUtf8("\U0001F600"), "U+1F600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(firstUnstorable(c.text), c.first);
    EXPECT_EQ(characterAt(c.text, c.first), c.character);
    EXPECT_EQ(codePointName(c.text, c.first), c.name);
  }
  // Conversion does not stop at an unstorable character: the character becomes '?' and the rest is
  // still converted.
  EXPECT_EQ(ansiFromText(QString::fromUtf8("a\u2192b")), "a?b");
}

}  // namespace
}  // namespace tesmo::ide
