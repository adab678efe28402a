#pragma once
// The program's four icons, in their resource order: the application, source
// files, TBJ files and project files. Drawn, so they need no image plugin.

#include <QIcon>
#include <QImage>

namespace tesmo {

enum class IconId { MAINICON = 0, PRGICON = 1, TBJICON = 2, TPJICON = 3 };

QImage iconImage(IconId id, int size);
QIcon icon(IconId id);

}  // namespace tesmo
