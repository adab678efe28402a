// The workspace's project and source commands and the compile error's mark,
// run without windows: questions are answered from a script, files live in
// a temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include "ide/workspace/scripted_prompts.h"
#include "ide/workspace/test_files.h"
#include "ide/workspace/workspace.h"
#include "platform/command_guard.h"
#include "platform/file_io.h"
#include "platform/io_error.h"
#include "platform/memory_file_system.h"

namespace tesmo::ide {
namespace {

using test_support::readFile;
using test_support::ScriptedPrompts;
using test_support::writeFile;
using Kind = ScriptedPrompts::Kind;

// Runs the workspace against the real file system (the constructor's default) and scripted
// prompts. TearDown fails the test when a scripted answer was left unused, or when any command
// changed the process's current directory.
class WorkspaceModelTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  ScriptedPrompts prompts;
  // Declared after `prompts` because members are built in declaration order, and the workspace
  // keeps a reference to the prompts it is given.
  Workspace ws{prompts};
  // Read when the fixture is built, before any command runs, so that TearDown can compare the
  // directory against it.
  const QString startDirectory = QDir::currentPath();

  // The title that the missing-source and name-clash boxes carry; the tests compare those boxes'
  // titles against "TesmoIDE".
  void SetUp() override { setApplicationTitle("TesmoIDE"); }
  void TearDown() override {
    EXPECT_TRUE(prompts.allAnswered());
    // No command moves the process to another directory.
    EXPECT_EQ(QDir::currentPath(), startDirectory);
  }

  QString in(const QString& name) const { return dir.path() + "/" + name; }
  // Writes a record through the path overload of writeProjectRecord. The "TP" signature is what
  // lets openProject accept the file. Each name goes into its slot in list order, with SourceCount
  // set to the number of names.
  void writeProject(const QString& path, const QStringList& names) {
    TProjectRecord r;
    r.Signature = {'T', 'P'};
    r.SourceCount = int(names.size());
    for (int i = 0; i < names.size(); ++i) r.setSlotName(i, names[i].toStdString());
    writeProjectRecord(QFile::encodeName(path).toStdString(), r);
  }

  // Scripts the three prompts of New Project: the first information box, the save dialog (answered
  // with a path in the temporary directory) and the closing "To start working" box, which appears
  // because no direct open is pending. clearAsked leaves prompts.asked() holding only the caller's
  // own questions.
  void newProject(const QString& name) {
    prompts.expectInform();
    prompts.answerSaveFile(in(name));
    prompts.expectInform();
    ws.newProject();
    prompts.clearAsked();
  }
  // Takes the direct-open path, so no file dialog needs scripting. endDirectOpen afterwards makes
  // later commands ask for their files again.
  void openProject(const QString& path) {
    ws.beginDirectOpen(path);
    ws.openProject();
    ws.endDirectOpen();
  }
  // A new source with `text`, unsaved.
  void addSource(const QString& name, const QString& text) {
    prompts.answerName(name);
    ws.newSource();
    ws.document(ws.sourceCount() - 1)->setPlainText(text);
    prompts.clearAsked();
  }
  QStringList names() const {
    QStringList out;
    for (int i = 0; i < ws.sourceCount(); ++i) out << ws.sourceName(i);
    return out;
  }
  // Reads the record's slots, so that tests can check the slots stay in step with the source
  // table.
  QStringList slotNames() const {
    QStringList out;
    for (int i = 0; i < ws.sourceCount(); ++i) out << QString::fromStdString(ws.record().slotName(i));
    return out;
  }
};

TEST_F(WorkspaceModelTest, NewProjectNamesItsFileWritesNothingAndOpensLaterDialogsThere) {
  prompts.expectInform();
  prompts.answerSaveFile(in("demo.txt"));
  prompts.expectInform();
  ws.newProject();

  const auto& asked = prompts.asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].box, "InformationBox");
  EXPECT_EQ(asked[0].title, "Information");
  EXPECT_EQ(asked[0].text,
            "Please select filename for new project.\n"
            "Project directory will also be the home directory for your voice system.");
  EXPECT_EQ(asked[1].dialog, "SaveDialog1");
  EXPECT_EQ(asked[1].filter, "Tesmo Project File (*.tpj)|*.tpj|All Files (*.*)|*.*");
  // dialogDirectory_ stays empty until a project is named or opened.
  EXPECT_EQ(asked[1].directory, "");  // the current directory, before any project
  EXPECT_EQ(asked[2].text,
            "To start working:\nSelect \"new source\" or \"load source\", or double-click Tesmo files\n"
            "icons or simply drag-and-drop them into TesmoIDE window.");
  EXPECT_TRUE(ws.projectExists());
  // withProjectExtension turns "demo.txt" into "demo.tpj".
  EXPECT_EQ(ws.projectFileName(), in("demo.tpj"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
  // Nothing is modified, so no question is asked and no answer needs scripting.
  EXPECT_EQ(ws.querySaveChanges(), Answer::None);

  // The next file dialog starts in the project's directory.
  prompts.clearAsked();
  // Cancelling the dialog makes loadSource return before it adds anything.
  prompts.answerOpenFile(std::nullopt);
  ws.loadSource();
  EXPECT_EQ(prompts.asked().at(0).directory, dir.path());
}

TEST_F(WorkspaceModelTest, CancellingANewProjectLeavesTheOpenOneAlone) {
  newProject("demo");
  addSource("main", "text");
  prompts.expectInform();
  // With no file chosen, newProject returns before querySaveChanges and removeAllSources, so no
  // save question is scripted.
  prompts.answerSaveFile(std::nullopt);
  ws.newProject();
  EXPECT_EQ(ws.projectFileName(), in("demo.tpj"));
  EXPECT_EQ(names(), QStringList{"main"});
}

// Each listed source that cannot be a page is left out with a message, and
// the project counts as changed; the others open unmodified.
TEST_F(WorkspaceModelTest, OpenProjectLeavesOutSourcesItCannotUseAndSaysWhy) {
  writeFile(in("main.prg"), "first\r\nsecond\r\n");
  writeFile(in("help.prg"), "abc");
  // A FIFO passes the existence check. loadSourceText then refuses it as not a regular file, and
  // openProject reports that through showError, hence the one expectError below.
  ASSERT_EQ(::mkfifo(QFile::encodeName(in("pipe.prg")).constData(), 0600), 0);  // never read
  // The order covers every skip branch in turn: a missing file, a duplicate that differs only in
  // case, a name with a path separator, an unreadable file, and then one that opens.
  writeProject(in("demo.tpj"), {"main", "gone", "MAIN", "a/b", "pipe", "help"});
  for (int k = 0; k < 3; ++k) prompts.expectInform();
  prompts.expectError();
  openProject(in("demo.tpj"));

  // addSource writes slot count_. "help" therefore lands in slot 1 over "gone", which was read
  // before it could be overwritten.
  EXPECT_EQ(names(), QStringList({"main", "help"}));
  EXPECT_EQ(slotNames(), QStringList({"main", "help"}));
  EXPECT_EQ(ws.record().SourceCount, 2);
  // textFromBytes turns each CR LF into a line feed.
  EXPECT_EQ(ws.document(0)->toPlainText(), "first\nsecond\n");
  EXPECT_FALSE(ws.sourceModified(0) || ws.sourceModified(1));
  EXPECT_TRUE(ws.projectModified());
  EXPECT_EQ(ws.dialogDirectory(), dir.path());
  const QStringList expected = {
      "file \"gone.prg\" does not exist",
      "file \"MAIN.prg\" is listed twice",
      "file \"a/b.prg\" does not exist",
      "Cannot open file " + in("pipe.prg") + ": it is not a regular file",
  };
  EXPECT_EQ(prompts.texts(), expected);
  for (const auto& a : prompts.asked()) {
    if (a.kind == Kind::Error) continue;
    EXPECT_EQ(a.box, "MissingSourceBox");
    EXPECT_EQ(a.title, "TesmoIDE");
  }
}

TEST_F(WorkspaceModelTest, OpenProjectRefusesAFileThatIsNoProjectAndLeavesNoProject) {
  newProject("old");
  addSource("main", "kept on disk");
  ws.save();
  // A file with no "TP" signature. The expected message shows that the read succeeds and the
  // signature check is what refuses it.
  writeFile(in("note.tpj"), QByteArray(1384, 'x'));
  ws.beginDirectOpen(in("note.tpj"));
  try {
    ws.openProject();
    ADD_FAILURE() << "no error";
  } catch (const AppError& e) {
    EXPECT_STREQ(e.what(), "\"note.tpj\" is not a Tesmo project file");
  }
  EXPECT_FALSE(ws.projectExists());
  EXPECT_EQ(ws.projectFileName(), "");
  EXPECT_EQ(ws.sourceCount(), 0);
  // Sources are removed before the read, so the refused open touches no source file.
  EXPECT_EQ(readFile(in("main.prg")), "kept on disk");
}

// Leaving asks about the project and each modified source in turn; Yes
// saves that one, No leaves it, Cancel stops at once.
TEST_F(WorkspaceModelTest, SaveChangesQuestionsSaveWhatIsAnsweredYes) {
  // `answers` holds only as many entries as questions are expected. A Cancel ends the list, and
  // allAnswered in TearDown then proves nothing further was asked.
  struct Case {
    const char* name;
    std::vector<Answer> answers;  // project, main, menu
    Answer result;
    bool projectWritten, mainWritten, menuWritten;
  };
  const Case cases[] = {
      {"all yes", {Answer::Yes, Answer::Yes, Answer::Yes}, Answer::Yes, true, true, true},
      {"no to the project", {Answer::No, Answer::Yes, Answer::No}, Answer::No, false, true, false},
      {"cancel at the first source", {Answer::Yes, Answer::Cancel}, Answer::Cancel, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir fresh;
    prompts.expectInform();
    prompts.answerSaveFile(fresh.path() + "/demo");
    prompts.expectInform();
    ws.newProject();
    addSource("main", "one");
    addSource("menu", "two");
    for (Answer a : c.answers) prompts.answerYesNoCancel(a);
    EXPECT_EQ(ws.querySaveChanges(), c.result);
    // Trims the full list of questions to the number of answers, because Cancel stops the asking.
    EXPECT_EQ(prompts.texts(), QStringList({"Save changes to \"demo.tpj\" ?", "Save changes to \"main\" ?",
                                            "Save changes to \"menu\" ?"})
                                   .mid(0, qsizetype(c.answers.size())));
    EXPECT_EQ(prompts.asked().at(0).defaultAnswer, Answer::Yes);
    EXPECT_EQ(QFile::exists(fresh.path() + "/demo.tpj"), c.projectWritten);
    // An unsaved source's file is still the empty one that newSource created.
    EXPECT_EQ(readFile(fresh.path() + "/main.prg"), c.mainWritten ? "one" : "");
    EXPECT_EQ(readFile(fresh.path() + "/menu.prg"), c.menuWritten ? "two" : "");
    EXPECT_EQ(ws.sourceModified(0), !c.mainWritten);
    prompts.clearAsked();
    // Nothing more is asked about for the next case's new project.
    ws.document(0)->setModified(false);
    ws.document(1)->setModified(false);
    ws.setProjectModified(false);
  }
}

TEST_F(WorkspaceModelTest, SaveAsksBeforeWritingCharactersTheFileCannotStore) {
  newProject("demo");
  addSource("main", QString("snow \u2603 here"));
  writeFile(in("main.prg"), "old");
  prompts.answerYesNo(false);
  // The refusal throws before maySaveSource and the write, so the file keeps "old" and the
  // modified flag stays set.
  EXPECT_THROW(ws.saveSource(0), CommandCancelled);
  ASSERT_EQ(prompts.asked().size(), 1u);
  const auto& q = prompts.asked()[0];
  EXPECT_EQ(q.box, "UnstorableTextBox");
  EXPECT_EQ(q.icon, MessageIcon::Warning);
  EXPECT_EQ(q.otherButton, Answer::Cancel);
  EXPECT_EQ(q.defaultAnswer, Answer::Cancel);
  EXPECT_EQ(q.text,
            "Source \"main\" holds the character \"\u2603\" (U+2603), which a source file cannot store.\n"
            "Save it with \"?\" in place of every such character?");
  EXPECT_EQ(readFile(in("main.prg")), "old");
  EXPECT_TRUE(ws.sourceModified(0));

  prompts.answerYesNo(true);
  // With Yes, bytesFromText writes "?" in place of the character.
  ws.saveSource(0);
  EXPECT_EQ(readFile(in("main.prg")), "snow ? here");
  EXPECT_FALSE(ws.sourceModified(0));
}

TEST_F(WorkspaceModelTest, NewSourceAsksAgainUntilTheNameFitsAndNeverEmptiesAFile) {
  newProject("demo");
  writeFile(in("menu.prg"), "already\r\nhere");
  // Thirteen characters is longer than kMaxSourceNameLength; "-x" fails fitsCommandLine;
  // "menu.txt" is cut at its dot to "menu".
  prompts.answerName("much_too_long");
  prompts.answerName("-x");
  prompts.answerName("menu.txt");
  ws.newSource();
  ASSERT_EQ(prompts.asked().size(), 3u);
  EXPECT_EQ(prompts.asked()[0].caption, "New source");
  EXPECT_EQ(prompts.asked()[0].text,
            "Enter new source name, 8 characters max., extension (.prg) will be added  :");
  EXPECT_EQ(prompts.asked()[0].initial, "");
  // Each repeated question offers what the user typed.
  EXPECT_EQ(prompts.asked()[1].initial, "much_too_long");
  EXPECT_EQ(prompts.asked()[2].initial, "-x");
  EXPECT_EQ(names(), QStringList{"menu"});
  EXPECT_EQ(ws.document(0)->toPlainText(), "already\nhere");
  // menu.prg already exists, so createNewEmptyFile returns false and its text is loaded instead.
  // loadSourceText keeps addSource's unmodified flag, and the file keeps its CR LF.
  EXPECT_FALSE(ws.sourceModified(0));
  EXPECT_TRUE(ws.projectModified());
  EXPECT_EQ(readFile(in("menu.prg")), "already\r\nhere");

  // A second page of that name is refused.
  prompts.clearAsked();
  // findSource ignores case for A to Z, so "MENU" clashes with "menu", and the box names the name
  // as typed.
  prompts.answerName("MENU");
  prompts.expectInform();
  ws.newSource();
  EXPECT_EQ(prompts.asked().back().box, "NameClashBox");
  EXPECT_EQ(prompts.asked().back().text, "File MENU.prg already exists !");
  EXPECT_EQ(ws.sourceCount(), 1);
}

TEST_F(WorkspaceModelTest, ASourceLoadedFromElsewhereIsUnsavedAndAnUnreadableOneIsNoPage) {
  newProject("demo");
  QTemporaryDir other;
  writeFile(other.path() + "/far.prg", "far away");
  writeFile(in("near.prg"), "at home");
  struct Case {
    QString path;
    bool modified;
  };
  // far.prg is not at the project's own path for "far", so its page counts as unsaved. near.prg is
  // the source's own file, so its page does not.
  for (const Case& c : {Case{other.path() + "/far.prg", true}, Case{in("near.prg"), false}}) {
    prompts.answerOpenFile(c.path);
    ws.loadSource();
    EXPECT_EQ(ws.sourceModified(ws.sourceCount() - 1), c.modified) << c.path.toStdString();
  }
  EXPECT_EQ(names(), QStringList({"far", "near"}));
  EXPECT_EQ(ws.document(0)->toPlainText(), "far away");

  // A source that cannot be read leaves no empty page behind, and the
  // project as it was.
  ws.setProjectModified(false);
  // Reading the FIFO fails, so loadSource's handler removes the new page and its slot and restores
  // the earlier project flag.
  ASSERT_EQ(::mkfifo(QFile::encodeName(other.path() + "/pipe.prg").constData(), 0600), 0);
  prompts.answerOpenFile(other.path() + "/pipe.prg");
  EXPECT_THROW(ws.loadSource(), AppError);
  EXPECT_EQ(names(), QStringList({"far", "near"}));
  EXPECT_EQ(slotNames(), QStringList({"far", "near"}));
  EXPECT_FALSE(ws.projectModified());
}

TEST_F(WorkspaceModelTest, RemovingASourceMovesTheLaterOnesAndTheErrorMarkDown) {
  newProject("demo");
  addSource("one", "1");
  addSource("two", "2");
  addSource("three", "3\n3");
  QTextDocument* third = ws.document(2);
  // Marks the second "3", at position 2 of "3\n3".
  ws.setErrorMark({true, 2, 2, 1});
  ws.setProjectModified(false);

  // No answer to the question means nothing is removed and no flag changes.
  prompts.answerTick(std::nullopt);  // not accepted
  ws.removeSource(0);
  EXPECT_EQ(names(), QStringList({"one", "two", "three"}));
  EXPECT_FALSE(ws.projectModified());

  prompts.answerTick(true);
  ws.removeSource(0);
  EXPECT_EQ(prompts.asked().back().caption, "Remove source");
  EXPECT_EQ(prompts.asked().back().text, "Sure to remove \"one.prg\" from project ?");
  // With the tick set, the file that newSource created is deleted as well.
  EXPECT_FALSE(QFile::exists(in("one.prg")));
  EXPECT_EQ(names(), QStringList({"two", "three"}));
  EXPECT_EQ(slotNames(), QStringList({"two", "three"}));
  EXPECT_EQ(ws.record().slotName(2), "");
  // Later documents move down in sources_ rather than being rebuilt, so the pointer stays the same
  // and the document keeps its modified flag.
  EXPECT_EQ(ws.document(1), third);  // its text, undo history and flag go along
  EXPECT_TRUE(ws.sourceModified(1));
  EXPECT_TRUE(ws.projectModified());
  EXPECT_TRUE(ws.errorMark().Present);
  // dropErrorMarkOf lowers a mark that lies past the removed index.
  EXPECT_EQ(ws.errorMark().Source, 1);

  // Removing the marked source takes the mark; the file stays without the tick.
  prompts.answerTick(false);
  ws.removeSource(1);
  EXPECT_FALSE(ws.errorMark().Present);
  EXPECT_TRUE(QFile::exists(in("three.prg")));
}

TEST_F(WorkspaceModelTest, RenameRenamesTheFileAndTheSlotButNeverOverAnotherSource) {
  newProject("demo");
  addSource("main", "text");
  addSource("menu", "other");
  prompts.answerName("start");
  ws.renameSource(0);
  EXPECT_EQ(prompts.asked().back().initial, "main");
  EXPECT_EQ(names(), QStringList({"start", "menu"}));
  EXPECT_EQ(slotNames(), QStringList({"start", "menu"}));
  // renameNoReplace moves the file that newSource created.
  EXPECT_TRUE(QFile::exists(in("start.prg")));
  EXPECT_FALSE(QFile::exists(in("main.prg")));

  // findSource skips index 0 (the source being renamed) but matches "menu" at index 1, so nothing
  // is renamed.
  prompts.answerName("Menu");
  prompts.expectInform();
  ws.renameSource(0);
  EXPECT_EQ(names(), QStringList({"start", "menu"}));
  EXPECT_TRUE(QFile::exists(in("start.prg")));
}

// A report marks the line it names only where the source at its place is
// still the one that was compiled there.
TEST_F(WorkspaceModelTest, AnErrorIsMarkedOnlyOnALineOfTheSourceThatWasCompiled) {
  newProject("demo");
  addSource("main", "play\n");
  addSource("menu", "one\ntwo\nlast");
  // Each entry is the project directory plus the source name without ".prg", which is the form
  // markError compares against.
  const QStringList compiled = {dir.path() + "/main", dir.path() + "/menu"};
  struct Case {
    const char* name;
    int source, line;
    QStringList compiledSources;
    bool marked;
    int start, length;
  };
  const Case cases[] = {
      {"a middle line, with its line break", 1, 2, compiled, true, 4, 4},
      {"the last line", 1, 3, compiled, true, 8, 4},
      {"no line", 1, 0, compiled, false, 0, 0},
      {"beyond the text", 1, 4, compiled, false, 0, 0},
      {"another source was compiled there", 1, 1, {compiled[0], dir.path() + "/old"}, false, 0, 0},
      {"no source at that place now", 2, 1, compiled + QStringList{dir.path() + "/gone"}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a mark, so Present reflects this call alone.
    ws.dropErrorMark();
    TReportRecord report;
    report.SourceIndex = uint16_t(c.source);
    report.LineNumber = c.line;
    EXPECT_EQ(ws.markError(report, c.compiledSources), c.marked);
    EXPECT_EQ(ws.errorMark().Present, c.marked);
    if (c.marked) {
      EXPECT_EQ(ws.errorMark().Source, c.source);
      EXPECT_EQ(ws.errorMark().Start, c.start);
      EXPECT_EQ(ws.errorMark().Length, c.length);
    }
  }
  // Clearing takes the mark; leaving the project does too.
  ws.clearErrorMark();
  EXPECT_FALSE(ws.errorMark().Present);
  ws.setErrorMark({true, 0, 0, 4});
  ws.removeAllSources();
  EXPECT_FALSE(ws.errorMark().Present);
}

// ---- Failures of the file system, from the file system in memory ----

// Records what the workspace reports as saved.
class SavesSeen : public WorkspaceView {
 public:
  QList<int> saved;
  void pageSaved(int i, const QString&, const QByteArray&) override { saved << i; }
};

// Runs against a file system in memory whose operations can be made to fail. The workspace is
// declared after `files` and `prompts`, which it holds by reference.
class WorkspaceFaultsTest : public ::testing::Test {
 protected:
  MemoryFileSystem files;
  ScriptedPrompts prompts;
  SavesSeen view;
  Workspace ws{prompts, files};

  void SetUp() override {
    setApplicationTitle("TesmoIDE");
    files.addDirectory("/project");
    ws.setView(&view);
  }
  void TearDown() override { EXPECT_TRUE(prompts.allAnswered()); }
};

TEST_F(WorkspaceFaultsTest, ASourceThatCannotBeReadIsLeftOutAndNeverBecomesAnEmptyPage) {
  files.addFile("/project/main.prg", "lost");
  files.addFile("/project/menu.prg", "kept");
  TProjectRecord r;
  r.Signature = {'T', 'P'};
  r.SourceCount = 2;
  r.setSlotName(0, "main");
  r.setSlotName(1, "menu");
  writeProjectRecord(files, "/project/demo.tpj", r);
  // The failed read becomes an OpenFileError naming the path. openProject shows it and leaves
  // "main" out, so "menu" moves to slot 0 and SourceCount becomes 1.
  files.fail(FsOp::Read, "/project/main.prg", EACCES);

  prompts.expectError();
  ws.beginDirectOpen("/project/demo.tpj");
  ws.openProject();
  EXPECT_EQ(prompts.texts(), QStringList{"Cannot open file /project/main.prg"});
  ASSERT_EQ(ws.sourceCount(), 1);
  EXPECT_EQ(ws.sourceName(0), "menu");
  EXPECT_EQ(ws.record().slotName(0), "menu");
  EXPECT_EQ(ws.record().SourceCount, 1);
  EXPECT_EQ(ws.document(0)->toPlainText(), "kept");
  EXPECT_TRUE(ws.projectModified());
  EXPECT_EQ(files.contents("/project/main.prg"), "lost");
}

// A write that fails reports nothing as saved: the modified flags stay, and
// the file keeps what it held.
TEST_F(WorkspaceFaultsTest, AFailedWriteLeavesTheChangesUnsaved) {
  struct Case {
    const char* name;
    FsOp op;
    const char* path;
    const char* error;
    bool projectModifiedAfter;
  };
  // Each case fails one step of the save with ENOSPC. The project file's error is not turned into
  // a CreateFileError. save writes the project first, so the project flag is already clear when a
  // source's write fails.
  const Case cases[] = {
      {"the project file", FsOp::Create, "/project/demo.tpj", "Disk full", true},
      {"a source's new file", FsOp::Create, "/project/main.prg", "Cannot create file /project/main.prg", false},
      {"a source's data", FsOp::Write, "/project/main.prg", "Cannot create file /project/main.prg", false},
      {"a source's rename into place", FsOp::Rename, "/project/main.prg", "Cannot create file /project/main.prg",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files.clearFaults();
    prompts.expectInform();
    prompts.answerSaveFile("/project/demo");
    prompts.expectInform();
    // The previous iteration ended with nothing modified and no sources, so New Project asks no
    // save question.
    ws.newProject();
    prompts.answerName("main");
    ws.newSource();
    ws.document(0)->setPlainText("unsaved");
    view.saved.clear();

    files.fail(c.op, c.path, ENOSPC);
    try {
      ws.save();
      ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_EQ(ws.projectModified(), c.projectModifiedAfter);
    EXPECT_TRUE(ws.sourceModified(0));
    EXPECT_TRUE(view.saved.isEmpty());
    // The file still holds the empty text that newSource created.
    EXPECT_EQ(files.contents("/project/main.prg"), "");

    // The next save, without the fault, saves it all.
    files.clearFaults();
    ws.save();
    EXPECT_FALSE(ws.projectModified() || ws.sourceModified(0));
    EXPECT_EQ(view.saved, QList<int>{0});
    EXPECT_EQ(files.contents("/project/main.prg"), "unsaved");
    // Removing the file lets the next iteration's newSource create it empty again, instead of
    // loading "unsaved" into the new page.
    ws.removeAllSources();
    files.remove("/project/main.prg");
  }
}

}  // namespace
}  // namespace tesmo::ide
