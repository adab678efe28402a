#pragma once
// The keyword index of a help reference, without widgets.
//
// Index file format (UTF-8 text, LF or CR LF line ends):
//   - a line that is empty, holds only blanks, or begins with ';' is skipped;
//   - any other line is one entry: the keyword, a tab, and the name of the
//     anchor in the reference where the keyword's topic begins. Blanks
//     around both are dropped. A line without a tab, or with an empty
//     keyword or anchor, names no topic and is skipped.
// Keywords are compared without regard to case. A keyword listed a second
// time keeps its first anchor: each keyword leads to exactly one topic.

#include <QString>
#include <QStringView>
#include <vector>

namespace tesmo {

struct HelpIndexEntry {
  QString keyword;  // as the index spells it
  QString anchor;
};

class HelpIndex {
 public:
  HelpIndex() = default;
  static HelpIndex parse(QStringView text);

  // The entries in index order: sorted by their lower-cased keywords.
  const std::vector<HelpIndexEntry>& entries() const { return entries_; }

  // The entry whose keyword equals `keyword` without regard to case, or -1.
  int find(QStringView keyword) const;

  // Where a partial-key lookup of `key` positions the index: the entry that
  // shares the longest leading part with `key` (case-insensitively); among
  // several, the first at or after `key`'s place in index order, else the
  // last before it. -1 only for an empty index.
  int nearest(QStringView key) const;

 private:
  std::vector<HelpIndexEntry> entries_;
  std::vector<QString> folded_;  // lower-cased keywords, same order
};

}  // namespace tesmo
