#pragma once
// Paths between Qt's strings and the file system's bytes, encoded the one
// way the file system expects (QFile::encodeName).

#include <QFile>
#include <QString>

#include "platform/path.h"

namespace tesmo {

inline Path toPath(const QString& path) { return Path(QFile::encodeName(path).toStdString()); }

inline QString toQString(const Path& path) { return QFile::decodeName(QByteArray::fromStdString(path.str())); }

}  // namespace tesmo
