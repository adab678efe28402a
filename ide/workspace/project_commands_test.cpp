// The project commands driven through the IDE's real windows.
#include <sys/stat.h>

#include <QTextCharFormat>
#include <QTextCursor>
#include <QScreen>
#include <QMessageBox>
#include <climits>

#include "ide/workspace/workspace_test_fixture.h"
#include "platform/file_io.h"

namespace tesmo::ide {
namespace {

using test::SeenBox;
using test_support::readFile;
using test_support::WorkspaceTest;
using test_support::writeFile;

// WorkspaceTest supplies the window f, the temporary project directory and the helpers that queue
// dialog answers.
class ProjectCommandsTest : public WorkspaceTest {};

// The path is encoded with QFile::encodeName so that non-ASCII names reach readProjectFile as the
// file system names them.
TProjectRecord readRecord(const QString& path) {
  TProjectRecord r;
  readProjectFile(QFile::encodeName(path).toStdString(), r);
  return r;
}

TEST_F(ProjectCommandsTest, NewProjectNamesTheFileAndWritesNothing) {
  // Whatever extension is typed, the project file ends in .tpj: "demo.txt" becomes "demo.tpj".
  const std::pair<const char*, const char*> typed[] = {{"demo", "demo.tpj"}, {"demo.txt", "demo.tpj"}};
  for (auto [name, expected] : typed) {
    SeenBox first, last;
    QString dialogName;
    QStringList filters;
    // Three modals come in order: the information box, the save dialog and the closing hint.
    answerOk(&first);
    answerFileDialog(inProject(name), &dialogName, &filters);
    answerOk(&last);
    f->New1->trigger();
    EXPECT_EQ(first.caption, "Information");
    EXPECT_EQ(first.text,
              "Please select filename for new project.\n"
              "Project directory will also be the home directory for your voice system.");
    EXPECT_EQ(last.text,
              "To start working:\nSelect \"new source\" or \"load source\", or double-click Tesmo files\n"
              "icons or simply drag-and-drop them into TesmoIDE window.");
    EXPECT_EQ(dialogName, "SaveDialog1");
    EXPECT_EQ(filters, QStringList({"Tesmo Project File (*.tpj)", "All Files (*)"}));
    EXPECT_EQ(f->workspace().projectFileName(), inProject(expected));
    EXPECT_EQ(f->windowTitle(), QString("Tesmo 1.17 - ") + expected);
  }
  // The dialog's directory follows the project while the process's current directory is left
  // unchanged.
  EXPECT_EQ(f->workspace().dialogDirectory(), projectDir.path());
  EXPECT_EQ(QDir::currentPath(), savedCwd);
  auto s = states();
  EXPECT_TRUE(s.save && s.newSource);
  expectNoPageCommands();
  // Leaving asks nothing and writes no file.
  EXPECT_EQ(f->QuerySaveChanges(), mrNone);
  EXPECT_EQ(QDir(projectDir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(ProjectCommandsTest, NewProjectFromTheShellSaysWhyAndSkipsTheClosingHint) {
  // An empty path puts the workspace in direct-open mode, the mode used when the shell hands files
  // over; New Project then explains why it is needed.
  f->workspace().beginDirectOpen(QString());
  SeenBox first;
  // Only one box is queued, because the closing hint is not shown in direct-open mode.
  answerOk(&first);
  answerFileDialog(inProject("shell"));
  f->New1->trigger();
  EXPECT_TRUE(first.text.startsWith("To open selected sources, you must create also a project for them.\n"
                                    "Please select filename for new project.\n"));
  EXPECT_EQ(f->workspace().projectFileName(), inProject("shell.tpj"));
}

TEST_F(ProjectCommandsTest, CancellingTheNewProjectDialogChangesNothing) {
  answerOk();
  // The information box is answered first, then the save dialog is cancelled, so no project comes
  // into being.
  cancelFileDialog();
  f->New1->trigger();
  EXPECT_FALSE(f->workspace().projectExists());
  EXPECT_EQ(f->windowTitle(), "Tesmo 1.17");
  EXPECT_FALSE(states().save || states().newSource);
}

TEST_F(ProjectCommandsTest, SavedProjectHasItsLayoutAndSavingTwiceWritesTheSameBytes) {
  newProject(inProject("demo"));
  newSource("main");
  newSource("menu");
  f->Sources[0].Editor->setPlainText("line one\nline two");
  // Offset 11 in "line one\nline two" counts one character per line break; in the file, with CR
  // LF, the same place is 12.
  f->Sources[0].Editor->setSelection(11, 0);  // "line one\nli|": CR LF offset 12
  // A position partly off the screen is written to the project file as it is.
  f->move(-40, -25);
  f->Save1->trigger();

  const auto bytes = readWholeFile(inProject("demo.tpj").toStdString());
  ASSERT_EQ(bytes.size(), 1384u);
  EXPECT_EQ(bytes[0], 'T');
  EXPECT_EQ(bytes[1], 'P');
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 0);
  TProjectRecord r = readRecord(inProject("demo.tpj"));
  EXPECT_EQ(r.SourceCount, 2);
  EXPECT_EQ(r.slotName(0), "main");
  EXPECT_EQ(r.slotName(1), "menu");
  EXPECT_EQ(r.CaretPositions[0], 12);
  // The 20 name slots of 64 bytes each start at byte 24; slots 2 to 19 are unused here and must be
  // all zero.
  for (size_t k = 24 + 2 * 64; k < 24 + 20 * 64; ++k) ASSERT_EQ(bytes[k], 0) << k;
  // Caret positions of 4 bytes each fill bytes 1304 to 1383; only the first two are in use.
  for (size_t k = 1304 + 2 * 4; k < 1384; ++k) ASSERT_EQ(bytes[k], 0) << k;
  const QRect frame = f->frameGeometry();
  EXPECT_EQ(QRect(r.WindowLeft, r.WindowTop, r.WindowWidth, r.WindowHeight), frame);
  EXPECT_EQ(readFile(inProject("main.prg")), "line one\r\nline two");
  EXPECT_FALSE(f->workspace().projectModified());
  EXPECT_FALSE(modified(0));

  // A second save with nothing changed must rewrite all 1384 bytes unchanged.
  f->Save1->trigger();
  EXPECT_EQ(readWholeFile(inProject("demo.tpj").toStdString()), bytes);
}

TEST_F(ProjectCommandsTest, OpenProjectRestoresBoundsAndCaretsAndSqueezesOutAMissingSource) {
  writeFile(inProject("main.prg"), "first\r\nsecond\r\n");
  writeFile(inProject("help.prg"), "abc");
  // Carets {8, 0, 999}: 8 lands inside "second", 999 lies past the end of "abc"; menu.prg is never
  // written, so it is missing.
  writeProject(inProject("demo.tpj"), {"main", "menu", "help"}, {8, 0, 999}, QRect(12, 33, 700, 520));
  newProject(inProject("other"));  // a state to leave
  // Leaving direct-open mode makes Open Project show its file dialog, as the dialog name checked
  // below shows.
  f->workspace().endDirectOpen();

  SeenBox missing;
  QString dialogName;
  answerFileDialog(inProject("demo.tpj"), &dialogName);
  // A missing source is reported once, and its page is left out of the list.
  answerOk(&missing);
  f->Open1->trigger();

  EXPECT_EQ(dialogName, "OpenDialog1");
  EXPECT_EQ(missing.caption, "TesmoIDE");
  EXPECT_EQ(missing.text, "file \"menu.prg\" does not exist");
  EXPECT_EQ(captions(), QStringList({"main", "help"}));
  EXPECT_EQ(text(0), "first\nsecond\n");
  EXPECT_EQ(text(1), "abc");
  // In "first\r\nsecond" offset 8 follows the 's'; without the CR the same place is 7.
  EXPECT_EQ(f->Sources[0].Editor->SelStart(), 7);  // CR LF offset 8 is "s|econd"
  // A stored offset past the end of the text puts the caret at the text's end, 3 for "abc".
  EXPECT_EQ(f->Sources[1].Editor->SelStart(), 3);  // beyond the text: its end
  EXPECT_FALSE(modified(0) || modified(1));
  EXPECT_EQ(f->CurrentPage(), 0);
  EXPECT_EQ(f->frameGeometry(), QRect(12, 33, 700, 520));
  EXPECT_EQ(f->windowTitle(), "Tesmo 1.17 - demo.tpj");
  EXPECT_EQ(f->workspace().dialogDirectory(), projectDir.path());
  EXPECT_EQ(QDir::currentPath(), savedCwd);
  // The record drops the missing source, so its count is 2.
  EXPECT_EQ(f->workspace().record().SourceCount, 2);
  auto s = states();
  EXPECT_TRUE(s.save && s.newSource && s.compile && s.remove && s.find);

  // The shortened list is offered for saving.
  QString question;
  // Dropping a missing source modifies the project's list, so leaving asks about it.
  answerRequest(mrYes, &question);
  EXPECT_EQ(f->QuerySaveChanges(), mrYes);
  EXPECT_EQ(question, "Save changes to \"demo.tpj\" ?");
  TProjectRecord r = readRecord(inProject("demo.tpj"));
  EXPECT_EQ(r.SourceCount, 2);
  EXPECT_EQ(r.slotName(0), "main");
  EXPECT_EQ(r.slotName(1), "help");
}

TEST_F(ProjectCommandsTest, CountsAndNamesFromTheFileAreNotTrusted) {
  // A source name that climbs out of the project directory must be refused, even though the file
  // exists.
  writeFile(projectDir.path() + "/../evil.prg", "outside");
  struct Case {
    QStringList names;
    int count;
    QStringList pages;
    int boxes;
  };
  writeFile(inProject("ok.prg"), "x");
  writeFile(inProject("a b.prg"), "x");
  writeFile(inProject("-x.prg"), "x");
  // Counts of 0 or below open nothing; each refused name raises one box and the remaining sources
  // still open.
  const Case cases[] = {
      {{"ok"}, 0, {}, 0},
      {{"ok"}, -4, {}, 0},
      {{"../evil", "ok"}, 2, {"ok"}, 1},
      // Names the compiler's command line cannot carry as one source.
      {{"a b", "-x", "ok"}, 3, {"ok"}, 2},
  };
  for (const Case& c : cases) {
    writeProject(inProject("p.tpj"), c.names);
    TProjectRecord r = readRecord(inProject("p.tpj"));
    r.SourceCount = c.count;
    writeProjectRecord(inProject("p.tpj").toStdString(), r);
    // Without this, the list shortened by the previous case would raise a save question first.
    f->workspace().setProjectModified(false);  // the previous case's list is not asked about
    answerFileDialog(inProject("p.tpj"));
    for (int k = 0; k < c.boxes; ++k) answerOk();
    f->Open1->trigger();
    EXPECT_EQ(captions(), c.pages) << c.count;
    EXPECT_EQ(f->PageControl1->isVisible(), !c.pages.isEmpty());
  }
  QFile::remove(projectDir.path() + "/../evil.prg");
}

// Twenty sources fill every slot of the record.
TEST_F(ProjectCommandsTest, AProjectOfTwentySourcesOpensAllOfThem) {
  QStringList names;
  for (int i = 0; i < 20; ++i) {
    names << QString("s%1").arg(i);
    writeFile(inProject(names.back() + ".prg"), names.back().toLatin1());
  }
  writeProject(inProject("big.tpj"), names);
  openProject(inProject("big.tpj"));
  EXPECT_EQ(f->PageCount(), 20);
  EXPECT_EQ(text(19), "s19");
}

TEST_F(ProjectCommandsTest, QuestionsNoKeepsEverythingAndCancelStopsAtOnce) {
  newProject(inProject("demo"));
  newSource("a");
  newSource("b");
  f->Sources[0].Editor->insertPlainText("edit a");
  f->Sources[1].Editor->insertPlainText("edit b");

  // No to every question: nothing saved, the same questions come again.
  for (int round = 0; round < 2; ++round) {
    QString q1, q2, q3;
    answerRequest(mrNo, &q1);
    answerRequest(mrNo, &q2);
    answerRequest(mrNo, &q3);
    EXPECT_EQ(f->QuerySaveChanges(), mrNo);
    EXPECT_EQ(QStringList({q1, q2, q3}),
              QStringList({"Save changes to \"demo.tpj\" ?", "Save changes to \"a\" ?", "Save changes to \"b\" ?"}));
  }
  EXPECT_FALSE(exists(inProject("demo.tpj")));
  // a.prg was created empty by New Source, and No left it that way.
  EXPECT_EQ(readFile(inProject("a.prg")), "");

  // Cancel at the project's question asks nothing about the sources, and
  // Open Project does nothing more.
  writeProject(inProject("other.tpj"), {});
  answerFileDialog(inProject("other.tpj"));
  // Cancel at the project's question stops Open Project at once: the old pages and project name
  // stay.
  answerRequest(mrCancel);
  f->Open1->trigger();
  EXPECT_EQ(f->PageCount(), 2);
  EXPECT_EQ(f->workspace().projectFileName(), inProject("demo.tpj"));

  // Cancel at the first source's question asks nothing about the second.
  answerRequest(mrYes);
  answerRequest(mrCancel);
  EXPECT_EQ(f->QuerySaveChanges(), mrCancel);
  EXPECT_TRUE(exists(inProject("demo.tpj")));
  EXPECT_TRUE(modified(0) && modified(1));

  // The window's close question follows the same answers.
  answerRequest(mrCancel);
  EXPECT_FALSE(f->close());
  EXPECT_TRUE(f->isVisible());
}

TEST_F(ProjectCommandsTest, AProjectFromTheShellAsksAboutChangesButShowsNoDialog) {
  newProject(inProject("demo"));
  // Adding a source modifies the project's list, so opening another project asks about it first.
  newSource("a");  // the project's list is now modified
  writeFile(inProject("b.prg"), "bee");
  writeProject(inProject("shell.tpj"), {"b"});
  f->workspace().beginDirectOpen(inProject("shell.tpj"));
  QString question;
  // In direct-open mode the project comes from the path given to beginDirectOpen, so the question
  // is the first modal.
  answerRequest(mrNo, &question);  // no file dialog comes before it
  f->Open1->trigger();
  EXPECT_EQ(question, "Save changes to \"demo.tpj\" ?");
  EXPECT_EQ(captions(), QStringList({"b"}));
  EXPECT_TRUE(f->workspace().directOpen());  // the command never clears it
}

// Save As writes the project file and every source into the new directory; the old directory is
// left as it was.
TEST_F(ProjectCommandsTest, SaveProjectAsWritesProjectAndEverySourceIntoTheNewDirectory) {
  QTemporaryDir other;
  newProject(inProject("demo"));
  newSource("a");
  newSource("b");
  f->Save1->trigger();
  f->Sources[1].Editor->insertPlainText("changed");
  // The typed ".txt" is replaced, as with New Project, giving copy.tpj.
  answerFileDialog(other.path() + "/copy.txt");
  f->SaveAs1->trigger();
  EXPECT_EQ(f->workspace().projectFileName(), other.path() + "/copy.tpj");
  EXPECT_EQ(f->windowTitle(), "Tesmo 1.17 - copy.tpj");
  EXPECT_EQ(readRecord(other.path() + "/copy.tpj").SourceCount, 2);
  EXPECT_EQ(readFile(other.path() + "/a.prg"), "");
  EXPECT_EQ(readFile(other.path() + "/b.prg"), "changed");
  EXPECT_EQ(readFile(inProject("b.prg")), "");  // the former directory keeps its files
  EXPECT_EQ(f->workspace().dialogDirectory(), other.path());
  EXPECT_EQ(QDir::currentPath(), savedCwd);
  EXPECT_FALSE(modified(1));
}

TEST_F(ProjectCommandsTest, EveryByteRoundTripsAndTheErrorMarkIsNeverWritten) {
  QByteArray all;
  // Every byte value from 1 to 255 except CR and LF, which are tested as line ends.
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') all.append(char(b));
  const QByteArray original = all + "\r\n" + all + "\r\n\r\nend";
  writeFile(inProject("bytes.prg"), original);
  writeProject(inProject("b.tpj"), {"bytes"});
  openProject(inProject("b.tpj"));
  QTextCursor c(f->Sources[0].Editor->document());
  // Colouring positions 3 to 40 changes the editor's formatting only; the saved bytes must still
  // equal the original.
  c.setPosition(3);
  c.setPosition(40, QTextCursor::KeepAnchor);
  QTextCharFormat red;
  red.setForeground(Qt::red);
  c.mergeCharFormat(red);
  f->Save1->trigger();
  EXPECT_EQ(readFile(inProject("bytes.prg")), original);
}

TEST_F(ProjectCommandsTest, AFailedSourceSaveKeepsTheModifiedFlagAndReportsTheFile) {
  newProject(inProject("demo"));
  newSource("a");
  f->Sources[0].Editor->insertPlainText("unsaved");
  QFile::remove(inProject("a.prg"));
  // A directory in place of a.prg makes creating the file fail.
  ASSERT_TRUE(QDir(projectDir.path()).mkdir("a.prg"));  // cannot be written as a file
  SeenBox error;
  answerOk(&error);
  f->Save1->trigger();
  EXPECT_EQ(error.text, "Cannot create file " + inProject("a.prg"));
  EXPECT_EQ(error.caption, "TesmoIDE");
  EXPECT_TRUE(modified(0));
  // The project file is written before the sources, so it exists although the source save failed.
  EXPECT_TRUE(exists(inProject("demo.tpj")));  // the project file was written before
}

TEST_F(ProjectCommandsTest, AProjectFileThatFailsToOpenLeavesNoProjectToOverwriteIt) {
  newProject(inProject("demo"));
  newSource("a");
  // 100 bytes are fewer than the 1384 of a project record.
  const QByteArray shortFile(100, 'x');
  writeFile(inProject("short.tpj"), shortFile);
  SeenBox error;
  answerFileDialog(inProject("short.tpj"));
  // New Source modified the current project's list, so Open asks first and No lets it go on.
  answerRequest(mrNo);  // the project's list was modified by New Source
  answerOk(&error);
  f->Open1->trigger();
  EXPECT_EQ(error.text, "Read beyond end of file");
  EXPECT_EQ(f->PageCount(), 0);
  EXPECT_FALSE(f->PageControl1->isVisible());
  EXPECT_EQ(f->windowTitle(), "Tesmo 1.17");
  auto s = states();
  EXPECT_FALSE(s.save || s.newSource);
  expectNoPageCommands();
  // After the failed open there is no project, so nothing is asked and short.tpj is never
  // overwritten.
  EXPECT_EQ(f->QuerySaveChanges(), mrNone);
  EXPECT_EQ(readFile(inProject("short.tpj")), shortFile);
}

TEST_F(ProjectCommandsTest, ASourceListedTwiceOpensOnceSoItsEditIsSaved) {
  writeFile(inProject("a.prg"), "original");
  writeFile(inProject("b.prg"), "bee");
  // "a" appears a second time and again as "A"; each repeat raises its own box, so names that
  // differ only in case count as the same file.
  writeProject(inProject("demo.tpj"), {"a", "b", "a", "A"});
  SeenBox twice, again;
  answerFileDialog(inProject("demo.tpj"));
  answerOk(&twice);
  answerOk(&again);
  f->Open1->trigger();
  EXPECT_EQ(captions(), QStringList({"a", "b"}));
  EXPECT_EQ(twice.text, "file \"a.prg\" is listed twice");
  EXPECT_EQ(again.text, "file \"A.prg\" is listed twice");
  EXPECT_EQ(twice.caption, "TesmoIDE");
  // The duplicates are dropped from the list, which marks the project modified.
  EXPECT_TRUE(f->workspace().projectModified());
  EXPECT_EQ(f->workspace().record().SourceCount, 2);

  f->Sources[0].Editor->insertPlainText("edited ");
  f->Save1->trigger();
  // Because a.prg has only one page, the edit is not lost to a second copy and is saved.
  EXPECT_EQ(readFile(inProject("a.prg")), "edited original");
  const TProjectRecord r = readRecord(inProject("demo.tpj"));
  EXPECT_EQ(r.SourceCount, 2);
  EXPECT_EQ(r.slotName(0), "a");
  EXPECT_EQ(r.slotName(1), "b");
}

// A window keeps a stored place when at least 32 pixels of it, or all of it if smaller, lie on the
// screen; otherwise it is clamped inside, and its size never exceeds the working area.
TEST_F(ProjectCommandsTest, RestoredBoundsStayWithinTheScreen) {
  const QRect area = f->screen()->availableGeometry();
  const int areaEnd = area.top() + area.height();
  const struct {
    const char* what;
    int32_t left, top, width, height;  // as the file holds them
    // For a negative size the width and height are clamped to 0, so the window takes whatever size
    // it allows and only the general bounds are checked.
    QRect expected;                    // empty: any size the window allows
  } cases[] = {
      {"inside", 12, 33, 500, 300, QRect(12, 33, 500, 300)},
      {"partly off the top left, as saved", -8, -8, 500, 300, QRect(-8, -8, 500, 300)},
      {"larger than the screen", 0, 0, 100000, 100000, area},
      {"far off to the left", -5000, 40, 500, 300, QRect(area.left(), 40, 500, 300)},
      {"far off below", 40, 90000, 500, 300, QRect(40, areaEnd - 300, 500, 300)},
      {"extremes", INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, area},
      {"negative size", 10, 10, -400, -300, QRect()},
  };
  writeFile(inProject("a.prg"), "a");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeProject(inProject("demo.tpj"), {"a"});
    TProjectRecord r = readRecord(inProject("demo.tpj"));
    r.WindowLeft = c.left;
    r.WindowTop = c.top;
    r.WindowWidth = c.width;
    r.WindowHeight = c.height;
    writeProjectRecord(QFile::encodeName(inProject("demo.tpj")).toStdString(), r);
    openProject(inProject("demo.tpj"));
    const QRect frame = f->frameGeometry();
    EXPECT_LE(frame.width(), area.width());
    EXPECT_LE(frame.height(), area.height());
    EXPECT_TRUE(frame.intersects(area));
    if (!c.expected.isEmpty()) {
      EXPECT_EQ(frame, c.expected);
    }
  }
}

TEST_F(ProjectCommandsTest, AFileThatIsNoProjectIsRefusedAndLeftAsItIs) {
  writeFile(inProject("a.prg"), "a");
  writeProject(inProject("demo.tpj"), {"a"});
  openProject(inProject("demo.tpj"));
  // The file has the length of a record but is refused as not a project file.
  const QByteArray junk(1384, 'x');  // a name in every slot, bounds of 2 GB
  writeFile(inProject("junk.txt"), junk);
  SeenBox error;
  answerFileDialog(inProject("junk.txt"));
  answerOk(&error);
  f->Open1->trigger();
  EXPECT_EQ(error.text, "\"junk.txt\" is not a Tesmo project file");
  EXPECT_EQ(f->PageCount(), 0);
  EXPECT_FALSE(f->workspace().projectExists());
  EXPECT_EQ(f->windowTitle(), "Tesmo 1.17");
  // The refused file leaves the previously opened record's first slot as "a".
  EXPECT_EQ(f->workspace().record().slotName(0), "a");  // the record took nothing from it
  EXPECT_EQ(readFile(inProject("junk.txt")), junk);
  // A project file opens again as before.
  openProject(inProject("demo.tpj"));
  EXPECT_EQ(captions(), QStringList({"a"}));
}

TEST_F(ProjectCommandsTest, ANameThatFillsItsSlotIsWrittenBackWhole) {
  const std::string name(64, 'n');
  writeFile(inProject(QString::fromStdString(name) + ".prg"), "text");
  writeProject(inProject("demo.tpj"), {});
  TProjectRecord r = readRecord(inProject("demo.tpj"));
  r.SourceCount = 1;
  // All 64 bytes of the slot hold the name, with no terminating zero.
  r.SourceNames[0].fill('n');  // no zero byte within the slot
  writeProjectRecord(QFile::encodeName(inProject("demo.tpj")).toStdString(), r);
  openProject(inProject("demo.tpj"));
  ASSERT_EQ(captions(), QStringList({QString::fromStdString(name)}));
  f->Save1->trigger();
  // Saving must write back all 64 bytes, or the next open would look for a shorter name.
  EXPECT_EQ(readRecord(inProject("demo.tpj")).SourceNames[0], r.SourceNames[0]);
  openProject(inProject("demo.tpj"));  // no source is reported missing
  EXPECT_EQ(text(0), "text");
}

TEST_F(ProjectCommandsTest, SourcesUseTheWindowsCodePageAndKeepALoneCarriageReturn) {
  // Typographic characters take their bytes; a lone CR stays inside its line,
  // while a line that ends in LF alone gains its CR.
  const QByteArray original = "\x80 5 \x92quoted\x92 \x81\x8d\x8f\x90\x9d\rsame line\r\nnext\nlast";
  writeFile(inProject("cp.prg"), original);
  writeProject(inProject("demo.tpj"), {"cp"});
  openProject(inProject("demo.tpj"));
  TRichEdit* e = f->Sources[0].Editor;
  EXPECT_TRUE(e->toPlainText().startsWith(QString::fromUtf8("\u20ac 5 \u2019quoted\u2019 ")));
  // The lone CR stays inside the first line, so the three blocks are that line, "next" and "last".
  EXPECT_EQ(e->document()->blockCount(), 3);
  e->moveCursor(QTextCursor::End);
  e->insertPlainText(QString::fromUtf8(" \u2026"));
  f->Save1->trigger();
  // The line ending in LF alone gains a CR, and the appended character comes back as a single
  // byte.
  EXPECT_EQ(readFile(inProject("cp.prg")),
            QByteArray("\x80 5 \x92quoted\x92 \x81\x8d\x8f\x90\x9d\rsame line\r\nnext\r\nlast \x85"));
}

TEST_F(ProjectCommandsTest, TextASourceFileCannotHoldIsReportedBeforeTheSaveAndNeverReplacedUnasked) {
  newProject(inProject("demo"));
  newSource("a");
  newSource("b");
  // The first source holds only characters the source file can store; the second holds two it
  // cannot.
  f->Sources[0].Editor->insertPlainText(QString::fromUtf8("\u20ac ok"));
  f->Sources[1].Editor->insertPlainText(QString::fromUtf8("x \u2192 y \U0001F600"));
  SeenBox box;
  // Cancel at the box stops the save: a has already been written, b keeps its old empty file and
  // its modified flag.
  test::answerNextMessageBox(QMessageBox::Cancel, &box);
  f->Save1->trigger();
  EXPECT_EQ(box.caption, "TesmoIDE");
  EXPECT_EQ(box.text, QString::fromUtf8("Source \"b\" holds the character \"\u2192\" (U+2192), which a source file "
                                        "cannot store.\nSave it with \"?\" in place of every such character?"));
  EXPECT_EQ(readFile(inProject("a.prg")), "\x80 ok");
  EXPECT_EQ(readFile(inProject("b.prg")), "");  // New Source created it empty
  EXPECT_TRUE(modified(1));

  // Cancel there also keeps the IDE open when it is closed.
  answerRequest(mrYes);
  test::answerNextMessageBox(QMessageBox::Cancel);
  EXPECT_FALSE(f->close());
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(readFile(inProject("b.prg")), "");

  // Yes writes "?" for each such character, because the user said so.
  test::answerNextMessageBox(QMessageBox::Yes);
  f->Save1->trigger();
  // Each character that cannot be stored becomes "?"; the last one comes out as two, as the
  // expected bytes show.
  EXPECT_EQ(readFile(inProject("b.prg")), "x ? y ??");
  EXPECT_FALSE(modified(1));
}

// A pipe named as the project (as the desktop hands one over) or as one of
// its sources is refused at once; the other sources still open.
TEST_F(ProjectCommandsTest, PipesNeverHoldOpenProject) {
  // A named pipe stands in the place of a project file; opening one for reading would wait for a
  // writer, so it must be refused before it is opened.
  ASSERT_EQ(::mkfifo(QFile::encodeName(inProject("pipe.tpj")).constData(), 0600), 0);
  SeenBox error;
  answerOk(&error);
  // The pipe is handed over as a direct open, so no file dialog comes first.
  f->workspace().beginDirectOpen(inProject("pipe.tpj"));
  f->Open1->trigger();
  f->workspace().endDirectOpen();
  EXPECT_EQ(error.text, "Cannot open file " + inProject("pipe.tpj") + ": it is not a regular file");
  EXPECT_EQ(f->windowTitle(), "Tesmo 1.17");

  ASSERT_EQ(::mkfifo(QFile::encodeName(inProject("pipe.prg")).constData(), 0600), 0);
  writeFile(inProject("ok.prg"), "x");
  writeProject(inProject("p.tpj"), {"pipe", "ok"});
  answerFileDialog(inProject("p.tpj"));
  answerOk(&error);
  f->Open1->trigger();
  EXPECT_EQ(error.text, "Cannot open file " + inProject("pipe.prg") + ": it is not a regular file");
  // The pipe source is reported and skipped, while ok still opens.
  EXPECT_EQ(captions(), QStringList({"ok"}));
}

}  // namespace
}  // namespace tesmo::ide
