#pragma once
// Source text for the editing benchmarks: lines of lower-case Tesmo-like
// words, about 50 characters each, `size` characters in all, the same for
// the same seed. It holds no upper-case letter, so a mixed-case needle never
// occurs in it.

#include <QLatin1String>
#include <QString>
#include <iterator>
#include <random>

namespace tesmo::bench {

inline QString sourceText(int size, unsigned seed) {
  static const char* words[] = {"play", "record", "goto", "label", "if", "then", "digit", "wait",
                                "message", "hangup", "answer", "voice", "card", "tone", "need"};
  std::mt19937 rng(seed);
  QString s;
  s.reserve(size + 64);
  int line = 0;
  while (s.size() < size) {
    const char* w = words[rng() % std::size(words)];
    s += QLatin1String(w);
    line += int(qstrlen(w));
    if (line > 45) {
      s += '\n';
      line = 0;
    } else {
      s += ' ';
      ++line;
    }
  }
  s.truncate(size);
  return s;
}

}  // namespace tesmo::bench
