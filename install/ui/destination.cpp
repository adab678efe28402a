/*
 * Turns a typed destination into an absolute, cleaned path, expanding a leading "~" from `home`
 * and refusing anything still relative.
 */
#include "install/ui/destination.h"

#include <QDir>

namespace tesmo::install {

QString installDestination(const QString& typed, const QString& home, QString* refusal) {
  QString path = typed;
  // With an empty `home`, or a form such as "~x", nothing is expanded, so the check below refuses
  // it.
  if ((path == "~" || path.startsWith("~/")) && !home.isEmpty()) path = home + path.mid(1);
  if (!path.startsWith('/')) {
    if (refusal)
      *refusal = "The destination \"" + typed +
                 "\" is not a full path. Please type a directory that begins with / (or with ~/ for your home "
                 "directory), for example " + QDir::cleanPath(home + "/tesmo");
    return {};
  }
  return QDir::cleanPath(path);
}

}  // namespace tesmo::install
