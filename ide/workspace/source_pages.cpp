// The pages: one tab sheet and one editor for each of the workspace's
// sources, in its order. Each editor shows its source's document. Pages
// come and go as the workspace's sources do, so tab order, source order and
// name slots always agree.

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "ide/settings/preferences.h"
#include "ide/workspace/main_form.h"
#include "ide/editing/rich_edit.h"

namespace tesmo::ide {

void TForm1::AddSourcePage(const QString& name) { workspace_->addSource(name); }

void TForm1::RemoveAllPages() { workspace_->removeAllSources(); }

void TForm1::RemoveLastPage() { workspace_->removeLastSource(); }

void TForm1::LoadPageText(int i, const QString& path) { workspace_->loadSourceText(i, path); }

void TForm1::SavePageText(int i, const QString& path) { workspace_->saveSourceText(i, path); }

QString TForm1::PageCaption(int i) const { return workspace_->sourceName(i); }

QString TForm1::ProjectDirectory() const { return workspace_->projectDirectory(); }

int TForm1::CurrentPage() const { return PageCount() > 0 ? PageControl1->currentIndex() : -1; }

TRichEdit* TForm1::CurrentEditor() const {
  int i = CurrentPage();
  return i >= 0 && i < PageCount() ? Sources[i].Editor : nullptr;
}

void TForm1::ActivatePage(int i) { PageControl1->setCurrentIndex(i); }

void TForm1::pageAdded(int n) {
  // The tab sheet becomes the last tab.
  auto* sheet = new QWidget;
  sheet->setObjectName(QString("TabSheet%1").arg(n + 1));
  Sources[n].Sheet = sheet;
  // The editor, owned by the sheet, shows the source's document.
  auto* editor = new TRichEdit(sheet);
  editor->setObjectName(QString("RichEdit%1").arg(n + 1));
  editor->showDocument(workspace_->document(n));
  Sources[n].Editor = editor;
  auto* l = new QVBoxLayout(sheet);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(editor);
  PageControl1->blockSignals(true);
  PageControl1->addTab(sheet, workspace_->sourceName(n));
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
  // Not modified; no word wrap; tabs and returns as text; both scroll bars
  // (set by the editor itself).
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
  PageAdded(n);
}

void TForm1::pageRemoving(int i) {
  // The later pages move down one place with their editors, each keeping
  // its undo history and view.
  const int last = PageCount() - 1;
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
}

void TForm1::allPagesRemoved() {
  // Hidden first: removing the shown page would show the next one, only to
  // lay its whole text out for a page that goes too.
  PageControl1->setVisible(false);
  PageControl1->blockSignals(true);
  for (int i = 0; i < PageCount(); ++i) {
    delete Sources[i].Editor;
    delete Sources[i].Sheet;
    Sources[i] = {};
  }
  PageControl1->blockSignals(false);
}

void TForm1::activatePage(int i, bool focus) {
  ActivatePage(i);
  if (focus) Sources[i].Editor->setFocus();
}

void TForm1::pageRenamed(int i) {
  PageControl1->setTabText(i, workspace_->sourceName(i));
  PageRenamed(i);
}

void TForm1::pageLoaded(int i, const QString& path, const QByteArray& bytes) {
  // A new text shows from its start.
  TRichEdit* editor = Sources[i].Editor;
  editor->setTextCursor(QTextCursor(editor->document()));
  editor->ensureCursorVisible();
  PageLoaded(i, path, bytes);
}

void TForm1::pageSaved(int i, const QString& path, const QByteArray& bytes) { PageSaved(i, path, bytes); }

bool TForm1::maySaveSource(int i, const QString& path) { return MaySaveSource(i, path); }

}  // namespace tesmo::ide
