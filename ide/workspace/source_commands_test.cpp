// The source commands driven through the IDE's real windows.
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>

#include "ide/workspace/workspace_test_fixture.h"

namespace tesmo::ide {
namespace {

using test::SeenBox;
using test_support::readFile;
using test_support::WorkspaceTest;
using test_support::writeFile;

// The question that New Source and Rename Source both put. Loading a file whose name is too long
// asks a different one, which its own tests check.
const char* const kNameQuestion = "Enter new source name, 8 characters max., extension (.prg) will be added  :";

// Each test starts inside a project the fixture has just made under the name demo, before any
// source page is open.
class SourceCommandsTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    newProject(inProject("demo"));
  }
};

// "abcdefghi" has nine characters, one over kMaxSourceNameLength, so the question is asked again
// with that text still in the edit. The second answer "test.txt" is cut at its first dot to
// "test", and an empty "test.prg" appears in the project directory.
TEST_F(SourceCommandsTest, NewSourceCutsTheNameAsksAgainWhenTooLongAndCreatesTheFile) {
  QString caption, question;
  answerInput("abcdefghi", &caption, &question);
  QString keptText;
  // The second dialog is the repeated question: it records what the edit kept before typing the
  // new answer.
  test::onNextModal([&](QWidget* w) {
    keptText = test::child<QLineEdit>(w, "Edit1")->text();
    test::child<QLineEdit>(w, "Edit1")->setText("test.txt");
    test::clickButton(w, "BitBtn1");
  });
  f->NewSource1->trigger();
  EXPECT_EQ(caption, "New source");
  EXPECT_EQ(question, kNameQuestion);
  EXPECT_EQ(keptText, "abcdefghi");
  // The tab caption and the first source slot must agree on the new name.
  EXPECT_EQ(captions(), QStringList({"test"}));
  EXPECT_EQ(slotNames(1), QStringList({"test"}));
  EXPECT_EQ(readFile(inProject("test.prg")), "");
  // Adding a source changes the project but not the page, since the empty file on disk matches the
  // empty editor.
  EXPECT_TRUE(f->workspace().projectModified());
  EXPECT_FALSE(modified(0));
  EXPECT_EQ(f->CurrentPage(), 0);
  auto s = states();
  EXPECT_TRUE(s.save && s.compile && s.remove && s.find);

  // The edit is emptied once per command.
  QString offered = "x";
  // offered starts as "x", so an empty result proves that the dialog ran and that its edit had
  // been cleared of "test.txt". BitBtn3 cancels, so no second page is added.
  test::onNextModal([&](QWidget* w) {
    offered = test::child<QLineEdit>(w, "Edit1")->text();
    test::clickButton(w, "BitBtn3");
  });
  f->NewSource1->trigger();
  EXPECT_EQ(offered, "");
  EXPECT_EQ(f->PageCount(), 1);
}

TEST_F(SourceCommandsTest, NewSourceNeverEmptiesAnExistingFileNorDoublesAName) {
  // The file holds CRLF line ends. Naming it must open it, not truncate it.
  writeFile(inProject("keep.prg"), "precious\r\ntext");
  newSource("keep");
  EXPECT_EQ(readFile(inProject("keep.prg")), "precious\r\ntext");
  // The editor holds the text with LF only, while the disk keeps CRLF.
  EXPECT_EQ(text(0), "precious\ntext");

  SeenBox clash;
  // "KEEP" differs from the open page "keep" only in case, and sameSourceName folds A to Z, so it
  // is refused. The message keeps the typed case.
  answerInput("KEEP");
  answerOk(&clash);
  f->NewSource1->trigger();
  EXPECT_EQ(clash.text, "File KEEP.prg already exists !");
  EXPECT_EQ(f->PageCount(), 1);

  // Cancel and an empty name add nothing.
  cancelInput();
  f->NewSource1->trigger();
  // ".prg" cut at its first dot leaves an empty name, which adds no page.
  newSource(".prg");
  EXPECT_EQ(f->PageCount(), 1);
}

TEST_F(SourceCommandsTest, NineteenSourcesAreTheLimitOfEveryAddingCommand) {
  // AddSourcePage fills nineteen pages without any dialog. Both adding commands then refuse the
  // twentieth with a critical box.
  for (int i = 0; i < 19; ++i) f->AddSourcePage(QString("s%1").arg(i));
  for (QAction* command : {f->NewSource1, f->AddSource1}) {
    SeenBox box;
    answerOk(&box);
    command->trigger();
    EXPECT_EQ(box.text, "Too Many Sources!");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
  }
  EXPECT_EQ(f->PageCount(), 19);
}

TEST_F(SourceCommandsTest, LoadSourceTakesAFileFromAnyDirectoryUnderAShortName) {
  QTemporaryDir elsewhere;
  // Fourteen characters before ".prg" is over the limit of eight, so Load asks for a shorter name
  // and offers the base name without its extension.
  writeFile(elsewhere.path() + "/longsourcename.prg", "far away\r\n");

  // Cancelling the name question leaves everything as it was.
  QString caption, question, offered;
  answerFileDialog(elsewhere.path() + "/longsourcename.prg");
  test::onNextModal([&](QWidget* w) {
    caption = w->windowTitle();
    question = test::child<QLabel>(w, "Label1")->text();
    offered = test::child<QLineEdit>(w, "Edit1")->text();
    test::clickButton(w, "BitBtn3");
  });
  f->AddSource1->trigger();
  EXPECT_EQ(caption, "Source name too long");
  EXPECT_EQ(question, "Please rename source before loading, 8 chars max., extension (.prg) will be added  :");
  EXPECT_EQ(offered, "longsourcename");
  EXPECT_EQ(f->PageCount(), 0);
  EXPECT_FALSE(f->workspace().projectModified());

  // This second run captures the file dialog's filters and answers the name question with "far.x",
  // which is cut to "far".
  QStringList filters;
  answerFileDialog(elsewhere.path() + "/longsourcename.prg", nullptr, &filters);
  answerInput("far.x");
  f->AddSource1->trigger();
  EXPECT_EQ(filters, QStringList({"Tesmo Source File (*.prg)", "All Files (*)"}));
  EXPECT_EQ(captions(), QStringList({"far"}));
  EXPECT_EQ(text(0), "far away\n");
  EXPECT_TRUE(f->workspace().projectModified());
  // The page reads the file where it lies. Only Save writes it into the project directory, which
  // is why the page counts as modified.
  EXPECT_FALSE(exists(inProject("far.prg")));  // nothing is copied
  // The text is not yet where the project keeps it: leaving asks for it.
  EXPECT_TRUE(modified(0));
  f->Save1->trigger();
  // Save writes the text back with CRLF line ends under the new name.
  EXPECT_EQ(readFile(inProject("far.prg")), "far away\r\n");
}

TEST_F(SourceCommandsTest, LoadSourceRefusesANameThatAnOpenPageBearsInAnyCase) {
  newSource("main");
  QTemporaryDir elsewhere;
  // "MAIN.PRG" loses its extension and matches the open page "main" without regard to case. The
  // message shows the found base name plus ".prg".
  writeFile(elsewhere.path() + "/MAIN.PRG", "other");
  SeenBox clash;
  answerFileDialog(elsewhere.path() + "/MAIN.PRG");
  answerOk(&clash);
  f->AddSource1->trigger();
  EXPECT_EQ(clash.text, "File MAIN.prg already exists !");
  EXPECT_EQ(f->PageCount(), 1);
}

TEST_F(SourceCommandsTest, LoadSourceThatCannotReadLeavesNoEmptyPage) {
  // beginDirectOpen hands a path over without the file dialog. Here the file was never written, so
  // reading fails.
  f->workspace().beginDirectOpen(inProject("gone.prg"));
  SeenBox error;
  answerOk(&error);
  f->AddSource1->trigger();
  EXPECT_EQ(error.text, "Cannot open file " + inProject("gone.prg"));
  EXPECT_EQ(f->PageCount(), 0);
  EXPECT_FALSE(f->workspace().projectModified());
  // No page remains, so the page commands stay disabled.
  expectNoPageCommands();
}

// A pipe, a device or a huge file handed over (as the desktop hands a path
// over) is refused at once with a message that says why; no page stays.
TEST_F(SourceCommandsTest, LoadSourceRefusesPipesDevicesAndHugeFilesAtOnce) {
  // Reading a FIFO that has no writer blocks, so the refusal has to come from its file type rather
  // than from a read.
  ASSERT_EQ(::mkfifo(QFile::encodeName(inProject("pipe.prg")).constData(), 0600), 0);
  writeFile(inProject("huge.prg"), "");
  // The resize makes a sparse file without writing data. 50,000,000 / 1,048,576 gives 47.7 MiB,
  // over the 16.0 MiB in the message.
  ASSERT_TRUE(QFile::resize(inProject("huge.prg"), 50 * 1000 * 1000));  // sparse
  const struct {
    QString path;
    QString message;
  } cases[] = {
      {inProject("pipe.prg"), "Cannot open file " + inProject("pipe.prg") + ": it is not a regular file"},
      {"/dev/zero", "Cannot open file /dev/zero: it is not a regular file"},
      {inProject("huge.prg"), "Cannot open file " + inProject("huge.prg") +
                                  ": it holds 47.7 MiB (50000000 bytes), more than the 16.0 MiB that can be loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    f->workspace().beginDirectOpen(c.path);
    SeenBox error;
    answerOk(&error);
    f->AddSource1->trigger();
    // Each case closes its hand-over before the next path is handed over.
    f->workspace().endDirectOpen();
    EXPECT_EQ(error.text, c.message);
    EXPECT_EQ(f->PageCount(), 0);
    EXPECT_FALSE(f->workspace().projectModified());
  }
}

// Names that the compiler's command line would split ("a b") or read as an
// option ("-x") are refused by asking the command's question again, the
// refused text still in the edit.
TEST_F(SourceCommandsTest, NamesTheCommandLineCannotCarryAreAskedAgain) {
  QTemporaryDir elsewhere;
  // "a b" fits the length limit but holds a blank, so loading still asks for another name.
  writeFile(elsewhere.path() + "/a b.prg", "loaded");
  newSource("first");
  // Each row types a refused name at the first question and an accepted one at the repeated
  // question. The load row leaves refused empty, because the file's own name is what gets refused.
  struct Case {
    const char* command;
    QString refused;
    QString caption;
    QString question;
    QString accepted;
  } cases[] = {
      {"new", "a b", "New source", kNameQuestion, "second"},
      {"new", "-x", "New source", kNameQuestion, "third"},
      {"rename", "-opt", "Rename source", kNameQuestion, "renamed"},
      {"rename", "x\ty", "Rename source", kNameQuestion, "again"},
      {"load", "", "Source name too long",
       "Please rename source before loading, 8 chars max., extension (.prg) will be added  :", "fourth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const QString command = c.command;
    if (command == "load") answerFileDialog(elsewhere.path() + "/a b.prg");
    // The first question: the refused name is typed (Load Source offers the
    // file's own name, which is the refused one).
    QString offered;
    test::onNextModal([&](QWidget* w) {
      offered = test::child<QLineEdit>(w, "Edit1")->text();
      // Load keeps the offered file name as the answer. The other commands type the refused text.
      if (command != "load") test::child<QLineEdit>(w, "Edit1")->setText(c.refused);
      test::clickButton(w, "BitBtn1");
    });
    QString caption, question, kept;
    test::onNextModal([&](QWidget* w) {
      caption = w->windowTitle();
      question = test::child<QLabel>(w, "Label1")->text();
      kept = test::child<QLineEdit>(w, "Edit1")->text();
      test::child<QLineEdit>(w, "Edit1")->setText(c.accepted);
      test::clickButton(w, "BitBtn1");
    });
    if (command == "new") f->NewSource1->trigger();
    if (command == "rename") f->RenameSource2->trigger();
    if (command == "load") f->AddSource1->trigger();
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(question, c.question);
    EXPECT_EQ(kept, command == "load" ? QString("a b") : c.refused);
    if (command == "load") {
      EXPECT_EQ(offered, "a b");
    }
    EXPECT_EQ(f->PageCaption(f->CurrentPage()), c.accepted);
  }
  // Both renames act on the page the row before made, so "third" becomes "renamed" and then
  // "again".
  EXPECT_EQ(captions(), QStringList({"first", "second", "again", "fourth"}));
  EXPECT_TRUE(exists(inProject("again.prg")));
  // The fourth page holds the loaded file's text under the name "fourth".
  EXPECT_EQ(text(3), "loaded");
}

TEST_F(SourceCommandsTest, RemovingTheFirstOfThreeMovesTheOthersDownWithTheirState) {
  newSource("one");
  newSource("two");
  newSource("three");
  f->Sources[0].Editor->setPlainText("text one");
  f->Sources[1].Editor->setPlainText("text two");
  f->Sources[2].Editor->setPlainText("text three");
  f->Save1->trigger();
  // Only the third page carries unsaved text when the first is removed.
  f->Sources[2].Editor->insertPlainText("unsaved ");
  f->ActivatePage(0);

  QString caption, question;
  bool editHidden = false;
  // The remove question reuses the input form with its edit hidden and its checkbox shown.
  test::onNextModal([&](QWidget* w) {
    caption = w->windowTitle();
    question = test::child<QLabel>(w, "Label1")->text();
    editHidden = !test::child<QLineEdit>(w, "Edit1")->isVisible() &&
                 test::child<QCheckBox>(w, "CheckBox1")->isVisible();
    test::clickButton(w, "BitBtn1");
  });
  f->RemoveSource1->trigger();
  EXPECT_EQ(caption, "Remove source");
  EXPECT_EQ(question, "Sure to remove \"one.prg\" from project ?");
  EXPECT_TRUE(editHidden);
  // Once the dialog closes, the form is back in its input layout for the next question.
  EXPECT_TRUE(f->InputForm->Edit1->isVisibleTo(f->InputForm));
  EXPECT_FALSE(f->InputForm->CheckBox1->isVisibleTo(f->InputForm));

  EXPECT_EQ(captions(), QStringList({"two", "three"}));
  // The third slot is emptied after the other two move down.
  EXPECT_EQ(slotNames(3), QStringList({"two", "three", ""}));
  EXPECT_EQ(text(0), "text two");
  EXPECT_EQ(text(1), "unsaved text three");
  EXPECT_FALSE(modified(0));
  EXPECT_TRUE(modified(1));  // unsaved changes still get their question
  EXPECT_EQ(f->CurrentPage(), 0);
  // The checkbox was not ticked, so the file stays on disk.
  EXPECT_TRUE(exists(inProject("one.prg")));  // not ticked: the file stays
  EXPECT_TRUE(f->workspace().projectModified());
}

TEST_F(SourceCommandsTest, TheDeleteTickIsOfferedAgainAndDeletesTheFile) {
  newSource("a");
  newSource("b");
  test::onNextModal([](QWidget* w) {
    test::child<QCheckBox>(w, "CheckBox1")->setChecked(true);
    test::clickButton(w, "BitBtn1");
  });
  // The page made last is current, so b is the one removed and its file deleted.
  f->RemoveSource1->trigger();  // page b is current
  EXPECT_FALSE(exists(inProject("b.prg")));
  EXPECT_EQ(captions(), QStringList({"a"}));

  bool tickedAgain = false;
  test::onNextModal([&](QWidget* w) {
    // The checkbox keeps the tick from the previous remove. BitBtn3 cancels, so a.prg and its page
    // stay.
    tickedAgain = test::child<QCheckBox>(w, "CheckBox1")->isChecked();
    test::clickButton(w, "BitBtn3");
  });
  f->RemoveSource1->trigger();
  EXPECT_TRUE(tickedAgain);
  EXPECT_EQ(f->PageCount(), 1);
  EXPECT_TRUE(exists(inProject("a.prg")));
}

TEST_F(SourceCommandsTest, RemovingTheOnlySourceDisablesEveryPageCommand) {
  newSource("only");
  f->Sources[0].Editor->setPlainText("abc");
  // A Find with a text and a Copy unlock Find Next and Paste.
  test::onNextModal([](QWidget* w) {
    test::child<QComboBox>(w, "ComboBox1")->setEditText("b");
    test::clickButton(w, "BitBtn1");
  });
  f->Find1->trigger();
  f->Sources[0].Editor->setSelection(0, 2);
  f->Copy1->trigger();
  ASSERT_TRUE(states().cut && states().paste && states().findNext);
  test::onNextModal([](QWidget* w) { test::clickButton(w, "BitBtn1"); });
  f->RemoveSource1->trigger();
  EXPECT_EQ(f->PageCount(), 0);
  EXPECT_FALSE(f->PageControl1->isVisible());
  expectNoPageCommands();
  // Commands that need no page, Save and New Source, stay enabled.
  EXPECT_TRUE(states().save && states().newSource);
  // The next page shows the page control again.
  newSource("again");
  EXPECT_TRUE(f->PageControl1->isVisible());
}

TEST_F(SourceCommandsTest, RenameMovesTheFileAndNeverReplacesAnother) {
  newSource("old");
  newSource("other");
  // other.prg gets text so the refused rename onto it can be seen to leave it alone.
  writeFile(inProject("other.prg"), "other's text");
  writeFile(inProject("taken.prg"), "a user's file");
  f->ActivatePage(0);

  QString caption, offered;
  test::onNextModal([&](QWidget* w) {
    caption = w->windowTitle();
    offered = test::child<QLineEdit>(w, "Edit1")->text();
    // "new.prg" is cut at its first dot to "new".
    test::child<QLineEdit>(w, "Edit1")->setText("new.prg");
    test::clickButton(w, "BitBtn1");
  });
  f->RenameSource2->trigger();
  EXPECT_EQ(caption, "Rename source");
  EXPECT_EQ(offered, "old");
  EXPECT_EQ(captions(), QStringList({"new", "other"}));
  EXPECT_EQ(slotNames(2), QStringList({"new", "other"}));
  EXPECT_TRUE(exists(inProject("new.prg")));
  EXPECT_FALSE(exists(inProject("old.prg")));

  // Onto a file that exists: an error, both files as they were, old name kept.
  SeenBox error;
  // taken.prg exists on disk but is not open as a page. The rename fails with an error captioned
  // TesmoIDE whose exact text is not checked.
  answerInput("taken");
  answerOk(&error);
  f->RenameSource2->trigger();
  EXPECT_EQ(error.caption, "TesmoIDE");
  EXPECT_FALSE(error.text.isEmpty());
  EXPECT_EQ(captions(), QStringList({"new", "other"}));
  EXPECT_EQ(readFile(inProject("taken.prg")), "a user's file");
  // new.prg is still empty, so the failed rename did not move or overwrite it.
  EXPECT_EQ(readFile(inProject("new.prg")), "");

  // Onto another open page's name: refused before any file is touched.
  SeenBox clash;
  // "OTHER" matches the open page "other" without regard to case.
  answerInput("OTHER");
  answerOk(&clash);
  f->RenameSource2->trigger();
  EXPECT_EQ(clash.text, "File OTHER.prg already exists !");
  EXPECT_EQ(readFile(inProject("other.prg")), "other's text");
}

TEST_F(SourceCommandsTest, RenamingASourceWhoseFileIsElsewhereFailsAndKeepsTheName) {
  QTemporaryDir elsewhere;
  writeFile(elsewhere.path() + "/far.prg", "x");
  answerFileDialog(elsewhere.path() + "/far.prg");
  f->AddSource1->trigger();
  SeenBox error;
  answerInput("near");
  answerOk(&error);
  // The project directory holds no far.prg, so renaming reports File not found and keeps the old
  // name.
  f->RenameSource2->trigger();
  EXPECT_EQ(error.text, "File not found");
  EXPECT_EQ(captions(), QStringList({"far"}));
  EXPECT_EQ(slotNames(1), QStringList({"far"}));
}

}  // namespace
}  // namespace tesmo::ide
