/*
 * A gtest fixture that builds the IDE's windows in SetUp, shows the main form and drives its menu
 * commands through the real actions. A command that opens a dialog blocks, so each helper queues
 * its answers with test::onNextModal before triggering the action. TearDown checks that every
 * queued answer was used before the windows are destroyed. The remaining helpers read state back
 * from the form: page text and modified flags, tab captions, the record's slot names, and which
 * command groups are enabled.
 */
#pragma once
// A running IDE over a temporary IDE directory and a temporary project
// directory, with helpers that answer its dialogs. The current directory,
// which no command may change, is restored after each test all the same.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <memory>

#include "ide/workspace/ide_windows.h"
#include "ide/workspace/main_form.h"
#include "ide/workspace/test_files.h"
#include "ide/editing/prompt_dialogs.h"
#include "ide/editing/rich_edit.h"
#include "platform/command_guard.h"
#include "tests/support/modal.h"

namespace tesmo::ide::test_support {

class WorkspaceTest : public ::testing::Test {
 protected:
  QTemporaryDir ideDir;
  QTemporaryDir projectDir;
  QString savedCwd;
  std::unique_ptr<IdeWindows> ide;
  // The main form, owned by ide; it is null until SetUp runs.
  TForm1* f = nullptr;

  void SetUp() override {
    savedCwd = QDir::currentPath();
    setApplicationTitle("TesmoIDE");
    ide = std::make_unique<IdeWindows>(ideDir.path() + "/");
    f = ide->Form1;
    f->show();
  }
  void TearDown() override {
    // Checked while the windows still exist, so an answer that no dialog took is reported against
    // this test.
    test::expectAllModalsAnswered();
    ide.reset();
    // Restored after ide is destroyed, so whatever the windows' teardown does to the current
    // directory is undone as well.
    QDir::setCurrent(savedCwd);
  }

  QString inProject(const QString& name) const { return projectDir.path() + "/" + name; }
  static bool exists(const QString& path) { return QFile::exists(path); }

  // ---- Answers, queued before the command that shows the window ----
  static void answerFileDialog(const QString& path, QString* objectName = nullptr,
                               QStringList* filters = nullptr) {
    // If the next modal is not a file dialog, the failure is recorded and the window is closed by
    // its frame so the command can return instead of hanging.
    test::onNextModal([=](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      if (!d) {
        ADD_FAILURE() << "expected a file dialog, got " << w->objectName().toStdString();
        test::closeByFrame(w);
        return;
      }
      // The out-parameters are filled before the file is selected, so a caller can check which
      // dialog and which filters the command used.
      if (objectName) *objectName = d->objectName();
      if (filters) *filters = d->nameFilters();
      d->selectFile(path);
      static_cast<QDialog*>(d)->accept();
      // A dialog that stays visible after accept did not take the selected path; rejecting it
      // unblocks the waiting command.
      if (d->isVisible()) {
        ADD_FAILURE() << "file dialog did not take " << path.toStdString();
        d->reject();
      }
    });
  }
  static void cancelFileDialog() { test::onNextModal([](QWidget* w) { test::closeByFrame(w); }); }
  // Types `text` into the input dialog and presses Ok; records the caption
  // and question when asked.
  static void answerInput(const QString& text, QString* caption = nullptr, QString* question = nullptr) {
    test::onNextModal([=](QWidget* w) {
      if (caption) *caption = w->windowTitle();
      if (question) *question = test::child<QLabel>(w, "Label1")->text();
      test::child<QLineEdit>(w, "Edit1")->setText(text);
      test::clickButton(w, "BitBtn1");
    });
  }
  static void cancelInput() { test::onNextModal([](QWidget* w) { test::clickButton(w, "BitBtn3"); }); }
  // Any answer other than mrYes or mrNo presses BitBtn3; for example, mrCancel ends the request
  // through that button.
  static void answerRequest(int answer, QString* question = nullptr) {
    test::onNextModal([=](QWidget* w) {
      if (question) *question = test::child<QLabel>(w, "Label1")->text();
      test::clickButton(w, answer == mrYes ? "BitBtn1" : answer == mrNo ? "BitBtn2" : "BitBtn3");
    });
  }
  static void answerOk(test::SeenBox* seen = nullptr) { test::answerNextMessageBox(QMessageBox::Ok, seen); }

  // ---- Commands through the real windows ----
  void newProject(const QString& path) {
    // The answers are queued in the order the New command is expected to show its windows: a
    // message box, the file dialog, then a second message box.
    answerOk();
    answerFileDialog(path);
    answerOk();
    f->New1->trigger();
  }
  void openProject(const QString& path) {
    answerFileDialog(path);
    f->Open1->trigger();
  }
  void newSource(const QString& name) {
    answerInput(name);
    f->NewSource1->trigger();
  }
  // page must be a valid index into f->Sources; it is not checked here.
  QString text(int page) const { return f->Sources[page].Editor->toPlainText(); }
  bool modified(int page) const { return f->Sources[page].Editor->document()->isModified(); }
  QStringList captions() const {
    QStringList out;
    for (int i = 0; i < f->PageCount(); ++i) out << f->PageCaption(i);
    return out;
  }
  // n is given by the caller rather than read from the record's source count, so a test can also
  // look at slots past the last source.
  QStringList slotNames(int n) const {
    QStringList out;
    for (int i = 0; i < n; ++i) out << QString::fromLatin1(f->workspace().record().slotName(i));
    return out;
  }
  // A project file listing `names`, with the given carets.
  void writeProject(const QString& path, const QStringList& names, const std::vector<int>& carets = {},
                    QRect bounds = QRect(30, 40, 600, 400)) {
    TProjectRecord r;
    r.Signature = {'T', 'P'};
    r.WindowLeft = bounds.left();
    r.WindowTop = bounds.top();
    r.WindowWidth = bounds.width();
    r.WindowHeight = bounds.height();
    r.SourceCount = int(names.size());
    for (int i = 0; i < names.size(); ++i) {
      r.setSlotName(i, names[i].toStdString());
      // A missing caret defaults to 0; for example, names {a,b,c} with carets {5} give carets 5,
      // 0, 0.
      r.CaretPositions[i] = i < int(carets.size()) ? carets[i] : 0;
    }
    // The path goes through QFile::encodeName so that it reaches the writer in the file system's
    // encoding.
    writeProjectRecord(QFile::encodeName(path).toStdString(), r);
  }
  // Which of the commands that need a project or a page are enabled.
  struct States {
    bool save, newSource, compile, remove, find, cut, paste, findNext;
  };
  // save and newSource are true only when all of their controls are enabled, while the other
  // fields are true when any one control is.
  States states() const {
    return {f->Save1->isEnabled() && f->SaveAs1->isEnabled() && f->SpeedButton2->isEnabled(),
            f->NewSource1->isEnabled() && f->AddSource1->isEnabled() && f->SpeedButton4->isEnabled() &&
                f->SpeedButton6->isEnabled(),
            f->Compile1->isEnabled() || f->SpeedButton3->isEnabled(),
            f->RemoveSource1->isEnabled() || f->RenameSource2->isEnabled() || f->SpeedButton5->isEnabled(),
            f->Find1->isEnabled() || f->Replace1->isEnabled() || f->SpeedButton7->isEnabled() ||
                f->SpeedButton8->isEnabled(),
            f->Cut1->isEnabled() || f->Copy1->isEnabled(),
            f->Paste1->isEnabled(),
            f->FindNext1->isEnabled()};
  }
  void expectNoPageCommands() const {
    States s = states();
    // Passes only when every control behind these six fields is disabled; save and newSource are
    // left unchecked.
    EXPECT_FALSE(s.compile || s.remove || s.find || s.cut || s.paste || s.findNext);
  }
};

}  // namespace tesmo::ide::test_support
