/*
 * Turns the runtime's "Text|pattern" filter strings into Qt name filters and runs a modal
 * non-native QFileDialog with them. ExecuteFileDialog builds its filters through
 * nameFiltersFromRuntime and writes back into the settings only when a file was accepted.
 */
#include "ide/workspace/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>


namespace tesmo::ide {

QStringList nameFiltersFromRuntime(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList out;
  // Parts are read as pairs of text and patterns; a lone trailing text is skipped:
  // "Project|*.tpj|All|*.*|Extra" splits into 5 parts, so i takes 0 and 2 and stops at 4, because
  // 5 < 5 fails.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString text = parts[i].trimmed();
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      if (p == "*.*") p = "*";
    }
    const QString list = patterns.join(' ');
    // The text usually names its patterns already ("Files (*.tpj)"): the
    // parenthesised part is then replaced by the converted patterns.
    const qsizetype open = text.lastIndexOf('(');
    // Only a closing parenthesis at the very end counts as the text's own pattern list: "Files
    // (*.tpj)" becomes "Files", while "A (b) c" is kept whole.
    if (open >= 0 && text.endsWith(')')) text = text.left(open).trimmed();
    // An entry with empty text is just its pattern list, such as "*.tpj".
    out << (text.isEmpty() ? list : text + " (" + list + ")");
  }
  return out;
}

bool ExecuteFileDialog(TFileDialogSettings& settings, FileDialogKind kind, QWidget* parent,
                       const QString& objectName, const QString& directory) {
  QFileDialog dialog(parent);
  dialog.setObjectName(objectName);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setDirectory(directory.isEmpty() ? QDir::currentPath() : directory);
  dialog.setNameFilters(nameFiltersFromRuntime(settings.Filter));
  if (kind == FileDialogKind::Open) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(settings.MustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  // An accepted dialog with no name or an empty one counts as a cancel, so settings.FileName is
  // left as it was.
  if (files.isEmpty() || files.front().isEmpty()) return false;
  settings.FileName = QFileInfo(files.front()).absoluteFilePath();
  return true;
}

}  // namespace tesmo::ide
