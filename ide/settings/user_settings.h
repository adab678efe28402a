#pragma once
// The IDE's per-user settings beside TesmoIDE.pfs, which keeps its fixed
// record: whether editors show line numbers, and the recent projects. They
// live in $XDG_CONFIG_HOME/tesmo/tesmoide.conf, a text file:
//
//   tesmoide settings 1
//   line-numbers=0|1
//   recent=<project path>        (up to four lines, newest first)
//
// Paths are stored as the file system's bytes, so any name round-trips; a
// path holding a line break is never stored. A file that cannot be read or
// does not parse leaves the defaults in force. It is never written over
// without a word: the load says what is wrong, and the first save keeps the
// damaged file under another name before writing a new one.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/file_system.h"

namespace tesmo::ide {

inline constexpr int kMaxRecentProjects = 4;

struct UserSettingValues {
  bool LineNumbers = false;
  QStringList RecentProjects;  // newest first
  bool operator==(const UserSettingValues&) const = default;
};

// The text of the file, and back. Parsing fails (nullopt, with the reason
// in `why`) on a missing or unknown first line, a line without "=", a bad
// value or too many recent projects. Unknown keys are passed over, so that
// a later version's file still reads.
std::optional<UserSettingValues> parseUserSettings(const QByteArray& text, QString* why);
QByteArray formatUserSettings(const UserSettingValues& values);

// `list` with `path` put first: an entry naming the same file goes, and the
// list keeps at most kMaxRecentProjects entries.
QStringList withRecentProject(const QStringList& list, const QString& path);

class UserSettingsFile {
 public:
  // `path` empty: $XDG_CONFIG_HOME/tesmo/tesmoide.conf. The file is read
  // and written through `files`.
  explicit UserSettingsFile(const QString& path = QString(), FileSystem& files = realFileSystem());

  static QString defaultPath();
  QString path() const { return path_; }

  // Reads the file. A missing file gives the defaults quietly. Returns the
  // text to show the user when the file was there but could not be used;
  // the defaults are then in force. Empty otherwise.
  QString load();
  // Writes `values`. A damaged file found by load() is first renamed to
  // "<path>.damaged" (or ".damaged2", ... when that is taken). Returns the
  // text to show when the write failed, else empty.
  QString save();

  UserSettingValues values;

 private:
  QString path_;
  Path file_;  // path_ in the file system's encoding
  FileSystem* files_;
  bool damaged_ = false;
};

}  // namespace tesmo::ide
