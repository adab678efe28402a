/*
 * Reads a keyword index text into entries sorted by lower-cased keyword, with a parallel vector of
 * those lower-cased keys that both lookups binary-search. parse must fill the two vectors in step,
 * since find and nearest return positions in folded_ that callers use as indexes into entries_.
 */
#include "platform/help_index.h"

#include <QList>
#include <algorithm>
#include <numeric>

namespace tesmo {

HelpIndex HelpIndex::parse(QStringView text) {
  std::vector<HelpIndexEntry> read;
  for (QStringView line : text.split(u'\n')) {
    if (line.endsWith(u'\r')) line.chop(1);
    const QStringView trimmed = line.trimmed();
    // The ';' test runs on the trimmed line, so an indented comment is skipped too, and a line of
    // blanks counts as empty.
    if (trimmed.isEmpty() || trimmed.startsWith(u';')) continue;
    // The first tab of the raw line splits keyword from anchor; later tabs stay inside the anchor,
    // and trimming only removes blanks at the ends.
    const qsizetype tab = line.indexOf(u'\t');
    if (tab < 0) continue;
    HelpIndexEntry e{line.left(tab).trimmed().toString(), line.mid(tab + 1).trimmed().toString()};
    if (e.keyword.isEmpty() || e.anchor.isEmpty()) continue;
    read.push_back(std::move(e));
  }
  // A stable sort keeps the first of equal keywords in front, so dropping
  // the later ones keeps the first anchor the file gives.
  std::vector<QString> folded;
  folded.reserve(read.size());
  for (const HelpIndexEntry& e : read) folded.push_back(e.keyword.toLower());
  std::vector<size_t> order(read.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return folded[a] < folded[b]; });
  HelpIndex index;
  for (size_t i : order) {
    if (!index.folded_.empty() && index.folded_.back() == folded[i]) continue;
    index.entries_.push_back(std::move(read[i]));
    index.folded_.push_back(folded[i]);
  }
  return index;
}

int HelpIndex::find(QStringView keyword) const {
  const QString key = keyword.toString().toLower();
  auto it = std::lower_bound(folded_.begin(), folded_.end(), key);
  if (it == folded_.end() || *it != key) return -1;
  return int(it - folded_.begin());
}

int HelpIndex::nearest(QStringView keyword) const {
  if (folded_.empty()) return -1;
  const QString key = keyword.toString().toLower();
  auto common = [&](const QString& s) {
    qsizetype n = 0;
    while (n < s.size() && n < key.size() && s[n] == key[n]) ++n;
    return n;
  };
  // When no entry shares even one character with the key, best stays 0, every entry ties, and the
  // result is the entry at the key's place, or the last entry.
  qsizetype best = 0;
  for (const QString& s : folded_) best = std::max(best, common(s));
  // place is where key would sort in index order. For "rez" among record and return, both share
  // two characters and place is past return, so the loop finds no tie at or after it and return,
  // the last before, wins.
  const int place = int(std::lower_bound(folded_.begin(), folded_.end(), key) - folded_.begin());
  int before = -1;
  for (int i = 0; i < int(folded_.size()); ++i) {
    if (common(folded_[i]) != best) continue;
    if (i >= place) return i;
    before = i;
  }
  return before;
}

}  // namespace tesmo
