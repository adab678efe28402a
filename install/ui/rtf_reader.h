#pragma once
// Reading "readme.rtf": the text of ordinary RTF with its paragraphs and
// the character formats bold, italic, underline and font size. Everything
// else (font and colour tables, pictures, document information, fields'
// instructions, unknown control words) is skipped and never shown.
//
// Input is untrusted: any byte sequence gives a document, group nesting and
// numbers are bounded, and the output grows linearly with the input.

#include <string>
#include <string_view>
#include <vector>

namespace tesmo::install {

struct RtfRun {
  std::string text;  // UTF-8
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int halfPoints = 0;  // font size in half points, 0 = the viewer's own

  bool sameFormat(const RtfRun& o) const {
    return bold == o.bold && italic == o.italic && underline == o.underline && halfPoints == o.halfPoints;
  }
};

struct RtfParagraph {
  std::vector<RtfRun> runs;  // neighbouring runs differ in format
  std::string text() const;
};

struct RtfDocument {
  std::vector<RtfParagraph> paragraphs;
};

// Parses `rtf`. Text that does not start with "{\rtf" is read as plain
// text, one paragraph per line. Characters are in the document's 8-bit code
// page (Windows-1252); \uN gives a Unicode character.
RtfDocument readRtf(std::string_view rtf);

// The document as HTML for a rich text view: one paragraph per <p>,
// blanks and tabs kept, text escaped.
std::string rtfDocumentToHtml(const RtfDocument& doc);

inline std::string rtfToHtml(std::string_view rtf) { return rtfDocumentToHtml(readRtf(rtf)); }

}  // namespace tesmo::install
