// Project commands: New Project, Open Project, Save Project, Save Project As,
// the save-changes questions and the writes of the project file and of one
// source page.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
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
const char* const kProjectFilter = "Tesmo Project File (*.tpj)|*.tpj|All Files (*.*)|*.*";

void showInformation(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Information, "Information", text, QMessageBox::Ok, parent);
  box.setObjectName("InformationBox");
  box.exec();
}

// Places the window's frame at (left, top) with the outer size given.
void setOuterBounds(QWidget* w, const QRect& bounds) {
  w->move(bounds.topLeft());
  const QSize frame = w->frameGeometry().size() - w->geometry().size();
  w->resize(std::max(0, bounds.width() - frame.width()), std::max(0, bounds.height() - frame.height()));
}

void showSkippedSource(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, parent);
  box.setObjectName("MissingSourceBox");
  box.exec();
}

// The bounds a window restored from a project file takes within the screen's
// working area `area`: never larger than the area, and at least partly
// visible. A window that lies wholly outside, or all but a strip too narrow
// to take hold of, is moved inside; others keep their place, off the edges
// included. Computed wide, since the stored numbers may be anything.
// The least part of a window, in pixels along each axis, that must lie on
// the screen for the user to take hold of it.
constexpr long long kGrip = 32;

QRect keepOnScreen(int32_t left, int32_t top, int32_t width, int32_t height, const QRect& area) {
  auto place = [](long long origin, long long extent, long long areaOrigin, long long areaExtent) {
    const long long areaEnd = areaOrigin + areaExtent;
    const long long visible = std::min(origin + extent, areaEnd) - std::max(origin, areaOrigin);
    if (visible >= std::min(kGrip, extent)) return origin;
    return std::clamp(origin, areaOrigin, areaEnd - extent);
  };
  const long long w = std::clamp<long long>(width, 0, area.width());
  const long long h = std::clamp<long long>(height, 0, area.height());
  return QRect(int(place(left, w, area.left(), area.width())), int(place(top, h, area.top(), area.height())),
               int(w), int(h));
}
}  // namespace

int TForm1::AskSaveChanges(const QString& name) {
  CentreOverMainWindow(Form2, this);
  Form2->Label1->setText("Save changes to \"" + name + "\" ?");
  return Form2->exec();
}

int TForm1::QuerySaveChanges() {
  int answer = mrNone;
  if (ProjectModified) {
    answer = AskSaveChanges(QFileInfo(ProjectFileName).fileName());
    if (answer == mrCancel) return mrCancel;
    if (answer == mrYes) WriteProjectFile();
  }
  for (int i = 0; i < PageCount; ++i) {
    if (!Sources[i].Editor->document()->isModified()) continue;
    answer = AskSaveChanges(PageCaption(i));
    if (answer == mrCancel) return mrCancel;
    if (answer == mrYes) SaveSource(i);
  }
  return answer;
}

void TForm1::SaveSource(int i) {
  // A character that the source file cannot store is never replaced
  // unasked: the user learns which one and where, and may stop the save
  // (and with it the command that saves).
  const QString text = Sources[i].Editor->document()->toRawText();
  const qsizetype bad = unstorableCharacter(text);
  if (bad >= 0) {
    QMessageBox box(QMessageBox::Warning, applicationTitle(),
                    "Source \"" + PageCaption(i) + "\" holds the character \"" + characterAt(text, bad) + "\" (" +
                        codePointName(text, bad) + "), which a source file cannot store.\n"
                        "Save it with \"?\" in place of every such character?",
                    QMessageBox::Yes | QMessageBox::Cancel, this);
    box.setObjectName("UnstorableTextBox");
    box.setDefaultButton(QMessageBox::Cancel);
    if (box.exec() != QMessageBox::Yes) throw CommandCancelled();
  }
  // A full path, independent of the current directory. The write replaces
  // the file atomically; on failure the old file stays whole and the page
  // keeps its modified flag.
  const QString path = ProjectDirectory() + "/" + PageCaption(i) + ".prg";
  if (!MaySaveSource(i, path)) return;
  SavePageText(i, path);
  Sources[i].Editor->document()->setModified(false);
}

void TForm1::WriteProjectFile() {
  for (int i = 0; i < PageCount; ++i) {
    TRichEdit* ed = Sources[i].Editor;
    ProjectRecord.CaretPositions[i] = ed->toCrLfOffset(ed->SelStart());
  }
  const QRect bounds = frameGeometry();
  ProjectRecord.WindowLeft = bounds.left();
  ProjectRecord.WindowTop = bounds.top();
  ProjectRecord.WindowWidth = bounds.width();
  ProjectRecord.WindowHeight = bounds.height();
  ProjectRecord.SourceCount = PageCount;
  ProjectRecord.Signature = {'T', 'P'};
  writeProjectRecord(QFile::encodeName(ProjectFileName).toStdString(), ProjectRecord);
  ProjectModified = false;
}

void TForm1::New1Click() { NewProject(); }

void TForm1::NewProject() {
  QString text;
  if (DirectOpen) text += "To open selected sources, you must create also a project for them.\n";
  text += "Please select filename for new project.\n"
          "Project directory will also be the home directory for your voice system.";
  showInformation(this, text);
  SaveDialog1.Filter = kProjectFilter;
  if (!ExecuteFileDialog(SaveDialog1, FileDialogKind::Save, this, "SaveDialog1")) return;
  if (QuerySaveChanges() == mrCancel) return;
  RemoveAllPages();
  ProjectModified = false;
  ProjectExists = true;
  ProjectFileName = withProjectExtension(SaveDialog1.FileName);
  UpdateCommandStates();
  updateCaption();
  ProjectNamed();
  QDir::setCurrent(ProjectDirectory());
  if (!DirectOpen) {
    showInformation(this,
                    "To start working:\n"
                    "Select \"new source\" or \"load source\", or double-click Tesmo files\n"
                    "icons or simply drag-and-drop them into TesmoIDE window.");
  }
}

void TForm1::SpeedButton1Click() {
  OpenDialog1.Filter = kProjectFilter;
  OpenDialog1.MustExist = true;
  if (!DirectOpen && !ExecuteFileDialog(OpenDialog1, FileDialogKind::Open, this, "OpenDialog1")) return;
  if (QuerySaveChanges() == mrCancel) return;
  RemoveAllPages();
  ProjectFileName = DirectOpen ? DirectOpenPath : OpenDialog1.FileName;
  // The previous project's pages are gone. A file that fails to open leaves
  // the workspace without a project, so no command can write over it; the
  // user may open it again or save a new project there knowingly.
  auto leaveWithoutProject = [this] {
    ProjectExists = false;
    ProjectFileName.clear();
    ProjectModified = false;
    updateCaption();
    UpdateCommandStates();
  };
  TProjectRecord read = ProjectRecord;
  try {
    readProjectFile(QFile::encodeName(ProjectFileName).toStdString(), read);
  } catch (...) {
    ProjectRecord = read;
    leaveWithoutProject();
    throw;
  }
  // Every project file starts with "TP"; any other file (one chosen through
  // "All Files") is refused before its bytes are taken for names and window
  // bounds, and the record keeps what it held.
  if (read.Signature[0] != 'T' || read.Signature[1] != 'P') {
    const QString name = QFileInfo(ProjectFileName).fileName();
    leaveWithoutProject();
    throw AppError(("\"" + name + "\" is not a Tesmo project file").toLocal8Bit().toStdString());
  }
  ProjectRecord = read;
  QDir::setCurrent(ProjectDirectory());  // a failure is ignored
  ProjectExists = true;
  ProjectNamed();
  UpdateCommandStates();
  updateCaption();
  // Bounds from the file are kept within the screen's working area.
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
  setOuterBounds(this, keepOnScreen(ProjectRecord.WindowLeft, ProjectRecord.WindowTop, ProjectRecord.WindowWidth,
                                    ProjectRecord.WindowHeight, area));
  repaint();
  ProjectModified = false;

  // The loop reads names and carets from the record while AddSourcePage
  // writes names into it: slot PageCount never lies above slot i, so a
  // name is always read before it could be overwritten.
  const int listed = ProjectRecord.usableSourceCount();
  for (int i = 0; i < listed; ++i) {
    const QString name = textFromAnsi(ProjectRecord.slotName(i));
    const QString path = ProjectDirectory() + "/" + name + ".prg";
    // A name listed a second time (A to Z without regard to case, as New
    // Source and Rename compare) would give two pages that write one file,
    // the later save undoing the earlier: it is left out like a missing source.
    bool repeated = false;
    for (int k = 0; k < PageCount && !repeated; ++k) repeated = sameSourceName(PageCaption(k), name);
    if (repeated) {
      ProjectModified = true;
      showSkippedSource(this, "file \"" + name + ".prg\" is listed twice");
      continue;
    }
    // A name that is not a plain file name (a path separator would lead
    // outside the project directory) is treated as a missing source.
    if (!isUsableSourceName(name) || !fileExists(QFile::encodeName(path).toStdString())) {
      ProjectModified = true;
      showSkippedSource(this, "file \"" + name + ".prg\" does not exist");
      continue;
    }
    const int caret = ProjectRecord.CaretPositions[i];
    AddSourcePage(name);
    const int page = PageCount - 1;
    try {
      LoadPageText(page, path);
    } catch (const AppError& e) {
      // An empty page must never stand for a file it could not read: the
      // next save would replace the file by nothing. The source is left out
      // like a missing one, the error is shown, and the others still open.
      RemoveLastPage();
      ProjectModified = true;
      showApplicationError(QString::fromLocal8Bit(e.what()));
      continue;
    }
    TRichEdit* ed = Sources[page].Editor;
    ed->setSelection(ed->fromCrLfOffset(caret), 0);
    ed->document()->setModified(false);
  }
  ProjectRecord.SourceCount = PageCount;
  UpdateCommandStates();
  if (PageCount > 0) {
    ActivatePage(0);
    Sources[0].Editor->setFocus();
  }
  ProjectOpened();
  requestRepaint();
}

void TForm1::Save1Click() {
  WriteProjectFile();
  for (int i = 0; i < PageCount; ++i) SaveSource(i);
}

void TForm1::SaveAs1Click() {
  SaveDialog1.Filter = kProjectFilter;
  if (!ExecuteFileDialog(SaveDialog1, FileDialogKind::Save, this, "SaveDialog1")) return;
  ProjectFileName = withProjectExtension(SaveDialog1.FileName);
  updateCaption();
  QDir::setCurrent(ProjectDirectory());
  WriteProjectFile();
  ProjectNamed();
  for (int i = 0; i < PageCount; ++i) SaveSource(i);
}

}  // namespace tesmo::ide
