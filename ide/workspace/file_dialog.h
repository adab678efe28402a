#pragma once
// The IDE's file dialogs. A TFileDialogSettings holds what the commands set
// (the filter in the runtime's "Text|pattern|Text|pattern" form) and what
// the user chose; ExecuteFileDialog shows it as a modal Qt dialog.

#include <QString>
#include <QStringList>

class QWidget;

namespace tesmo::ide {

// A file dialog as the IDE uses it: a filter in the runtime's
// "Text|pattern|Text|pattern" form, and the chosen file name.
struct TFileDialogSettings {
  QString Filter;
  QString FileName;
  bool MustExist = false;
};

enum class FileDialogKind { Open, Save };

// Shows a non-native QFileDialog named `objectName`, opening in `directory`
// (the current directory when empty), with `settings.Filter`. An open dialog accepts only an existing
// file when `settings.MustExist`; a save dialog never asks before naming an
// existing file (the commands decide what to do with it). On acceptance the
// chosen absolute path goes to `settings.FileName` and the result is true;
// on cancel nothing changes and the result is false.
bool ExecuteFileDialog(TFileDialogSettings& settings, FileDialogKind kind, QWidget* parent,
                       const QString& objectName, const QString& directory = QString());

// "Text|pattern|Text|pattern" to Qt's name filters. Each entry keeps its text
// and lists its patterns in parentheses, as Qt reads them; "*.*" matches
// every file, as it does for the user of this system's files, so it becomes
// "*". A trailing text without a pattern is dropped.
QStringList nameFiltersFromRuntime(const QString& filter);

}  // namespace tesmo::ide
