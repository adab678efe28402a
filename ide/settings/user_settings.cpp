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

QString samePathKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Makes the directory `path` with whatever parents it lacks. A failure is
// left for the write into it to report.
void makeDirectories(FileSystem& files, const Path& path) {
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
  QList<QByteArray> lines = text.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  if (lines.isEmpty() || lines.first() != kHeader) return fail("it does not begin with \"" + kHeader + "\"");
  UserSettingValues v;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0) return fail(QString("line %1 is not a setting").arg(i + 1));
    const QByteArray key = line.left(eq);
    const QByteArray value = line.mid(eq + 1);
    if (key == "line-numbers") {
      if (value != "0" && value != "1") return fail(QString("line %1 has a bad value").arg(i + 1));
      v.LineNumbers = value == "1";
    } else if (key == "recent") {
      // Never a path the file could not hold when written back.
      if (value.isEmpty() || value.contains('\0') || value.contains('\r'))
        return fail(QString("line %1 has a bad path").arg(i + 1));
      if (v.RecentProjects.size() >= kMaxRecentProjects) return fail("it lists too many recent projects");
      v.RecentProjects << QFile::decodeName(value);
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
    if (++n > kMaxRecentProjects) break;
    out += "recent=" + bytes + "\n";
  }
  return out;
}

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
    : path_(path.isEmpty() ? defaultPath() : path), files_(&files) {}

QString UserSettingsFile::defaultPath() {
  return QFile::decodeName(QByteArray::fromStdString(XdgDirs::fromEnvironment().configHome)) +
         "/tesmo/tesmoide.conf";
}

QString UserSettingsFile::load() {
  values = {};
  damaged_ = false;
  const Path path = toPath(path_);
  if (!isThere(*files_, path)) return {};
  const QString head = "The settings file \"" + path_ + "\" cannot be used: ";
  const QString tail = ".\nThe defaults are in force. The file is kept as it is; when a setting is saved, it is "
                       "renamed to \"" + QFileInfo(path_).fileName() + ".damaged\" first.";
  QByteArray text;
  try {
    const std::vector<uint8_t> bytes = files_->readWhole(path, size_t(kMaxFileSize));
    text = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  } catch (const FileTooLargeError&) {
    damaged_ = true;
    return head + "it is too large" + tail;
  } catch (const NotRegularFileError&) {
    damaged_ = true;
    return head + "it is not a regular file" + tail;
  } catch (const IoError& e) {
    damaged_ = true;
    return head + QString::fromLocal8Bit(e.what()) + tail;
  }
  QString why;
  std::optional<UserSettingValues> v = parseUserSettings(text, &why);
  if (!v) {
    damaged_ = true;
    return head + why + tail;
  }
  values = *v;
  return {};
}

QString UserSettingsFile::save() {
  const Path path = toPath(path_);
  try {
    makeDirectories(*files_, toPath(QFileInfo(path_).absolutePath()));
    if (damaged_) {
      // The damaged file stays, under a name of its own.
      bool kept = !isThere(*files_, path);
      for (int n = 1; !kept && n <= 99; ++n) {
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
