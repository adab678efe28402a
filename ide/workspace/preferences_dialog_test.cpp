// The Preferences dialog as the user meets it: opened from the main window's
// menu, changed by clicks, the font chosen in the font dialog, and closed by
// Ok or Cancel.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFontDialog>
#include <QPushButton>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ide/settings/preferences.h"
#include "ide/workspace/ide_windows.h"
#include "ide/workspace/main_form.h"
#include "ide/editing/rich_edit.h"
#include "platform/command_guard.h"
#include "tests/support/modal.h"

namespace tesmo::ide {
namespace {

using test::clickButton;
using test::onNextModal;

class PreferencesDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setApplicationTitle("TesmoIDE");
    ASSERT_TRUE(dir_.isValid());
    ideDir_ = dir_.path() + "/";
  }
  void TearDown() override {
    test::expectAllModalsAnswered();
    windows_.reset();
  }
  void start() {
    windows_ = std::make_unique<IdeWindows>(ideDir_);
    f = windows_->Form1;
    f->show();
    p = f->Preferences;
  }
  void storeSettings(const TIdeSettings& s) {
    auto bytes = s.encode();
    QFile file(ideDir_ + "TesmoIDE.pfs");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  }
  TIdeSettings storedSettings() {
    QFile file(ideDir_ + "TesmoIDE.pfs");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray b = file.readAll();
    TIdeSettings s;
    if (b.size() == 36) s.decode(std::span<const uint8_t, 36>(reinterpret_cast<const uint8_t*>(b.constData()), 36));
    return s;
  }
  // Opens the dialog from the menu; `inside` runs while it is open and
  // must close it.
  void openPreferences(std::function<void(QWidget*)> inside) {
    onNextModal([this, inside](QWidget* w) {
      EXPECT_EQ(w, p);
      inside(w);
    });
    f->Preferences1->trigger();
    EXPECT_FALSE(p->isVisible());
  }
  // Queues the font dialog's answer: `family` at `size`, confirmed.
  void answerFontDialog(const QString& family, int size) {
    onNextModal([family, size](QWidget* w) {
      auto* dlg = qobject_cast<QFontDialog*>(w);
      ASSERT_TRUE(dlg);
      EXPECT_EQ(dlg->objectName(), "FontDialog1");
      EXPECT_TRUE(dlg->testOption(QFontDialog::MonospacedFonts));  // fixed-pitch fonts only
      dlg->setCurrentFont(QFont(family, size));
      dlg->accept();
    });
  }

  QTemporaryDir dir_;
  QString ideDir_;
  std::unique_ptr<IdeWindows> windows_;
  TForm1* f = nullptr;
  TPreferences* p = nullptr;
};

TEST_F(PreferencesDialogTest, OpensWithTheFontTextAndTheOptionsThatDependOnEachOther) {
  TIdeSettings s = defaultSettings();
  s.SimulationMode = true;
  s.SilenceCompression = true;
  s.SetCardInterrupt = false;
  s.CardInterrupt = 9;
  storeSettings(s);
  start();
  openPreferences([this](QWidget* w) {
    EXPECT_EQ(p->Label1->text(), "Font : Courier New, size 10");
    // Both stored as ticked: the silence option is shown unticked and grey.
    EXPECT_TRUE(p->CheckBox4->isChecked());
    EXPECT_FALSE(p->CheckBox8->isChecked());
    EXPECT_FALSE(p->CheckBox8->isEnabled());
    EXPECT_FALSE(p->SpinEdit1->isEnabled());
    p->CheckBox4->click();
    EXPECT_TRUE(p->CheckBox8->isEnabled());
    EXPECT_FALSE(p->CheckBox8->isChecked());
    p->CheckBox7->click();
    EXPECT_TRUE(p->SpinEdit1->isEnabled());
    p->CheckBox7->click();
    EXPECT_FALSE(p->SpinEdit1->isEnabled());
    EXPECT_EQ(p->SpinEdit1->value(), 9);
    clickButton(w, "BitBtn3");
  });
  EXPECT_TRUE(p->CheckBox4->isChecked());
}

// A font chosen and then cancelled reaches nothing; chosen and confirmed, it
// is stored and every open editor takes it at once.
TEST_F(PreferencesDialogTest, FontReachesTheEditorsOnlyWithOk) {
  start();
  f->workspace().setProjectExists(true);
  f->AddSourcePage("main");
  f->AddSourcePage("menu");
  const QFont before = f->Sources[0].Editor->font();

  struct Case {
    const char* button;
    bool applied;
  };
  for (const Case c : {Case{"BitBtn3", false}, Case{"BitBtn1", true}}) {
    SCOPED_TRACE(c.button);
    openPreferences([this, c, before](QWidget* w) {
      // The font dialog opens from the preferences' own event loop.
      answerFontDialog("DejaVu Sans Mono", 12);
      onNextModal([this, c, before](QWidget* again) {
        EXPECT_EQ(again, p);
        EXPECT_EQ(p->Label1->text(), "Font : DejaVu Sans Mono, size 12");
        EXPECT_EQ(f->Sources[1].Editor->font().family(), before.family());
        clickButton(again, c.button);
      });
      QTimer::singleShot(0, w, [w] { clickButton(w, "Button2"); });
    });
    for (int i = 0; i < 2; ++i) {
      QFont now = f->Sources[i].Editor->font();
      EXPECT_EQ(now.family(), c.applied ? "DejaVu Sans Mono" : before.family());
      EXPECT_EQ(now.pointSize(), c.applied ? 12 : before.pointSize());
    }
    EXPECT_EQ(storedSettings().fontName(), c.applied ? "DejaVu Sans Mono" : "Courier New");
    EXPECT_EQ(p->FontText(), c.applied ? "Font : DejaVu Sans Mono, size 12" : "Font : Courier New, size 10");
  }
}

// Only Ok and Cancel close the dialog: Escape, anywhere in it, does nothing
// and leaves the changed controls for Ok or Cancel to decide.
TEST_F(PreferencesDialogTest, EscapeDoesNotCloseIt) {
  start();
  openPreferences([this](QWidget* w) {
    p->CheckBox2->setChecked(!p->CheckBox2->isChecked());
    for (QWidget* target : {static_cast<QWidget*>(p->BitBtn1), static_cast<QWidget*>(p->CheckBox2),
                            static_cast<QWidget*>(p->SpinEdit1)}) {
      QTest::keyClick(target, Qt::Key_Escape);
      EXPECT_TRUE(w->isVisible());
    }
    clickButton(w, "BitBtn3");
  });
  EXPECT_EQ(p->CheckBox2->isChecked(), p->Record.CloseCompileWindow);
}

// Ok puts the changed controls in force for the commands; Cancel leaves the
// settings in force as they were, and the file as it was.
TEST_F(PreferencesDialogTest, OkPutsTheControlsInForceAndCancelKeepsTheOldOnes) {
  struct Case {
    const char* button;
    bool applied;
  };
  for (const Case c : {Case{"BitBtn1", true}, Case{"BitBtn3", false}}) {
    SCOPED_TRACE(c.button);
    TIdeSettings stored = defaultSettings();
    stored.CardInterrupt = 7;
    storeSettings(stored);
    start();
    const Settings before = f->settings();
    EXPECT_TRUE(before.autoSaveAll);
    EXPECT_TRUE(before.soundblasterSimulation);
    EXPECT_FALSE(before.closeCompileWindow);
    EXPECT_EQ(before.cardInterrupt, 7);
    EXPECT_EQ(before.fontName, "Courier New");
    openPreferences([&](QWidget* w) {
      p->CheckBox6->setChecked(false);
      p->CheckBox2->setChecked(true);
      p->CheckBox7->setChecked(true);
      p->SpinEdit1->setValue(9);
      clickButton(w, c.button);
    });
    const Settings& now = f->settings();
    if (c.applied) {
      EXPECT_FALSE(now.autoSaveAll);
      EXPECT_TRUE(now.closeCompileWindow);
      EXPECT_TRUE(now.useCardInterrupt);
      EXPECT_EQ(now.cardInterrupt, 9);
      EXPECT_EQ(storedSettings().CardInterrupt, 9);
    } else {
      EXPECT_EQ(now, before);
      EXPECT_EQ(storedSettings().encode(), stored.encode());
    }
    windows_.reset();
  }
}

// The first showing is centred over the main window for the size the
// dialog shows with, as every later one.
TEST_F(PreferencesDialogTest, FirstShowingIsCentredForItsShownSize) {
  start();
  f->setGeometry(100, 80, 640, 440);
  QPoint centres[2];
  for (QPoint& centre : centres) {
    openPreferences([&](QWidget* w) {
      centre = w->geometry().center();
      clickButton(w, "BitBtn3");
    });
  }
  EXPECT_EQ(centres[0], centres[1]);
  EXPECT_LE((centres[0] - f->geometry().center()).manhattanLength(), 2);
}

}  // namespace
}  // namespace tesmo::ide
