// Reading readme.rtf: text, paragraphs and character formats.
#include "install/ui/rtf_reader.h"

#include <gtest/gtest.h>

namespace tesmo::install {
namespace {

std::vector<std::string> texts(const RtfDocument& d) {
  std::vector<std::string> t;
  for (const auto& p : d.paragraphs) t.push_back(p.text());
  return t;
}

using Lines = std::vector<std::string>;

TEST(RtfReader, TextAndParagraphsTable) {
  struct Case {
    const char* rtf;
    Lines expected;
  } cases[] = {
      {R"({\rtf1 Hello\par World\par})", {"Hello", "World"}},
      {R"({\rtf1 Hello})", {"Hello"}},
      {R"({\rtf1 a\par\par b})", {"a", "", "b"}},
      // The blank after a control word is its delimiter; a second blank is text.
      {R"({\rtf1\b  bold})", {" bold"}},
      {"{\\rtf1 one\r\ntwo}", {"onetwo"}},
      {"{\\rtf1 one\\\ntwo}", {"one", "two"}},
      {R"({\rtf1 a\\b\{c\}})", {"a\\b{c}"}},
      {R"({\rtf1 caf\'e9 \'93q\'94})", {"caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"}},
      {R"({\rtf1 bad\'zz hex})", {"badzz hex"}},
      // \uN with its stand-in character; \uc sets how many stand in.
      {R"({\rtf1 \u8364?x})", {"\xE2\x82\xACx"}},
      {R"({\rtf1\uc2 \u-4064\'3f\'3fy})", {"\xEF\x80\xA0y"}},  // negative: + 65536
      {R"({\rtf1 \u-10179?z})", {"\xEF\xBF\xBDz"}},             // a lone surrogate
      {R"({\rtf1\uc0 \u233 e})", {"\xC3\xA9" "e"}},
      {R"({\rtf1 a\tab b\line c})", {"a\tb\xE2\x80\xA8" "c"}},
      // Tables and destinations that are no text are skipped, known or not.
      {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red255\green0\blue0;}{\*\generator Writer;}{\info{\title T}}Text})",
       {"Text"}},
      {R"({\rtf1{\*\unknowndest secret}{\pict 0123abcd}shown})", {"shown"}},
      {R"({\rtf1\foo12\barbaz-3 x\qc y})", {"xy"}},
      {R"({\rtf1{\field{\*\fldinst HYPERLINK "u"}{\fldrslt link}}})", {"link"}},
      {R"({\rtf1 a\bin3 }}}b})", {"ab"}},
      {R"({\rtf1 a\bin999)", {"a"}},
      // Unbalanced or cut input still gives what was read.
      {R"({\rtf1 open)", {"open"}},
      {R"({\rtf1 x}}}} y)", {"x y"}},
      {R"({\rtf1 end\)", {"end"}},
      // Not RTF at all: plain text, one paragraph per line.
      {"plain <text>\r\nsecond", {"plain <text>", "second"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(texts(readRtf(c.rtf)), c.expected) << c.rtf;
}

TEST(RtfReader, CharacterFormatsFollowGroupsAndSwitches) {
  const RtfDocument d = readRtf(
      R"({\rtf1 n{\b b{\i bi}}\ul u\ulnone\par{\fs40 big}\fs21 half\b\i\ul x\plain p\b0 q})");
  ASSERT_EQ(d.paragraphs.size(), 2u);
  const auto& r = d.paragraphs[0].runs;
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].text, "n");
  EXPECT_FALSE(r[0].bold);
  EXPECT_EQ(r[1].text, "b");
  EXPECT_TRUE(r[1].bold);
  EXPECT_EQ(r[2].text, "bi");
  EXPECT_TRUE(r[2].bold && r[2].italic);
  EXPECT_EQ(r[3].text, "u");
  EXPECT_TRUE(r[3].underline && !r[3].bold && !r[3].italic);
  const auto& s = d.paragraphs[1].runs;
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].text, "big");
  EXPECT_EQ(s[0].halfPoints, 40);
  EXPECT_EQ(s[1].text, "half");
  EXPECT_EQ(s[1].halfPoints, 21);
  EXPECT_EQ(s[2].text, "x");
  EXPECT_TRUE(s[2].bold && s[2].italic && s[2].underline);
  EXPECT_EQ(s[3].text, "pq");  // \plain resets all; \b0 changes nothing then
  EXPECT_TRUE(!s[3].bold && !s[3].italic && !s[3].underline && s[3].halfPoints == 0);
}

TEST(RtfReader, HostileNumbersAndNestingAreBounded) {
  EXPECT_EQ(readRtf(R"({\rtf1\fs99999999999999999999 x})").paragraphs[0].runs[0].halfPoints, 400);
  EXPECT_EQ(readRtf(R"({\rtf1\fs-5 x})").paragraphs[0].runs[0].halfPoints, 2);
  EXPECT_EQ(texts(readRtf(R"({\rtf1\uc99999999999 \u65 AB})")), Lines{"A"});  // at most 8 stand-ins
  EXPECT_EQ(texts(readRtf(R"({\rtf1 \u99999999 xy})")), Lines{"y"});           // no such character

  // 10000 nested groups, the innermost bold: still read, still closed.
  std::string deep = "{\\rtf1 ";
  for (int i = 0; i < 10000; ++i) deep += "{";
  deep += "\\b in";
  for (int i = 0; i < 10000; ++i) deep += "}";
  deep += " out}";
  const RtfDocument d = readRtf(deep);
  ASSERT_EQ(d.paragraphs.size(), 1u);
  EXPECT_EQ(d.paragraphs[0].text(), "in out");
  EXPECT_FALSE(d.paragraphs[0].runs.back().bold);
}

TEST(RtfReader, HtmlEscapesTextAndCarriesFormats) {
  const std::string html = rtfToHtml(R"({\rtf1 <a&b>{\b B}{\i I}{\ul U}{\fs21 S}\line L\par})");
  EXPECT_NE(html.find("&lt;a&amp;b&gt;"), std::string::npos);
  EXPECT_NE(html.find("<span style=\"font-weight:bold;\">B</span>"), std::string::npos);
  EXPECT_NE(html.find("<span style=\"font-style:italic;\">I</span>"), std::string::npos);
  EXPECT_NE(html.find("<span style=\"text-decoration:underline;\">U</span>"), std::string::npos);
  EXPECT_NE(html.find("font-size:10.5pt;"), std::string::npos);
  EXPECT_NE(html.find("<br/>L"), std::string::npos);
  EXPECT_EQ(html.find("<a"), std::string::npos);
}

}  // namespace
}  // namespace tesmo::install
