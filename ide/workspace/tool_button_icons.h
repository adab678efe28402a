#pragma once
// The pictures of the main window's tool buttons, drawn in a few strokes:
// start-up neither searches the icon theme nor decodes image files for them.

#include <QIcon>

namespace tesmo::ide {

enum class ToolPicture { Open, Save, LoadSource, RemoveSource, NewSource, Compile, Search, Replace };

QIcon toolButtonIcon(ToolPicture picture);

}  // namespace tesmo::ide
