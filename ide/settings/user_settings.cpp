/*
 * Reads and writes the per-user text settings through a FileSystem. load() reads the whole file
 * (capped at 64 KiB), parses it into values and notes in damaged_ when the file was there but
 * unusable; save() formats values and writes them atomically. When load() set damaged_, save()
 * first renames the file aside, so a save must follow the load that found the damage for that copy
 * to be kept. withRecentProject() keeps the recent list deduplicated and capped before it is
 * stored.
 */
#include "ide/settings/user_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/io_error.h"
#include "platform/qt_path.h"
#include "platform/xdg.h"

namespace tesmo::ide {

namespace {
const QByteArray kHeader = "tesmoide settings 1";
// Far above anything this file holds; a larger one is not ours.
constexpr qint64 kMaxFileSize = 64 * 1024;

// Cleaning the absolute path makes "/p/./x.tpj" and "/p/x.tpj" give the same key.
QString samePathKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Makes the directory `path` with whatever parents it lacks. A failure is
// left for the write into it to report.
void makeDirectories(FileSystem& files, const Path& path) {
  // The recursion stops at a path that exists, at an empty path, or where parent() gives the path
  // itself, so the parents are made before their children.
  if (path.empty() || files.status(path).exists()) return;
  const Path parent = path.parent();
  if (parent != path) makeDirectories(files, parent);
  try {
    files.makeDirectory(path);
  } catch (const IoError&) {
  }
}

bool isThere(FileSystem& files, const Path& path) { return files.linkStatus(path).exists(); }
}  // namespace

std::optional<UserSettingValues> parseUserSettings(const QByteArray& text, QString* why) {
  auto fail = [&](const QString& reason) -> std::optional<UserSettingValues> {
    if (why) *why = reason;
    return std::nullopt;
  };
  // The lines are read in place, each up to its line break; an empty piece
  // after the last line break is no line.
  const QByteArrayView all(text);
  qsizetype begin = 0;
  const auto nextLine = [&] {
    const qsizetype end = all.indexOf('\n', begin);
    const QByteArrayView line = all.sliced(begin, (end < 0 ? all.size() : end) - begin);
    begin += line.size() + 1;
    return line;
  };
  static const QString noHeader = QString::fromUtf8("it does not begin with \"" + kHeader + "\"");
  if (nextLine() != QByteArrayView(kHeader)) return fail(noHeader);
  UserSettingValues v;
  for (qsizetype i = 1; begin < all.size(); ++i) {
    const QByteArrayView line = nextLine();
    const qsizetype eq = line.indexOf('=');
    // A line with no '=' (eq is -1) or with an empty key (eq is 0) fails the whole parse.
    if (eq <= 0) return fail(QString("line %1 is not a setting").arg(i + 1));
    const QByteArrayView key = line.first(eq);
    const QByteArrayView value = line.sliced(eq + 1);
    if (key == "line-numbers") {
      if (value != "0" && value != "1") return fail(QString("line %1 has a bad value").arg(i + 1));
      v.LineNumbers = value == "1";
    } else if (key == "recent") {
      // Never a path the file could not hold when written back.
      if (value.isEmpty() || value.contains('\0') || value.contains('\r'))
        return fail(QString("line %1 has a bad path").arg(i + 1));
      // The fifth recent line fails the parse rather than being dropped.
      if (v.RecentProjects.size() >= kMaxRecentProjects) return fail("it lists too many recent projects");
      v.RecentProjects << QFile::decodeName(value.toByteArray());
    }
  }
  return v;
}

QByteArray formatUserSettings(const UserSettingValues& values) {
  QByteArray out = kHeader + "\n";
  out += "line-numbers=" + QByteArray(values.LineNumbers ? "1" : "0") + "\n";
  int n = 0;
  for (const QString& p : values.RecentProjects) {
    const QByteArray bytes = QFile::encodeName(p);
    if (bytes.isEmpty() || bytes.contains('\n') || bytes.contains('\r') || bytes.contains('\0')) continue;
    // Only stored paths count toward the limit, so a skipped path lets a later one in.
    if (++n > kMaxRecentProjects) break;
    out += "recent=" + bytes + "\n";
  }
  return out;
}

// The new path goes first as an absolute path, entries with the same key are dropped, and the list
// stops at four: [a, b, c, d] with c gives [c, a, b, d].
QStringList withRecentProject(const QStringList& list, const QString& path) {
  QStringList out{QFileInfo(path).absoluteFilePath()};
  const QString key = samePathKey(path);
  for (const QString& p : list) {
    if (samePathKey(p) == key) continue;
    if (out.size() >= kMaxRecentProjects) break;
    out << p;
  }
  return out;
}

UserSettingsFile::UserSettingsFile(const QString& path, FileSystem& files)
    : path_(path.isEmpty() ? defaultPath() : path), file_(toPath(path_)), files_(&files) {}

QString UserSettingsFile::defaultPath() {
  return QFile::decodeName(QByteArray::fromStdString(XdgDirs::fromEnvironment().configHome)) +
         "/tesmo/tesmoide.conf";
}

QString UserSettingsFile::load() {
  // Resetting values and damaged_ means a reload never keeps what an earlier load found.
  values = {};
  damaged_ = false;
  const Path& path = file_;
  if (!isThere(*files_, path)) return {};
  // The text for the user, built only when the file cannot be used.
  const auto damaged = [&](const QString& why) -> QString {
    damaged_ = true;
    const QString name = QFileInfo(path_).fileName();
    QString text;
    text.reserve(200 + path_.size() + why.size() + name.size());
    text += u"The settings file \"";
    text += path_;
    text += u"\" cannot be used: ";
    text += why;
    text += u".\nThe defaults are in force. The file is kept as it is; when a setting is saved, it is renamed to \"";
    text += name;
    text += u".damaged\" first.";
    return text;
  };
  QByteArray text;
  try {
    // A read over kMaxFileSize, a non-regular file or any other I/O error marks the file damaged,
    // each with its own reason.
    const std::vector<uint8_t> bytes = files_->readWhole(path, size_t(kMaxFileSize));
    text = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  } catch (const FileTooLargeError&) {
    return damaged("it is too large");
  } catch (const NotRegularFileError&) {
    return damaged("it is not a regular file");
  } catch (const IoError& e) {
    return damaged(QString::fromLocal8Bit(e.what()));
  }
  QString why;
  std::optional<UserSettingValues> v = parseUserSettings(text, &why);
  if (!v) return damaged(why);
  values = std::move(*v);
  return {};
}

QString UserSettingsFile::save() {
  const Path& path = file_;
  try {
    makeDirectories(*files_, toPath(QFileInfo(path_).absolutePath()));
    // damaged_ is cleared only once the file has been moved aside or is gone, so a rename that
    // throws leaves it set for the next save.
    if (damaged_) {
      // The damaged file stays, under a name of its own.
      bool kept = !isThere(*files_, path);
      for (int n = 1; !kept && n <= 99; ++n) {
        // The first copy is ".damaged", then ".damaged2" up to ".damaged99"; names already taken
        // are passed over.
        const Path aside = path.str() + ".damaged" + (n > 1 ? std::to_string(n) : std::string());
        if (isThere(*files_, aside)) continue;
        files_->renameNoReplace(path, aside);
        kept = true;
      }
      if (!kept) return "The settings file \"" + path_ + "\" was not written: its damaged copies are in the way.";
      damaged_ = false;
    }
    const QByteArray bytes = formatUserSettings(values);
    files_->writeAtomic(path, bytes.constData(), size_t(bytes.size()));
  } catch (const AppError& e) {
    return "The settings file \"" + path_ + "\" could not be written: " + QString::fromLocal8Bit(e.what());
  }
  return {};
}

}  // namespace tesmo::ide
