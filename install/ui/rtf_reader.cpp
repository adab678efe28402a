/*
 * Turns RTF bytes into paragraphs of formatted runs, and renders them as HTML. readRtf trims
 * leading whitespace and sends text without the RTF prefix to readPlainText; anything else goes to
 * Reader, which walks the input once. Reader keeps a stack of State, one per open group: each '{'
 * copies the parent's state and each '}' restores it. Emitted characters go through the top state
 * into the current paragraph. rtfDocumentToHtml then turns each paragraph into a <p> and each run
 * into a span carrying its style.
 */
#include "install/ui/rtf_reader.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace tesmo::install {

namespace {

// Groups nested deeper than this keep their parent's state; the braces are
// still counted so the structure stays intact.
constexpr int kMaxDepth = 200;
// Letters of a control word kept for matching; more letters are consumed and dropped.
constexpr int kMaxWordLength = 32;
// Digits beyond this count are consumed but ignored, so "\fs12345678901" reads as 1234567890
// before clamping.
constexpr int kMaxParamDigits = 10;
// Font sizes from \fs are clamped to 2..400 half points, that is 1pt to 200pt.
constexpr int kMinHalfPoints = 2;
constexpr int kMaxHalfPoints = 400;

// Windows-1252 at 0x80..0x9F; undefined positions become U+FFFD.
const char32_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// Bytes below 0x80 and from 0xA0 keep their value as the code point, matching Latin-1; only
// 0x80..0x9F go through the table.
char32_t fromCodePage(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char32_t(b); }

// Surrogate code points are replaced because UTF-8 cannot encode them; for example 0xE9 becomes
// the bytes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Destinations whose content is never text of the document.
const std::set<std::string_view>& skippedDestinations() {
  // Built once on first use; the views refer to string literals, so they stay valid for the whole
  // run.
  static const std::set<std::string_view> s = {
      "fonttbl",    "colortbl",   "stylesheet", "info",        "pict",         "header",      "headerl",
      "headerr",    "headerf",    "footer",     "footerl",     "footerr",      "footerf",     "object",
      "objdata",    "fldinst",    "themedata",  "listtable",   "listoverridetable", "rsidtbl", "generator",
      "xmlnsdecl",  "datastore",  "latentstyles", "filetbl",   "revtbl",       "footnote",    "annotation",
      "author",     "operator",   "title",      "subject",     "keywords",     "doccomm",     "company",
      "nonshppict", "shppict",    "bkmkstart",  "bkmkend",     "colorschememapping", "pgdsctbl", "mmathPr",
      "falt",       "panose",     "template",   "userprops",   "docvar",       "atnid",       "atnauthor",
  };
  return s;
}

// Formatting and skipping in effect for one group; halfPoints 0 leaves the size to the viewer.
struct State {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int halfPoints = 0;
  // Set inside a destination group, and inherited by nested groups, so all of their text is
  // dropped.
  bool skip = false;
  int unicodeSkip = 1;  // characters that stand in for each \uN
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  // The base state pushed here is never popped, so state() always has an element.
  RtfDocument run() {
    stack_.push_back(State{});
    while (pos_ < in_.size()) {
      const char c = in_[pos_++];
      if (c == '{') {
        openGroup();
      } else if (c == '}') {
        closeGroup();
      } else if (c == '\\') {
        controlSequence();
      } else if (c == '\r' || c == '\n') {
        // Line breaks of the file are no part of the text.
      } else {
        character(fromCodePage(static_cast<unsigned char>(c)));
      }
    }
    // A trailing paragraph is kept only if it holds text, unlike \par, which keeps empty ones.
    endParagraph(false);
    return std::move(doc_);
  }

 private:
  State& state() { return stack_.back(); }

  void openGroup() {
    pendingSkip_ = 0;
    // The child starts with a copy of the parent's formatting; past kMaxDepth only the count
    // grows, so the closing braces still pair up.
    if (int(stack_.size()) < kMaxDepth) stack_.push_back(stack_.back());
    else ++excessDepth_;
  }

  void closeGroup() {
    pendingSkip_ = 0;
    // A '}' with no open group leaves the base state in place and is ignored.
    if (excessDepth_ > 0) --excessDepth_;
    else if (stack_.size() > 1) stack_.pop_back();
  }

  // A character of text, or one that stands in for the \uN before it.
  void character(char32_t c) {
    if (pendingSkip_ > 0) {
      --pendingSkip_;
      return;
    }
    emit(c);
  }

  void emit(char32_t c) {
    const State& s = stack_.back();
    if (s.skip) return;
    RtfRun run;
    run.bold = s.bold;
    run.italic = s.italic;
    run.underline = s.underline;
    run.halfPoints = s.halfPoints;
    auto& runs = paragraph_.runs;
    // Merges into the last run when the format matches, which keeps neighbouring runs different.
    if (runs.empty() || !runs.back().sameFormat(run)) runs.push_back(run);
    appendUtf8(runs.back().text, c);
  }

  void endParagraph(bool always) {
    // \par passes true so that blank lines survive as empty paragraphs.
    if (always || !paragraph_.runs.empty()) doc_.paragraphs.push_back(std::move(paragraph_));
    paragraph_ = RtfParagraph{};
  }

  static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void controlSequence() {
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    // A non-letter after the backslash is a one-character control symbol.
    if (!isLetter(c)) {
      ++pos_;
      controlSymbol(c);
      return;
    }
    const size_t start = pos_;
    while (pos_ < in_.size() && isLetter(in_[pos_]) && pos_ - start < kMaxWordLength) ++pos_;
    const std::string_view word = in_.substr(start, pos_ - start);
    // A word longer than any real one: drop its remaining letters too.
    while (pos_ < in_.size() && isLetter(in_[pos_])) ++pos_;
    bool hasParam = false;
    bool negative = false;
    int64_t param = 0;
    // '-' counts as a sign only when a digit follows it.
    if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && isDigit(in_[pos_ + 1])) {
      negative = true;
      ++pos_;
    }
    int digits = 0;
    while (pos_ < in_.size() && isDigit(in_[pos_])) {
      if (digits < kMaxParamDigits) param = param * 10 + (in_[pos_] - '0');
      ++digits;
      ++pos_;
      hasParam = true;
    }
    if (negative) param = -param;
    // A single space after the word is its delimiter, not text.
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the delimiter belongs to the word
    controlWord(word, hasParam, param);
  }

  void controlSymbol(char c) {
    switch (c) {
      case '\\':
      case '{':
      case '}':
        character(char32_t(c));
        break;
      case '~':
        character(0x00A0);
        break;
      case '_':
        character(0x2011);
        break;
      case '\'': {
        // If two hex digits do not follow, nothing is emitted, and the following characters are
        // read as ordinary text.
        if (pos_ + 1 < in_.size() && hexValue(in_[pos_]) >= 0 && hexValue(in_[pos_ + 1]) >= 0) {
          const int b = hexValue(in_[pos_]) * 16 + hexValue(in_[pos_ + 1]);
          pos_ += 2;
          character(fromCodePage(static_cast<unsigned char>(b)));
        }
        break;
      }
      case '*':
        // An optional destination: readers that do not know it skip it.
        state().skip = true;
        break;
      case '\r':
      case '\n':
        // A backslash before a line break acts as \par.
        if (pendingSkip_ == 0 && !state().skip) endParagraph(true);
        break;
      default:
        // \- (optional hyphen), \| and other symbols show nothing.
        break;
    }
  }

  void controlWord(std::string_view w, bool hasParam, int64_t param) {
    State& s = state();
    // "\b" and "\b1" turn bold on; "\b0" turns it off.
    const bool on = !hasParam || param != 0;
    if (w == "bin") {
      // Binary data: its bytes are no text and no syntax.
      const int64_t n = std::clamp<int64_t>(param, 0, int64_t(in_.size() - pos_));
      pos_ += size_t(n);
      return;
    }
    if (skippedDestinations().count(w)) {
      s.skip = true;
      return;
    }
    if (w == "u") {
      const int64_t v = param < 0 ? param + 65536 : param;
      pendingSkip_ = 0;
      if (!s.skip && v >= 0 && v <= 0x10FFFF) emit(char32_t(v));
      // Set after the emit so that the next uc characters are swallowed by character().
      pendingSkip_ = s.unicodeSkip;
      return;
    }
    // Any other control word ends a pending fallback.
    pendingSkip_ = 0;
    if (w == "b") s.bold = on;
    else if (w == "i") s.italic = on;
    else if (w == "ul") s.underline = on;
    else if (w == "ulnone") s.underline = false;
    else if (w == "fs") s.halfPoints = hasParam ? int(std::clamp<int64_t>(param, kMinHalfPoints, kMaxHalfPoints)) : 0;
    else if (w == "plain") s.bold = s.italic = s.underline = false, s.halfPoints = 0;
    else if (w == "uc") s.unicodeSkip = int(std::clamp<int64_t>(param, 0, 8));
    else if (w == "par" || w == "sect" || w == "page" || w == "row") {
      // Paragraph breaks inside skipped destinations create no paragraphs.
      if (!s.skip) endParagraph(true);
    } else if (w == "line") emit(0x2028);
    else if (w == "tab" || w == "cell") emit('\t');
    else if (w == "emdash") emit(0x2014);
    else if (w == "endash") emit(0x2013);
    else if (w == "bullet") emit(0x2022);
    else if (w == "lquote") emit(0x2018);
    else if (w == "rquote") emit(0x2019);
    else if (w == "ldblquote") emit(0x201C);
    else if (w == "rdblquote") emit(0x201D);
    // Every other word changes nothing that this reader shows.
  }

  std::string_view in_;
  size_t pos_ = 0;
  std::vector<State> stack_;
  int excessDepth_ = 0;
  int pendingSkip_ = 0;
  RtfParagraph paragraph_;
  RtfDocument doc_;
};

// Every '\n' ends a paragraph, even an empty one. '\r' is dropped. The last line counts only if it
// has text, so "a\n\n" gives "a" and one empty paragraph. All text goes into one run with no
// formatting.
RtfDocument readPlainText(std::string_view text) {
  RtfDocument doc;
  RtfParagraph p;
  auto flush = [&] {
    doc.paragraphs.push_back(std::move(p));
    p = RtfParagraph{};
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') continue;
    if (c == '\n') {
      flush();
      continue;
    }
    if (p.runs.empty()) p.runs.emplace_back();
    appendUtf8(p.runs.back().text, fromCodePage(static_cast<unsigned char>(c)));
  }
  if (!p.runs.empty()) flush();
  return doc;
}

void appendEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

}  // namespace

std::string RtfParagraph::text() const {
  std::string t;
  for (const RtfRun& r : runs) t += r.text;
  return t;
}

RtfDocument readRtf(std::string_view rtf) {
  size_t start = 0;
  while (start < rtf.size() && (rtf[start] == ' ' || rtf[start] == '\r' || rtf[start] == '\n' || rtf[start] == '\t'))
    ++start;
  // substr returns an empty view when start reaches the end, so blank input also goes to plain
  // text.
  if (rtf.substr(start, 5) != "{\\rtf") return readPlainText(rtf);
  return Reader(rtf.substr(start)).run();
}

std::string rtfDocumentToHtml(const RtfDocument& doc) {
  std::string out = "<html><body>";
  for (const RtfParagraph& p : doc.paragraphs) {
    out += "<p style=\"margin-top:0; margin-bottom:0; white-space:pre-wrap\">";
    // An empty paragraph gets a line break so that it still takes up height.
    if (p.runs.empty()) out += "<br/>";
    for (const RtfRun& r : p.runs) {
      std::string style;
      if (r.bold) style += "font-weight:bold;";
      if (r.italic) style += "font-style:italic;";
      if (r.underline) style += "text-decoration:underline;";
      if (r.halfPoints > 0) {
        // Half points become points: 25 gives "12.5pt" and 24 gives "12pt".
        style += "font-size:" + std::to_string(r.halfPoints / 2);
        if (r.halfPoints % 2) style += ".5";
        style += "pt;";
      }
      std::string text;
      appendEscaped(text, r.text);
      // U+2028 (\line) as a line break inside the paragraph.
      std::string withBreaks;
      for (size_t i = 0; i < text.size(); ++i) {
        // Escaping leaves these bytes as they are; the i += 2 and the loop's ++i step over all
        // three.
        if (text.compare(i, 3, "\xE2\x80\xA8") == 0) {
          withBreaks += "<br/>";
          i += 2;
        } else {
          withBreaks += text[i];
        }
      }
      if (style.empty()) out += withBreaks;
      else out += "<span style=\"" + style + "\">" + withBreaks + "</span>";
    }
    out += "</p>";
  }
  out += "</body></html>";
  return out;
}

}  // namespace tesmo::install
