// Source commands: New Source, Load Source, Remove Source and Rename. They
// change the set of pages and keep the project record's name slots in step.

#include <fcntl.h>
#include <cerrno>
#include <unistd.h>

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>

#include "platform/code_page.h"
#include "ide/workspace/file_dialog.h"
#include "ide/workspace/main_form.h"
#include "ide/editing/prompt_dialogs.h"
#include "ide/editing/rich_edit.h"
#include "ide/workspace/source_names.h"
#include "platform/command_guard.h"
#include "platform/file_io.h"
#include "platform/io_error.h"

namespace tesmo::ide {

namespace {
const char* const kSourceFilter = "Tesmo Source File (*.prg)|*.prg|All Files (*.*)|*.*";
const char* const kNameQuestion =
    "Enter new source name, 8 characters max., extension (.prg) will be added  :";
// The IDE fills at most this many of the MaxSources entries.
constexpr int kSourceLimit = MaxSources - 1;

std::string nativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Creates `path` empty when no file of that name exists. Returns false, and
// leaves the file alone, when one does. Raises IoError for other failures.
bool createNewEmptyFile(const QString& path) {
  int fd = ::open(nativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    IoError::raiseFromErrno();
  }
  ::close(fd);
  return true;
}
}  // namespace

namespace {
// Whether a source name must be asked again: too long, or one that the
// compiler's command line would split or read as an option.
bool askAgainFor(const QString& name) {
  return name.size() > kMaxSourceNameLength || (!name.isEmpty() && !fitsCommandLine(name));
}

// Asks through the input dialog until the answer, cut before its first ".",
// has at most 8 characters and fits the compiler's command line, or the
// question was not accepted. Edit1 holds what the caller put there; the
// user's text stays in it between questions.
bool askSourceName(TForm1* main, TInputForm* input, const QString& caption, const QString& question,
                   QString& name) {
  input->setWindowTitle(caption);
  input->Label1->setText(question);
  do {
    CentreOverMainWindow(input, main);
    input->exec();
    name = cutAtFirstDot(input->Edit1->text());
  } while (input->InputAccepted && askAgainFor(name));
  return input->InputAccepted;
}

void showTooManySources(QWidget* parent) {
  QMessageBox box(QMessageBox::Critical, "Error", "Too Many Sources!", QMessageBox::Ok, parent);
  box.setObjectName("TooManySourcesBox");
  box.exec();
}

void showNameClash(QWidget* parent, const QString& name) {
  QMessageBox box(QMessageBox::NoIcon, applicationTitle(), "File " + name + ".prg already exists !",
                  QMessageBox::Ok, parent);
  box.setObjectName("NameClashBox");
  box.exec();
}

// The index of an open page named like `name` (A to Z without regard to
// case), other than `except`, or -1.
int findPageNamed(const TForm1* f, const QString& name, int except = -1) {
  for (int i = 0; i < f->PageCount; ++i)
    if (i != except && sameSourceName(f->PageCaption(i), name)) return i;
  return -1;
}
}  // namespace

void TForm1::NewSource1Click() {
  if (PageCount >= kSourceLimit) {
    showTooManySources(this);
    return;
  }
  InputForm->Edit1->clear();
  QString name;
  if (!askSourceName(this, InputForm, "New source", kNameQuestion, name) || name.isEmpty()) return;
  if (!isUsableSourceName(name)) throw IoError(kInvalidFilename);
  // Two pages of one name would write one file.
  if (findPageNamed(this, name) >= 0) {
    showNameClash(this, name);
    return;
  }
  // A file of that name already in the project directory is never emptied:
  // it becomes the new page's text.
  const QString path = ProjectDirectory() + "/" + name + ".prg";
  const bool created = createNewEmptyFile(path);
  ProjectModified = true;
  AddSourcePage(name);
  const int page = PageCount - 1;
  if (!created) {
    try {
      LoadPageText(page, path);
    } catch (...) {
      RemoveLastPage();
      throw;
    }
  }
  ActivatePage(page);
  Sources[page].Editor->setFocus();
  UpdateCommandStates();
}

void TForm1::SpeedButton4Click() {
  if (PageCount >= kSourceLimit) {
    showTooManySources(this);
    return;
  }
  OpenDialog1.Filter = kSourceFilter;
  OpenDialog1.MustExist = true;
  QString path;
  if (DirectOpen) {
    path = DirectOpenPath;
  } else {
    if (!ExecuteFileDialog(OpenDialog1, FileDialogKind::Open, this, "OpenDialog1")) return;
    path = OpenDialog1.FileName;
  }
  QString name = cutAtFirstDot(QFileInfo(path).fileName());
  if (askAgainFor(name)) {
    InputForm->Edit1->setText(name);
    if (!askSourceName(this, InputForm, "Source name too long",
                       "Please rename source before loading, 8 chars max., extension (.prg) will be added  :",
                       name))
      return;
  }
  // An empty name names no file of its own: nothing to load.
  if (name.isEmpty()) return;
  if (!isUsableSourceName(name)) throw IoError(kInvalidFilename);
  if (findPageNamed(this, name) >= 0) {
    showNameClash(this, name);
    return;
  }
  const bool wasModified = ProjectModified;
  ProjectModified = true;
  AddSourcePage(name);
  const int page = PageCount - 1;
  ActivatePage(page);
  Sources[page].Editor->setFocus();
  try {
    LoadPageText(page, path);
  } catch (...) {
    // An empty page would replace the source's file by nothing at the next
    // save; the page goes again and the project is as it was.
    RemoveLastPage();
    ProjectModified = wasModified;
    UpdateCommandStates();
    throw;
  }
  // A text taken from anywhere but the page's own file is not on disk where
  // the project keeps it, so leaving asks to save it there.
  const QString own = ProjectDirectory() + "/" + name + ".prg";
  const bool ownFile = QFileInfo(path).absoluteFilePath() == QFileInfo(own).absoluteFilePath();
  Sources[page].Editor->document()->setModified(!ownFile);
  UpdateCommandStates();
  requestRepaint();
}

void TForm1::RemoveSource1Click() {
  if (PageCount > 0) {
    const int i = CurrentPage();
    const QString name = PageCaption(i);
    InputForm->setWindowTitle("Remove source");
    InputForm->Label1->setText("Sure to remove \"" + name + ".prg\" from project ?");
    InputForm->Edit1->setVisible(false);
    InputForm->CheckBox1->setVisible(true);
    CentreOverMainWindow(InputForm, this);
    InputForm->exec();
    InputForm->CheckBox1->setVisible(false);
    InputForm->Edit1->setVisible(true);
    if (InputForm->InputAccepted) {
      if (InputForm->CheckBox1->isChecked()) deleteFile(nativePath(ProjectDirectory() + "/" + name + ".prg"));
      // The removed page's text goes; the mark of a compile error moves
      // with the text it marks.
      if (ErrorMark.Present) {
        if (ErrorMark.Source == i) {
          ErrorMark.Present = false;
          setStatusText(2, QString());
        } else if (ErrorMark.Source > i) --ErrorMark.Source;
      }
      // The later pages move down one place with their editors, so each
      // keeps its text, formatting, undo history and modified flag: unsaved
      // changes of a moved page are still asked about. No file is involved.
      // Names move down in step; the last slot is cleared as when the last
      // page goes.
      const int last = PageCount - 1;
      for (int j = i; j < last; ++j) ProjectRecord.SourceNames[j] = ProjectRecord.SourceNames[j + 1];
      ProjectRecord.clearSlot(last);
      PageControl1->blockSignals(true);
      delete Sources[i].Editor;
      delete Sources[i].Sheet;
      PageControl1->blockSignals(false);
      for (int j = i; j < last; ++j) {
        Sources[j] = Sources[j + 1];
        Sources[j].Sheet->setObjectName(QString("TabSheet%1").arg(j + 1));
        Sources[j].Editor->setObjectName(QString("RichEdit%1").arg(j + 1));
      }
      Sources[last] = {};
      PageCount = last;
      ProjectModified = true;
      if (PageCount > 0) ActivatePage(i > 0 ? i - 1 : 0);
    }
  }
  if (PageCount == 0) PageControl1->setVisible(false);
  UpdateCommandStates();
}

void TForm1::RenameSource2Click() {
  const int i = CurrentPage();
  if (i < 0) return;
  const QString old = PageCaption(i);
  InputForm->Edit1->setText(old);
  QString name;
  if (!askSourceName(this, InputForm, "Rename source", kNameQuestion, name) || name.isEmpty()) return;
  if (!isUsableSourceName(name)) throw IoError(kInvalidFilename);
  if (findPageNamed(this, name, i) >= 0) {
    showNameClash(this, name);
    return;
  }
  ProjectModified = true;
  if (name != old) {
    // Never replaces an existing file; on failure the page keeps its name.
    renameNoReplace(nativePath(ProjectDirectory() + "/" + old + ".prg"),
                    nativePath(ProjectDirectory() + "/" + name + ".prg"));
  }
  SetPageCaption(i, name);
  ProjectRecord.setSlotName(i, ansiString(name));
  PageRenamed(i);
}

}  // namespace tesmo::ide
