// The line-number gutter, switched in Preferences through the real dialog.
#include <QCheckBox>
#include <QTest>

#include "ide/settings/preferences.h"
#include "ide/workspace/additions_fixture.h"

namespace tesmo::ide {
namespace {

using test_support::AdditionsTest;
using test_support::readFile;

// The fixture drives the real Preferences dialog from the menu and checks the first editors it
// opens; `f`, `ideDir`, `home` and the page helpers come from AdditionsTest.
class LineNumbersTest : public AdditionsTest {
 protected:
  // Opens Preferences from the menu, sets the box and leaves by `button`.
  void setInPreferences(bool on, const char* button, bool* shownChecked = nullptr) {
    // The handler is set before the menu item is triggered because the dialog runs modally. It
    // only returns once the handler has clicked a button.
    test::onNextModal([=](QWidget* w) {
      auto* box = test::child<QCheckBox>(w, "LineNumbersBox");
      // This is read before the box is changed, so it records what the dialog loaded from the
      // settings in force.
      if (shownChecked) *shownChecked = box->isChecked();
      EXPECT_EQ(box->text(), "Show line numbers");
      box->setChecked(on);
      test::clickButton(w, button);
    });
    f->Preferences1->trigger();
  }
  // How far the text area starts right of the editor's frame.
  static int textLeft(TRichEdit* e) { return e->viewport()->x() - e->frameWidth(); }
  // The gutter counts as on only when three things agree: the editor's flag, the gutter widget's
  // visibility, and a text area pushed right by it.
  static bool gutterOn(TRichEdit* e) {
    return e->lineNumbersVisible() && e->lineNumberGutter()->isVisible() && textLeft(e) > 0;
  }
};

TEST_F(LineNumbersTest, OffByDefaultOnAfterOkNotAfterCancelAndKeptForTheNextStart) {
  const QString pfs = ideDir.path() + "/TesmoIDE.pfs";
  const QByteArray pfsBefore = readFile(pfs);
  newProject(inProject("p.tpj"));
  newSource("a");
  TRichEdit* a = f->Sources[0].Editor;
  EXPECT_FALSE(a->lineNumbersVisible());
  EXPECT_EQ(textLeft(a), 0) << "the editor as designed";

  // The test expects BitBtn3 to close without applying and BitBtn1 to apply the box.
  setInPreferences(true, "BitBtn3");
  EXPECT_FALSE(a->lineNumbersVisible()) << "Cancel changes nothing";
  bool shown = true;
  setInPreferences(true, "BitBtn1", &shown);
  EXPECT_FALSE(shown) << "the box shows the setting in force, not what Cancel left";
  EXPECT_TRUE(gutterOn(a));
  newSource("b");
  EXPECT_TRUE(gutterOn(f->Sources[1].Editor)) << "a new page follows the setting";
  // The choice is kept in the per-user configuration file, not in the IDE directory's preferences
  // file.
  EXPECT_EQ(readFile(pfs), pfsBefore) << "TesmoIDE.pfs keeps its bytes";
  EXPECT_TRUE(readFile(home.configFile()).contains("\nline-numbers=1\n"));

  // Off again, on again across a restart.
  setInPreferences(false, "BitBtn1", &shown);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(a->lineNumbersVisible());
  EXPECT_EQ(textLeft(a), 0);
  // The gutter is switched on again before Save and the restart, so the reopened project's first
  // page must come back with it.
  setInPreferences(true, "BitBtn1");
  f->Save1->trigger();
  restart();
  openProject(inProject("p.tpj"));
  ASSERT_GT(f->PageCount(), 0);
  EXPECT_TRUE(gutterOn(f->Sources[0].Editor));
}

TEST_F(LineNumbersTest, TheGutterWidensWithTheLineCountAndPaintsWithoutChangingTheText) {
  newProject(inProject("p.tpj"));
  setInPreferences(true, "BitBtn1");
  newSource("a");
  TRichEdit* e = f->Sources[0].Editor;
  e->setPlainText("1\n2\n3");
  const int narrow = textLeft(e);
  QString many;
  // 12345 lines need five-digit numbers where three lines need one, so the gutter must grow.
  for (int i = 0; i < 12345; ++i) many += "line\n";
  e->setPlainText(many);
  EXPECT_GT(textLeft(e), narrow);
  // The text area starts exactly where the gutter ends.
  EXPECT_EQ(e->lineNumberGutter()->width(), textLeft(e));
  e->lineNumberGutter()->repaint();
  e->setSelection(0, 0);
  // Painting the gutter and moving the selection must leave the document's text untouched.
  EXPECT_EQ(e->toPlainText(), many);
}

}  // namespace
}  // namespace tesmo::ide
