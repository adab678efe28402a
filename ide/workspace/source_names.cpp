/*
 * Implements the header's name rules with plain per-character tests. isUsableSourceName builds on
 * fitsCommandLine and the code-page lookup.
 */
#include "ide/workspace/source_names.h"

#include "platform/code_page.h"

namespace tesmo::ide {

QString cutAtFirstDot(const QString& typed) { return typed.section('.', 0, 0); }

QString withProjectExtension(const QString& path) {
  const qsizetype slash = path.lastIndexOf('/');
  const qsizetype dot = path.lastIndexOf('.');
  // A dot before the last slash belongs to a directory, so "a.b/c" becomes "a.b/c.tpj". With no
  // slash, slash is -1 and any dot counts.
  if (dot > slash) return path.left(dot) + ".tpj";
  return path + ".tpj";
}

bool sameSourceName(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  auto fold = [](QChar c) {
    ushort u = c.unicode();
    // Only ASCII a to z are folded, so "é" and "É" compare unequal.
    return (u >= 'a' && u <= 'z') ? ushort(u - 'a' + 'A') : u;
  };
  for (qsizetype i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

bool fitsCommandLine(const QString& name) {
  if (name.startsWith('-')) return false;
  for (QChar c : name)
    if (c.unicode() <= 0x20 || c.unicode() == 0x7F) return false;
  return true;
}

bool isUsableSourceName(const QString& name) {
  if (name.isEmpty() || name == "." || name == ".." || !fitsCommandLine(name)) return false;
  for (QChar c : name) {
    if (c == '/' || c == '\\' || c.unicode() == 0 || ansiFromChar(c.unicode()) < 0) return false;
  }
  return true;
}

}  // namespace tesmo::ide
