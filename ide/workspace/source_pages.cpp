// The source table: one tab sheet and one editor per open source, in tab
// order. Pages are appended only at the end and only the last page is ever
// destroyed, so tab order, table order and name slots always agree.

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ide/settings/preferences.h"
#include "platform/code_page.h"
#include "ide/workspace/main_form.h"
#include "ide/editing/rich_edit.h"
#include "platform/file_io.h"
#include "platform/io_error.h"

namespace tesmo::ide {

void TForm1::AddSourcePage(const QString& name) {
  const int n = PageCount;
  // The name goes into slot n.
  ProjectRecord.setSlotName(n, ansiString(name));
  // The tab sheet becomes the last tab.
  auto* sheet = new QWidget;
  sheet->setObjectName(QString("TabSheet%1").arg(n + 1));
  Sources[n].Sheet = sheet;
  // The editor, owned by the sheet.
  auto* editor = new TRichEdit(sheet);
  editor->setObjectName(QString("RichEdit%1").arg(n + 1));
  Sources[n].Editor = editor;
  auto* l = new QVBoxLayout(sheet);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(editor);
  PageControl1->blockSignals(true);
  PageControl1->addTab(sheet, name);
  PageControl1->blockSignals(false);
  // Its events.
  editor->OnKeyDown = [this](TRichEdit* e, int key, Qt::KeyboardModifiers m) { RichEditKeyDown(e, key, m); };
  editor->OnMouseDown = [this](TRichEdit* e, Qt::MouseButton b, Qt::KeyboardModifiers m) {
    RichEditMouseDown(e, b, m);
  };
  editor->OnSelectionChange = [this](TRichEdit* e) { richselectchange(e); };
  AttachTabKey(editor);
  editor->IsMenuShortcut = [this](const QKeyEvent* k) {
    QKeySequence seq(k->keyCombination());
    for (QAction* a : {Cut1, Copy1, Paste1})
      if (a->isEnabled() && a->shortcut() == seq) return true;
    return false;
  };
  // The editor font of the settings in force.
  editor->setFont(editorFont(SettingsInForce.fontName, SettingsInForce.fontSize));
  // Not modified; no word wrap; tabs and returns as text; no word wrap; tabs and returns as text;
  // both scroll bars (set by the editor itself).
  editor->document()->setModified(false);
  // Show the page area.
  PageControl1->setVisible(true);
  editor->setVisible(true);
  editor->setEnabled(true);
  // Join the shared typing mode.
  OverwriteSyncing = true;
  if (statusText(1) == "Overwrite") {
    QKeyEvent insert(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &insert);
  }
  OverwriteSyncing = false;
  // Find and Replace follow from the page count.
  PageCount = n + 1;
  PageAdded(n);
  UpdateCommandStates();
}

void TForm1::RemoveAllPages() {
  PageControl1->blockSignals(true);
  for (int i = 0; i < PageCount; ++i) {
    delete Sources[i].Editor;
    delete Sources[i].Sheet;
    Sources[i] = {};
  }
  PageControl1->blockSignals(false);
  PageCount = 0;
  ++PagesGeneration;
  PageControl1->setVisible(false);
  // The mark's page is gone, and with it the mark's text on the status bar.
  if (ErrorMark.Present) setStatusText(2, QString());
  ErrorMark.Present = false;
  UpdateCommandStates();
}

void TForm1::RemoveLastPage() {
  if (PageCount == 0) return;
  const int last = PageCount - 1;
  ProjectRecord.clearSlot(last);
  if (ErrorMark.Present && ErrorMark.Source == last) {
    ErrorMark.Present = false;
    setStatusText(2, QString());
  }
  PageControl1->blockSignals(true);
  delete Sources[last].Editor;
  delete Sources[last].Sheet;
  PageControl1->blockSignals(false);
  Sources[last] = {};
  PageCount = last;
  ++PagesGeneration;
  UpdateCommandStates();
}

int TForm1::CurrentPage() const { return PageCount > 0 ? PageControl1->currentIndex() : -1; }

TRichEdit* TForm1::CurrentEditor() const {
  int i = CurrentPage();
  return i >= 0 && i < PageCount ? Sources[i].Editor : nullptr;
}

void TForm1::ActivatePage(int i) { PageControl1->setCurrentIndex(i); }

namespace {
// The largest source a page loads: far beyond any voice system's source, and
// small enough for the editor to take at once.
constexpr size_t kMaxSourceBytes = size_t(16) << 20;
}  // namespace

void TForm1::LoadPageText(int i, const QString& path) {
  std::vector<uint8_t> bytes;
  try {
    bytes = readWholeFile(path.toStdString(), kMaxSourceBytes);
  } catch (const NotRegularFileError&) {
    throw;  // says what the name stands for
  } catch (const FileTooLargeError&) {
    throw;  // names the size
  } catch (const IoError&) {
    throw OpenFileError(path.toStdString());
  }
  TRichEdit* ed = Sources[i].Editor;
  const bool modified = ed->document()->isModified();
  const QByteArray text(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  ed->setPlainTextBytes(text);
  ed->document()->setModified(modified);
  PageLoaded(i, path, text);
}

void TForm1::SavePageText(int i, const QString& path) {
  QByteArray bytes = Sources[i].Editor->plainTextBytes();
  try {
    writeFileAtomic(path.toStdString(), bytes.constData(), size_t(bytes.size()));
  } catch (const IoError&) {
    throw CreateFileError(path.toStdString());
  }
  PageSaved(i, path, bytes);
}

QString TForm1::PageCaption(int i) const { return PageControl1->tabText(i); }

void TForm1::SetPageCaption(int i, const QString& caption) { PageControl1->setTabText(i, caption); }

QString TForm1::ProjectDirectory() const { return QFileInfo(ProjectFileName).absolutePath(); }

}  // namespace tesmo::ide
