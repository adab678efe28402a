#pragma once
// The destination directory as the user typed it, made into the absolute,
// cleaned path that the install creates, registers and publishes.

#include <QString>

namespace tesmo::install {

// A leading "~" alone or followed by "/" stands for `home`. The result is
// absolute and cleaned (no repeated separators, no "." or ".." components,
// no trailing separator except for "/" itself). A path that is still
// relative (or empty) is refused: the result is empty and `refusal` holds
// the text to show.
QString installDestination(const QString& typed, const QString& home, QString* refusal);

}  // namespace tesmo::install
