// The recent projects at the foot of the File menu, through the real menu.
#include <QMenu>

#include "ide/settings/user_settings.h"
#include "ide/workspace/additions_fixture.h"

namespace tesmo::ide {
namespace {

using test::SeenBox;
using test_support::AdditionsTest;
using test_support::readFile;
using test_support::writeFile;

// Adds helpers that make throwaway projects and read the recent entries straight from the File
// menu's actions.
class RecentProjectsTest : public AdditionsTest {
 protected:
  QString project(const QString& name) {
    // Each project holds one source with the text "text of <name>", so the first page's text shows
    // which project is open.
    const QString path = inProject(name + ".tpj");
    writeFile(inProject(name + ".prg"), "text of " + name.toLatin1());
    writeProject(path, {name});
    return path;
  }
  QStringList recentCaptions() const {
    QStringList out;
    for (QAction* a : f->File1->actions())
      if (a->objectName().startsWith("RecentProject") && !a->isSeparator()) out << a->text();
    return out;
  }
  QStringList recentTips() const {
    QStringList out;
    for (QAction* a : f->File1->actions())
      if (a->objectName().startsWith("RecentProject") && !a->isSeparator()) out << a->toolTip();
    return out;
  }
  // n counts from 1, as the objectNames do; the result is null when there is no such item.
  QAction* recent(int n) const { return f->findChild<QAction*>(QString("RecentProject%1").arg(n)); }
};

// The File menu's objectNames with no recent list; the recent items are expected to go in between
// N4 and Exit1.
const QStringList kDesignedFileMenu = {"New1", "N3", "Open1", "Save1", "SaveAs1", "N1", "Compile1", "N4", "Exit1"};

TEST_F(RecentProjectsTest, LastFourNewestFirstAboveExitAndKeptForTheNextStart) {
  EXPECT_EQ(fileMenuNames(), kDesignedFileMenu) << "no list yet: the menu as designed";
  // Starting the IDE alone does not create the settings file.
  EXPECT_FALSE(exists(home.configFile())) << "nothing written before there is something to keep";

  QStringList paths;
  for (const char* name : {"one", "two", "three", "four", "five"}) paths << project(name);
  for (const QString& p : paths) openProject(p);
  // After one to five the list is five, four, three, two. Reopening three gives three, five, four,
  // two, and one stays off.
  openProject(paths[2]);  // opened again: moves to the top, no double entry

  const QStringList expectedMenu = {"New1",           "N3",           "Open1",          "Save1",
                                    "SaveAs1",        "N1",           "Compile1",       "N4",
                                    "RecentProject1", "RecentProject2", "RecentProject3", "RecentProject4",
                                    "RecentProjectsEnd", "Exit1"};
  EXPECT_EQ(fileMenuNames(), expectedMenu);
  // Captions are numbered from &1 for keyboard access and show only the file name; the full path
  // is in the tool tip.
  EXPECT_EQ(recentCaptions(), QStringList({"&1 three.tpj", "&2 five.tpj", "&3 four.tpj", "&4 two.tpj"}));
  EXPECT_EQ(recentTips(), QStringList({paths[2], paths[4], paths[3], paths[1]}));

  // A project created or saved under a new name is recent too.
  const QString fresh = inProject("fresh.tpj");
  newProject(fresh);
  EXPECT_EQ(recentTips().first(), fresh);
  answerFileDialog(inProject("copy.tpj"));
  f->SaveAs1->trigger();
  // Before Save As the list is fresh, three, five, four. The copy goes on top, so four falls off.
  EXPECT_EQ(recentTips(), QStringList({inProject("copy.tpj"), fresh, paths[2], paths[4]}));

  restart();
  // The same list comes back from the settings file after a restart.
  EXPECT_EQ(recentTips(), QStringList({inProject("copy.tpj"), fresh, paths[2], paths[4]}));
  // One "recent=" line per entry, newest first, with each path in file-name encoding.
  EXPECT_EQ(readFile(home.configFile()),
            "tesmoide settings 1\nline-numbers=0\nrecent=" + QFile::encodeName(inProject("copy.tpj")) +
                "\nrecent=" + QFile::encodeName(fresh) + "\nrecent=" + QFile::encodeName(paths[2]) +
                "\nrecent=" + QFile::encodeName(paths[4]) + "\n");
}

TEST_F(RecentProjectsTest, ChoosingOneOpensItAndAMissingOneGoesWithAMessage) {
  const QString a = project("alpha"), b = project("beta");
  openProject(a);
  openProject(b);
  ASSERT_EQ(f->workspace().projectFileName(), b);

  // After alpha, then beta, the second item is alpha.
  recent(2)->trigger();
  EXPECT_EQ(f->workspace().projectFileName(), a);
  EXPECT_EQ(captions(), QStringList({"alpha"}));
  EXPECT_EQ(text(0), "text of alpha");
  // Reopening alpha moved it to the top.
  EXPECT_EQ(recentTips(), QStringList({a, b}));

  ASSERT_TRUE(QFile::remove(b));
  SeenBox seen;
  answerOk(&seen);
  // beta is now the second item, and its file is gone.
  recent(2)->trigger();
  EXPECT_EQ(seen.text, "The project \"" + b + "\" no longer exists; it is taken off the recent projects.");
  EXPECT_EQ(f->workspace().projectFileName(), a) << "the open project stays";
  // Only the missing entry goes, and the change is stored.
  EXPECT_EQ(recentTips(), QStringList({a}));
  restart();
  EXPECT_EQ(recentTips(), QStringList({a}));
}

TEST_F(RecentProjectsTest, ADamagedSettingsFileIsReportedAndKeptAside) {
  const QByteArray damaged = "tesmoide settings 1\nrecent=/x\ngarbage without equals\n";
  QDir().mkpath(QFileInfo(home.configFile()).path());
  writeFile(home.configFile(), damaged);
  SeenBox seen;
  restart([&] { test::answerNextMessageBox(QMessageBox::Ok, &seen); });
  // The warning may appear after start-up, so the test waits until no modal dialog is left.
  ASSERT_TRUE(test::waitUntil([] { return test::pendingModals() == 0; }));
  EXPECT_TRUE(seen.text.startsWith("The settings file \"" + home.configFile() + "\" cannot be used: line 3 is not "
                                   "a setting.\nThe defaults are in force."))
      << seen.text.toStdString();
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_EQ(fileMenuNames(), kDesignedFileMenu);
  // Reading a damaged file does not rewrite it.
  EXPECT_EQ(readFile(home.configFile()), damaged) << "left as it is until a setting is saved";

  // The next save keeps the damaged file under another name.
  const QString a = project("alpha");
  openProject(a);
  // Opening a project stores the recent list. The damaged text moves to ".damaged", and a fresh
  // file holds only the new setting.
  EXPECT_EQ(readFile(home.configFile() + ".damaged"), damaged);
  EXPECT_EQ(readFile(home.configFile()),
            "tesmoide settings 1\nline-numbers=0\nrecent=" + QFile::encodeName(a) + "\n");
}

}  // namespace
}  // namespace tesmo::ide
