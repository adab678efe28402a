#include "ide/settings/user_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/file_io.h"
#include "platform/io_error.h"
#include "platform/xdg.h"

namespace tesmo::ide {

namespace {
const QByteArray kHeader = "tesmoide settings 1";
// Far above anything this file holds; a larger one is not ours.
constexpr qint64 kMaxFileSize = 64 * 1024;

QString samePathKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }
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

UserSettingsFile::UserSettingsFile(const QString& path) : path_(path.isEmpty() ? defaultPath() : path) {}

QString UserSettingsFile::defaultPath() {
  return QFile::decodeName(QByteArray::fromStdString(XdgDirs::fromEnvironment().configHome)) +
         "/tesmo/tesmoide.conf";
}

QString UserSettingsFile::load() {
  values = {};
  damaged_ = false;
  QFileInfo info(path_);
  if (!info.exists() && !info.isSymLink()) return {};
  const QString head = "The settings file \"" + path_ + "\" cannot be used: ";
  const QString tail = ".\nThe defaults are in force. The file is kept as it is; when a setting is saved, it is "
                       "renamed to \"" + QFileInfo(path_).fileName() + ".damaged\" first.";
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) {
    damaged_ = true;
    return head + file.errorString() + tail;
  }
  const QByteArray text = file.read(kMaxFileSize + 1);
  if (file.error() != QFileDevice::NoError) {
    damaged_ = true;
    return head + file.errorString() + tail;
  }
  if (text.size() > kMaxFileSize) {
    damaged_ = true;
    return head + "it is too large" + tail;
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
  const QByteArray native = QFile::encodeName(path_);
  try {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    if (damaged_) {
      // The damaged file stays, under a name of its own.
      bool kept = !QFileInfo(path_).exists() && !QFileInfo(path_).isSymLink();
      for (int n = 1; !kept && n <= 99; ++n) {
        const QByteArray aside = native + ".damaged" + (n > 1 ? QByteArray::number(n) : QByteArray());
        if (QFileInfo::exists(QFile::decodeName(aside)) || QFileInfo(QFile::decodeName(aside)).isSymLink())
          continue;
        renameNoReplace(native.toStdString(), aside.toStdString());
        kept = true;
      }
      if (!kept) return "The settings file \"" + path_ + "\" was not written: its damaged copies are in the way.";
      damaged_ = false;
    }
    const QByteArray bytes = formatUserSettings(values);
    writeFileAtomic(native.toStdString(), bytes.constData(), size_t(bytes.size()));
  } catch (const AppError& e) {
    return "The settings file \"" + path_ + "\" could not be written: " + QString::fromLocal8Bit(e.what());
  }
  return {};
}

}  // namespace tesmo::ide
