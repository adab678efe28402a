#pragma once
// Rules for the names of sources and project files, free of windows.

#include <QString>

namespace tesmo::ide {

// Longest source name the commands create.
inline constexpr int kMaxSourceNameLength = 8;

// The part of `typed` before its first "." (all of it when there is none).
QString cutAtFirstDot(const QString& typed);

// `path` with the extension of its file-name part replaced by ".tpj", or
// ".tpj" appended when the file-name part has no dot.
QString withProjectExtension(const QString& path);

// Whether two source names are equal when the letters A to Z are compared
// without regard to case (other characters must match exactly).
bool sameSourceName(const QString& a, const QString& b);

// Whether the compiler's command line carries `name` as one source name:
// no blank or control character (which would split it or end it) and no
// leading "-" (which would read as an option).
bool fitsCommandLine(const QString& name);

// Whether `name` can stand for a file in the project directory: not empty,
// no path separator (so a name never leads outside the directory), every
// character in the single-byte code page the project file stores, and
// carried whole by the compiler's command line.
bool isUsableSourceName(const QString& name);

}  // namespace tesmo::ide
