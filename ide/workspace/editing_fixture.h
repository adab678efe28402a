#pragma once
// A shown main window with source pages built directly, for the editing
// tests.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "ide/workspace/ide_windows.h"
#include "ide/workspace/main_form.h"
#include "ide/editing/rich_edit.h"
#include "tests/support/modal.h"

namespace tesmo::ide {

class EditingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    windows_ = std::make_unique<IdeWindows>(dir_.path() + "/");
    form = windows_->Form1;
    form->show();
    form->workspace().setProjectExists(true);
    form->UpdateCommandStates();
  }
  void TearDown() override {
    test::expectAllModalsAnswered();
    windows_.reset();
  }

  TRichEdit* addPage(const QString& name, const QString& text) {
    form->AddSourcePage(name);
    TRichEdit* e = form->Sources[form->PageCount() - 1].Editor;
    e->setPlainText(text);
    e->document()->setModified(false);
    return e;
  }
  TRichEdit* editor(int i) const { return form->Sources[i].Editor; }

  // Lets the deferred work of the last event (the status refresh and the
  // tab expansion) run.
  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  TForm1* form = nullptr;
  IdeWindows& windows() { return *windows_; }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<IdeWindows> windows_;
};

}  // namespace tesmo::ide
