/*
 * Checks that asciiLower folds only the 26 ASCII capitals, and that equalsIgnoringAsciiCase
 * compares strings of equal length byte by byte without case. The first test walks every byte
 * value and a few UTF-16 characters. The second runs a table of pairs in both orders.
 */
#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tesmo {
namespace {

TEST(Ascii, OnlyTheTwentySixLettersHaveACase) {
  for (int b = 0; b < 256; ++b) {
    const char c = char(b);
    const bool upper = b >= 'A' && b <= 'Z';
    EXPECT_EQ(asciiLower(c), upper ? char(b + 32) : c) << "byte " << b;
  }
  // The list holds the edges of A..Z, their neighbours '@' and '[', and three characters above
  // 0x7F; only u'A' and u'Z' may change, by the 32 between capitals and small letters.
  for (char16_t c : {u'A', u'Z', u'a', u'@', u'[', u'\u00C9', u'\u0130', u'\uFF21'}) {
    const bool upper = c >= u'A' && c <= u'Z';
    EXPECT_EQ(asciiLower(c), upper ? char16_t(c + 32) : c) << "character " << int(c);
  }
}

TEST(Ascii, NamesCompareWithoutCaseAndNothingElse) {
  const struct {
    std::string_view a, b;
    bool same;
  } cases[] = {
      {"CreateGroup", "creategroup", true},
      {"HKEY_CURRENT_USER", "hkey_current_user", true},
      {"", "", true},
      {"AddItem", "AddItems", false},  // a prefix is not the name
      {"AddItems", "AddItem", false},
      {"@", "`", false},               // 0x40 and 0x60 differ only in the case bit
      {"[", "{", false},
      {"\xC9T\xC9", "\xE9t\xE9", false},  // Latin-1 capitals are no ASCII letters
      {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
      {std::string_view("a\0b", 3), "a", false},
  };
  // Each pair is checked both ways to show that the comparison is symmetric. The rows with an
  // embedded zero byte show that the length bounds the comparison, not a terminator.
  for (const auto& c : cases) {
    EXPECT_EQ(equalsIgnoringAsciiCase(c.a, c.b), c.same) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(equalsIgnoringAsciiCase(c.b, c.a), c.same) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

}  // namespace
}  // namespace tesmo
