// The installer's windows, its hidden packing commands, the install command
// and the start modes, driven through the real windows.
#include "install/ui/install_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTextCursor>
#include <QTextCharFormat>
#include <QTemporaryDir>

#include "install/ui/erase_tree.h"
#include "install/ui/gradient.h"
#include "install/volumes/volume_test_support.h"
#include "install/volumes/volume_writer.h"
#include "platform/command_guard.h"
#include "platform/registry.h"
#include "platform/scoped_xdg_home.h"
#include "tests/support/modal.h"

namespace tesmo::install {
namespace {

using test::answerNextMessageBox;
using test::onNextModal;
using test::SeenBox;
using volumes::testing::patternContent;
using volumes::testing::readFile;
using volumes::testing::readTree;
using volumes::testing::TreeImage;
using volumes::testing::writeFile;

struct Started {
  QString program;
  QStringList arguments;
};

class FakeProgramManager : public ProgramManager {
 public:
  explicit FakeProgramManager(std::vector<std::string>* log) : log_(log) {}
  bool execute(const std::string& macro) override {
    log_->push_back(macro);
    return macro.find("deleteItem") == std::string::npos;
  }

 private:
  std::vector<std::string>* log_;
};

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setApplicationTitle(kApplicationTitle);
    ASSERT_TRUE(root_.isValid());
    base_ = root_.path();
    for (const char* d : {"src", "home", "tmp"}) ASSERT_TRUE(QDir(base_).mkpath(d));
    src_ = base_ + "/src/";
    home_ = base_ + "/home";
    writeFile((src_ + "install").toStdString(), "#!/bin/sh\necho installer\n");
    writeFile((src_ + "readme.doc").toStdString(), "doc");
  }
  void TearDown() override {
    test::expectAllModalsAnswered();
  }

  InstallerEnvironment environment(QStringList arguments) {
    InstallerEnvironment env;
    env.programFile = src_ + "install";
    env.arguments = std::move(arguments);
    env.homeDirectory = home_;
    env.tempDirectory = base_ + "/tmp";
    env.startDetached = [this](const QString& p, const QStringList& a) {
      started_.push_back({p, a});
      return startSucceeds_;
    };
    env.sleep = [this](int ms) { slept_ += ms; };
    env.terminate = [this] { ++terminated_; };
    env.programManager = [this] { return std::make_unique<FakeProgramManager>(&macros_); };
    env.publishFileClasses = [this](const std::string& dest) {
      published_.push_back(dest);
      return publishFailures_;
    };
    return env;
  }

  // The windows of a run in install mode, with a readme in the source
  // directory so that the first showing has nothing to report.
  std::unique_ptr<InstallerWindows> installWindows() {
    if (!QFile::exists(src_ + "readme.rtf")) writeFile((src_ + "readme.rtf").toStdString(), "{\\rtf1 Readme}");
    auto w = std::make_unique<InstallerWindows>(environment({}));
    w->Form1->show();
    return w;
  }

  // Packs `tree` (relative path -> content) into install.001... in the
  // source directory, with `limitKb` as the volume size limit.
  std::vector<std::string> makeDistribution(const TreeImage& tree, const char* limitKb = "1") {
    const std::string treeRoot = (base_ + "/tree").toStdString();
    QDir().mkpath(QString::fromStdString(treeRoot));
    for (const auto& [path, content] : tree) {
      const std::string full = treeRoot + "/" + path;
      if (content == "<dir>") QDir().mkpath(QString::fromStdString(full));
      else {
        QDir().mkpath(QFileInfo(QString::fromStdString(full)).absolutePath());
        writeFile(full, content);
      }
    }
    volumes::FileVolumeStore store;
    volumes::PackContext ctx(store);
    ctx.sizeLimitText = limitKb;
    ctx.arrangeListing = [](std::vector<std::string>& names) { std::sort(names.begin(), names.end()); };
    volumes::packDistribution(treeRoot, (src_ + "install.001").toStdString(), ctx);
    return ctx.volumeNames;
  }

  static TreeImage sampleTree() {
    return {{"tesmoide", patternContent(2000, 1)},
            {"readme.txt", "hello"},
            {"TMC", patternContent(1500, 2)},
            {"extra", "<dir>"},
            {"extra/snd2wav", patternContent(3000, 3)},
            {"extra/empty", ""}};
  }

  // Registry store and desktop files of the run, away from the user's.
  ScopedXdgHome xdg_;
  QTemporaryDir root_;
  QString base_, src_, home_;
  std::vector<Started> started_;
  bool startSucceeds_ = true;
  int slept_ = 0;
  int terminated_ = 0;
  std::vector<std::string> macros_;
  std::vector<std::string> published_;
  std::vector<std::string> publishFailures_;
};

std::optional<std::string> registryValue(RootKey root, const std::string& key, const std::string& name) {
  return RegistryStore().readString(root, key, name);
}

const char* const kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\uninstall\\tesmo";

// Answers a file dialog with an absolute path typed into its name field, as
// a user would; the dialog's own directory does not matter then.
void chooseFile(QWidget* w, const QString& path) {
  auto* dlg = qobject_cast<QFileDialog*>(w);
  ASSERT_NE(dlg, nullptr);
  auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  name->setText(path);
  QMetaObject::invokeMethod(dlg, "accept");
}

QRect geometryOf(QWidget* parent, const char* name) { return test::child<QWidget>(parent, name)->geometry(); }

TEST_F(InstallerTest, MainWindowComponentsAndPlaces) {
  auto w = installWindows();
  TForm1* f = w->Form1;
  EXPECT_TRUE(f->windowTitle().startsWith("TESMO V1.11 Install/Uninstaller"));
  EXPECT_EQ(f->centralWidget()->size(), QSize(632, 455));
  EXPECT_EQ(f->Gradient1->geometry(), QRect(0, 0, 632, 455));
  EXPECT_EQ(f->Gradient1->Palette()[255], clBlue);
  struct Place {
    const char* name;
    QRect rect;
  } places[] = {
      {"Panel1", {20, 12, 593, 389}},   {"SouDir", {160, 8, 295, 24}},     {"DestDir", {160, 40, 295, 24}},
      {"BitBtn2", {476, 8, 85, 25}},    {"BitBtn3", {476, 40, 85, 25}},    {"GroupBox1", {160, 64, 297, 37}},
      {"Edit1", {196, 12, 89, 24}},     {"RichEdit1", {12, 104, 569, 261}},
      {"BitBtn4", {8, 408, 160, 41}},   {"BitBtn1", {468, 408, 161, 41}},  {"Button1", {196, 408, 137, 21}},
      {"Button2", {196, 432, 217, 21}}, {"Edit2", {356, 404, 65, 24}},
  };
  for (const Place& p : places) EXPECT_EQ(geometryOf(f, p.name), p.rect) << p.name;
  // "Create Group" sits at its place and is never cut: it is at least as
  // wide as designed and as its caption needs, and stops short of Edit1.
  const QRect box = geometryOf(f, "CheckBox1");
  EXPECT_EQ(box.topLeft(), QPoint(52, 12));
  EXPECT_EQ(box.height(), 17);
  EXPECT_GE(box.width(), std::min(f->CheckBox1->sizeHint().width(), 140));
  EXPECT_GE(box.width(), 97);
  EXPECT_LT(box.right(), 196);
  EXPECT_EQ(f->Label1->pos(), QPoint(42, 12));
  EXPECT_EQ(f->Label2->pos(), QPoint(22, 44));
  EXPECT_EQ(f->SouDir->parentWidget(), f->Panel1);
  EXPECT_EQ(f->Edit1->parentWidget(), f->GroupBox1);
  EXPECT_EQ(f->Label1->text(), "Source Directory:");
  EXPECT_EQ(f->Label2->text(), "Destination directory:");
  EXPECT_EQ(f->SouDir->text(), src_);
  EXPECT_EQ(f->DestDir->text(), home_ + "/tesmo");
  EXPECT_EQ(f->Edit1->text(), "Tesmo V1.16");
  EXPECT_TRUE(f->Edit1->isReadOnly());
  EXPECT_TRUE(f->CheckBox1->isChecked());
  EXPECT_EQ(f->CheckBox1->text(), "Create Group");
  EXPECT_TRUE(f->RichEdit1->isReadOnly());
  EXPECT_EQ(f->BitBtn4->text(), "Exit");
  EXPECT_EQ(f->BitBtn1->text(), "Install!");
  EXPECT_EQ(f->BitBtn2->text(), "Browse..");
  EXPECT_EQ(f->Button1->text(), "Recourse save");
  EXPECT_EQ(f->Button2->text(), "Recurse deploy");
  EXPECT_EQ(f->Edit2->text(), "500");
  EXPECT_FALSE(f->Button1->isVisible());
  EXPECT_FALSE(f->Button2->isVisible());
  EXPECT_FALSE(f->Edit2->isVisible());
  EXPECT_EQ(f->DdeClient.ServiceName, "ProgMan");
  EXPECT_EQ(f->RichEdit1->toPlainText(), "Readme");

  TForm2* d = w->Form2;
  EXPECT_EQ(d->windowTitle(), "Directory dialog");
  EXPECT_EQ(d->size(), QSize(336, 203));
  struct Place2 {
    const char* name;
    QRect rect;
  } dialogPlaces[] = {{"DirectoryListBox1", {4, 8, 153, 189}}, {"DriveComboBox1", {176, 12, 149, 19}},
                      {"GroupBox1", {168, 60, 157, 73}},       {"Edit1", {12, 16, 129, 21}},
                      {"BitBtn2", {12, 44, 129, 21}},          {"BitBtn3", {164, 168, 77, 29}},
                      {"BitBtn1", {244, 168, 87, 29}}};
  for (const Place2& p : dialogPlaces) EXPECT_EQ(geometryOf(d, p.name), p.rect) << p.name;
  EXPECT_EQ(d->GroupBox1->title(), "Create a new dir");
  EXPECT_EQ(d->Edit1->text(), "New");
  EXPECT_EQ(d->BitBtn2->text(), "Create!");
  EXPECT_GE(d->DriveComboBox1->findText("/"), 0);

  TForm3* p = w->Form3;
  EXPECT_EQ(p->windowTitle(), "Installing..");
  EXPECT_EQ(p->size(), QSize(250, 47));
  EXPECT_FALSE(p->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(p->windowFlags() & Qt::WindowSystemMenuHint);
  EXPECT_EQ(p->ProgressBar1->minimum(), 0);
  EXPECT_EQ(p->ProgressBar1->maximum(), 41);
  EXPECT_EQ(p->ProgressBar1->value(), 0);
  EXPECT_FALSE(p->isVisible());
}

TEST_F(InstallerTest, ReadmeIsShownAsRichText) {
  writeFile((src_ + "readme.rtf").toStdString(),
            "{\\rtf1{\\fonttbl{\\f0 Arial;}}Plain {\\b Bold} {\\i It}\\par {\\ul Under} \\fs40 Big\\par}");
  auto w = installWindows();
  QTextEdit* e = w->Form1->RichEdit1;
  EXPECT_EQ(e->toPlainText(), "Plain Bold It\nUnder Big");
  auto formatAt = [e](const QString& word) {
    QTextCursor c = e->document()->find(word);
    return c.charFormat();
  };
  EXPECT_EQ(formatAt("Bold").fontWeight(), QFont::Bold);
  EXPECT_TRUE(formatAt("It").fontItalic());
  EXPECT_TRUE(formatAt("Under").fontUnderline());
  EXPECT_EQ(formatAt("Big").fontPointSize(), 20);
  EXPECT_NE(formatAt("Plain").fontWeight(), QFont::Bold);
}

TEST_F(InstallerTest, MissingReadmeIsReportedAndTheWindowOpensEmpty) {
  SeenBox box;
  answerNextMessageBox(QMessageBox::Ok, &box);
  InstallerWindows w(environment({}));
  w.Form1->show();
  EXPECT_EQ(box.text, "File not found");
  EXPECT_EQ(box.caption, kApplicationTitle);
  EXPECT_TRUE(w.Form1->RichEdit1->toPlainText().isEmpty());
  EXPECT_EQ(terminated_, 0);
}

TEST_F(InstallerTest, StartModeTable) {
  struct Case {
    QStringList arguments;
    StartMode mode;
  } cases[] = {
      {{}, StartMode::Install},
      {{"/uninstall"}, StartMode::Uninstall},
      {{"/f", "/x"}, StartMode::Erase},
      {{"/f"}, StartMode::Erase},
      {{"/F", "/x"}, StartMode::Install},
      {{"/UNINSTALL"}, StartMode::Install},
      {{"uninstall"}, StartMode::Install},
      {{"/f "}, StartMode::Install},
      {{"x", "/uninstall"}, StartMode::Install},
  };
  for (const Case& c : cases) EXPECT_EQ(startModeFor(c.arguments), c.mode) << c.arguments.join(' ').toStdString();
}

// The Browse buttons take the dialog's directory on OK and nothing on Cancel;
// the dialog keeps its directory between uses.
TEST_F(InstallerTest, BrowseSetsTheDirectoryOnlyOnOk) {
  auto w = installWindows();
  TForm1* f = w->Form1;
  onNextModal([this](QWidget* d) {
    static_cast<TForm2*>(d)->DirectoryListBox1->setDirectory(home_);
    test::clickButton(d, "BitBtn1");
  });
  f->BitBtn3->click();
  EXPECT_EQ(f->DestDir->text(), home_);

  onNextModal([this](QWidget* d) {
    EXPECT_EQ(static_cast<TForm2*>(d)->DirectoryListBox1->Directory(), home_);
    static_cast<TForm2*>(d)->DirectoryListBox1->setDirectory(base_);
    test::clickButton(d, "BitBtn3");
  });
  f->BitBtn2->click();
  EXPECT_EQ(f->SouDir->text(), src_);
}

TEST_F(InstallerTest, DirectoryDialogListsDirectoriesAndCreatesOneInside) {
  auto w = installWindows();
  TForm2* d = w->Form2;
  QDir(home_).mkdir("sub");
  writeFile((home_ + "/file.txt").toStdString(), "x");
  d->DirectoryListBox1->setDirectory(home_);
  auto entries = [d] {
    QStringList paths;
    for (int i = 0; i < d->DirectoryListBox1->count(); ++i)
      paths << d->DirectoryListBox1->item(i)->data(Qt::UserRole).toString();
    return paths;
  };
  EXPECT_EQ(entries().first(), "/");
  EXPECT_TRUE(entries().contains(home_ + "/sub"));
  EXPECT_FALSE(entries().contains(home_ + "/file.txt"));
  EXPECT_EQ(d->DirectoryListBox1->currentItem()->data(Qt::UserRole).toString(), home_);

  d->Edit1->setText("New");
  d->BitBtn2->click();
  EXPECT_TRUE(QFileInfo(home_ + "/New").isDir());
  EXPECT_TRUE(entries().contains(home_ + "/New"));
  EXPECT_EQ(d->DirectoryListBox1->Directory(), home_);
  d->BitBtn2->click();  // exists already: nothing happens, nothing is shown
  for (const char* name : {"../escaped", "/abs", ".."}) {
    d->Edit1->setText(name);
    d->BitBtn2->click();
  }
  EXPECT_FALSE(QFileInfo::exists(base_ + "/escaped"));
  EXPECT_FALSE(QFileInfo::exists("/abs"));

  // Activating an entry enters it.
  const auto list = entries();
  d->DirectoryListBox1->itemActivated(d->DirectoryListBox1->item(int(list.indexOf(home_ + "/sub"))));
  EXPECT_EQ(d->DirectoryListBox1->Directory(), home_ + "/sub");
  // Choosing the root drive comes back to the directory last shown on it.
  d->DirectoryListBox1->setDirectory("/");
  const int rootIndex = d->DriveComboBox1->findText("/");
  ASSERT_GE(rootIndex, 0);
  d->DriveComboBox1->activated(rootIndex);
  EXPECT_EQ(d->DirectoryListBox1->Directory(), "/");
}

// Recourse save packs the chosen directory; Recurse deploy unpacks it, the
// following volumes taken from the source directory.
TEST_F(InstallerTest, HiddenPackAndUnpackCommandsRoundTrip) {
  auto w = installWindows();
  TForm1* f = w->Form1;
  const QString tree = base_ + "/tree", out = base_ + "/out";
  QDir().mkpath(out);
  const TreeImage image = {{"a", patternContent(1500, 4)}, {"d", "<dir>"}, {"d/b", patternContent(1500, 5)},
                           {"d/c", "tiny"}};
  for (const auto& [p, c] : image) {
    if (c == "<dir>") QDir(tree).mkpath(QString::fromStdString(p));
    else {
      QDir(tree).mkpath(QFileInfo(QString::fromStdString(p)).path());
      writeFile((tree + "/" + QString::fromStdString(p)).toStdString(), c);
    }
  }
  f->Edit2->setText("1");
  onNextModal([&](QWidget* d) {
    static_cast<TForm2*>(d)->DirectoryListBox1->setDirectory(tree);
    test::clickButton(d, "BitBtn1");
  });
  onNextModal([&](QWidget* d) {
    chooseFile(d, src_ + "install.xyz");
  });
  f->Button1->click();
  ASSERT_TRUE(QFile::exists(src_ + "install.001"));
  ASSERT_TRUE(QFile::exists(src_ + "install.002"));

  // Volume 1 moved elsewhere: the next volumes still come from SouDir.
  QDir().mkpath(base_ + "/picked");
  ASSERT_TRUE(QFile::rename(src_ + "install.001", base_ + "/picked/first.vol"));
  onNextModal([&](QWidget* d) {
    chooseFile(d, base_ + "/picked/first.vol");
  });
  onNextModal([&](QWidget* d) {
    static_cast<TForm2*>(d)->DirectoryListBox1->setDirectory(out);
    test::clickButton(d, "BitBtn1");
  });
  f->Button2->click();
  EXPECT_EQ(f->OpenDialog1->selectedFiles(), QStringList{base_ + "/picked/first.vol"});
  EXPECT_EQ(readTree(out.toStdString()), readTree(tree.toStdString()));
}

TEST_F(InstallerTest, PackingWithALimitThatIsNoNumberReportsTheConversionError) {
  auto w = installWindows();
  TForm1* f = w->Form1;
  QDir().mkpath(base_ + "/tree");
  writeFile((base_ + "/tree/a").toStdString(), "abc");
  f->Edit2->setText("lots");
  onNextModal([&](QWidget* d) {
    static_cast<TForm2*>(d)->DirectoryListBox1->setDirectory(base_ + "/tree");
    test::clickButton(d, "BitBtn1");
  });
  onNextModal([&](QWidget* d) {
    chooseFile(d, base_ + "/vol.001");
  });
  SeenBox box;
  answerNextMessageBox(QMessageBox::Ok, &box);
  f->Button1->click();
  EXPECT_EQ(box.text, "'lots' is not a valid integer value");
}

TEST_F(InstallerTest, InstallRecreatesTheDistributionAndThanks) {
  const auto volumes = makeDistribution(sampleTree());
  ASSERT_GE(volumes.size(), 3u);
  auto w = installWindows();
  TForm1* f = w->Form1;
  const QString dest = base_ + "/a/b/c";
  f->DestDir->setText(dest + "/");
  SeenBox box;
  answerNextMessageBox(QMessageBox::Ok, &box);
  f->BitBtn1->click();
  EXPECT_EQ(box.caption, "Information");
  EXPECT_EQ(box.text,
            "Thanks for installing TESMO 1.16 ! Please refer to the TESMO REFERENCE help file to start working");
  EXPECT_EQ(terminated_, 1);
  EXPECT_TRUE(w->Form3->isVisible());
  EXPECT_EQ(w->Form3->ProgressBar1->value(), 5);  // five files recreated

  TreeImage installed = readTree(dest.toStdString());
  TreeImage expected = sampleTree();
  expected["install"] = "#!/bin/sh\necho installer\n";
  expected["readme.doc"] = "doc";
  EXPECT_EQ(installed, expected);

  auto mode = [&](const char* name) {
    struct stat st {};
    EXPECT_EQ(::stat((dest + "/" + name).toUtf8().constData(), &st), 0) << name;
    return st.st_mode;
  };
  for (const char* program : {"install", "tesmoide", "TMC", "extra/snd2wav"})
    EXPECT_TRUE(mode(program) & S_IXUSR) << program;
  EXPECT_FALSE(mode("readme.txt") & S_IXUSR);
  EXPECT_FALSE(mode("readme.doc") & S_IXUSR);

  // The group with its six items, the registry entries and the desktop
  // publication, all for the destination path with its separator.
  ASSERT_EQ(macros_.size(), 7u);
  EXPECT_EQ(macros_[0], "[CreateGroup(Tesmo V1.16)]\r\n");
  EXPECT_EQ(macros_[2], "[AddItem(" + dest.toStdString() + "/install /uninstall,Uninstall)]\r\n");
  EXPECT_EQ(registryValue(RootKey::HKEY_LOCAL_MACHINE, kUninstallKey, "Uninstallstring"),
            dest.toStdString() + "/install /uninstall");
  EXPECT_EQ(registryValue(RootKey::HKEY_CLASSES_ROOT, "tesmotpj\\DefaultIcon", ""),
            dest.toStdString() + "/tesmoide,3");
  EXPECT_EQ(published_, std::vector<std::string>{dest.toStdString() + "/"});
}

TEST_F(InstallerTest, PublicationFailuresAreShownAndTheInstallGoesOn) {
  makeDistribution(sampleTree());
  publishFailures_ = {"Cannot make tesmo-tesmoide-prg.desktop the default", "Cannot write an icon"};
  auto w = installWindows();
  w->Form1->DestDir->setText(base_ + "/dest");
  SeenBox failures, thanks;
  answerNextMessageBox(QMessageBox::Ok, &failures);
  answerNextMessageBox(QMessageBox::Ok, &thanks);
  w->Form1->BitBtn1->click();
  EXPECT_EQ(failures.text, "Cannot make tesmo-tesmoide-prg.desktop the default\nCannot write an icon");
  EXPECT_TRUE(thanks.text.startsWith("Thanks for installing"));
  EXPECT_EQ(terminated_, 1);
}

TEST_F(InstallerTest, ProgressBarStaysFullBeyondFortyOneFiles) {
  TreeImage many;
  for (int i = 0; i < 45; ++i) many[std::string("f").append(std::to_string(100 + i))] = patternContent(600, unsigned(i));
  ASSERT_GE(makeDistribution(many).size(), 3u);
  auto w = installWindows();
  w->Form1->DestDir->setText(base_ + "/dest");
  answerNextMessageBox(QMessageBox::Ok);
  w->Form1->BitBtn1->click();
  EXPECT_EQ(w->Form3->ProgressBar1->value(), 41);
  EXPECT_EQ(readTree((base_ + "/dest").toStdString()).size(), 45u + 2u);  // with the installer and readme.doc
}

TEST_F(InstallerTest, MissingVolumeStopsAfterTheSingleFiles) {
  makeDistribution(sampleTree());
  ASSERT_TRUE(QFile::remove(src_ + "install.003"));
  auto w = installWindows();
  w->Form1->DestDir->setText(base_ + "/dest");
  SeenBox box;
  answerNextMessageBox(QMessageBox::Ok, &box);
  w->Form1->BitBtn1->click();
  EXPECT_EQ(box.text, "some of the distribution files are missing");
  EXPECT_EQ(box.caption, kApplicationTitle);
  EXPECT_EQ(terminated_, 1);
  const TreeImage installed = readTree((base_ + "/dest").toStdString());
  EXPECT_EQ(installed.size(), 2u);
  EXPECT_TRUE(installed.count("install") && installed.count("readme.doc"));
  EXPECT_TRUE(macros_.empty());
}

TEST_F(InstallerTest, AFileAtTheDestinationStopsBeforeAnythingIsCopied) {
  makeDistribution(sampleTree());
  writeFile((base_ + "/dest").toStdString(), "in the way");
  auto w = installWindows();
  w->Form1->DestDir->setText(base_ + "/dest");
  SeenBox box;
  answerNextMessageBox(QMessageBox::Ok, &box);
  w->Form1->BitBtn1->click();
  EXPECT_EQ(box.text,
            "There is a file named " + base_ + "/dest Please remove it and start the installer again");
  EXPECT_EQ(terminated_, 1);
  EXPECT_EQ(readFile((base_ + "/dest").toStdString()), "in the way");
}

TEST_F(InstallerTest, DamagedDistributionIsReportedNotThanked) {
  const auto volumes = makeDistribution(sampleTree());
  ASSERT_GE(volumes.size(), 3u);
  // Cut volume 2 inside its file's content.
  QFile v2(QString::fromStdString(volumes[1]));
  ASSERT_TRUE(v2.resize(v2.size() - 100));
  auto w = installWindows();
  w->Form1->DestDir->setText(base_ + "/dest");
  SeenBox box;
  answerNextMessageBox(QMessageBox::Ok, &box);
  w->Form1->BitBtn1->click();
  EXPECT_EQ(box.caption, "Error");
  EXPECT_TRUE(box.text.startsWith("The distribution could not be installed completely: ")) << box.text.toStdString();
  EXPECT_NE(box.text.indexOf("install.002"), -1) << box.text.toStdString();
  EXPECT_EQ(terminated_, 1);
  EXPECT_TRUE(macros_.empty());
}

TEST_F(InstallerTest, CopyOneFileReportsTheSourceForBothFailures) {
  auto w = installWindows();
  TForm1* f = w->Form1;
  SeenBox box;
  answerNextMessageBox(QMessageBox::Ok, &box);
  EXPECT_FALSE(f->copyOneFile(src_, base_ + "/tmp", "nothere"));
  EXPECT_EQ(box.text, "Errore nella lettura di " + src_ + "nothere");
  EXPECT_EQ(box.caption, "Error");

  writeFile((src_ + "x").toStdString(), "data");
  answerNextMessageBox(QMessageBox::Ok, &box);
  EXPECT_FALSE(f->copyOneFile(src_.chopped(1), base_ + "/missing/dir", "x"));
  EXPECT_EQ(box.text, "Errore nella scrittura di " + src_ + "x");

  // Directories with or without a separator; copying a file onto itself
  // leaves it whole.
  EXPECT_TRUE(f->copyOneFile(src_.chopped(1), base_ + "/tmp", "x"));
  EXPECT_EQ(readFile((base_ + "/tmp/x").toStdString()), "data");
  const std::string big = patternContent(100000, 9);
  writeFile((src_ + "big").toStdString(), big);
  EXPECT_TRUE(f->copyOneFile(src_, base_ + "/tmp/", "big"));
  EXPECT_EQ(readFile((base_ + "/tmp/big").toStdString()), big);
  EXPECT_TRUE(f->copyOneFile(src_, src_, "big"));
  EXPECT_EQ(readFile((src_ + "big").toStdString()), big);
}

TEST_F(InstallerTest, UninstallRemovesGroupAndEntryAndHandsOverToATemporaryCopy) {
  {
    RegistryStore store;
    TRegistry reg(store);
    reg.setRootKey(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kUninstallKey, true));
    reg.WriteString("Displayname", "Tesmo 1.0");
    reg.setRootKey(RootKey::HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey(".prg", true));
    reg.WriteString("", "tesmoprg");
  }
  SeenBox question, noItem;
  answerNextMessageBox(QMessageBox::Ok, &question);
  answerNextMessageBox(QMessageBox::Ok, &noItem);
  InstallerWindows w(environment({"/uninstall"}));
  w.Form1->show();
  EXPECT_EQ(question.text, "Are you sure you want to uninstall Tesmo V1.16?");
  EXPECT_EQ(noItem.text, "Unable to delete Instarro Pro from the group.");
  EXPECT_EQ(macros_, (std::vector<std::string>{"[showgroup(Tesmo V1.16,1)]\r\n", "[deleteItem(Instarro Pro)]\r\n",
                                               "[DeleteGroup(Tesmo V1.16)]\r\n"}));
  EXPECT_FALSE(RegistryStore().keyExists(RootKey::HKEY_LOCAL_MACHINE, kUninstallKey));
  EXPECT_TRUE(RegistryStore().keyExists(RootKey::HKEY_CLASSES_ROOT, ".prg"));
  EXPECT_EQ(terminated_, 1);
  const QString copy = base_ + "/tmp/tuninst";
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].program, copy);
  EXPECT_EQ(started_[0].arguments, QStringList({"/f", src_}));
  EXPECT_EQ(readFile(copy.toStdString()), readFile((src_ + "install").toStdString()));
  EXPECT_TRUE(QFileInfo(copy).isExecutable());
  EXPECT_EQ(slept_, 1000);
}

TEST_F(InstallerTest, UninstallCancelledChangesNothingAndEnds) {
  answerNextMessageBox(QMessageBox::Cancel);
  InstallerWindows w(environment({"/uninstall"}));
  w.Form1->show();
  EXPECT_EQ(terminated_, 1);
  EXPECT_TRUE(started_.empty());
  EXPECT_TRUE(macros_.empty());
  EXPECT_FALSE(QFile::exists(base_ + "/tmp/tuninst"));
}

TEST_F(InstallerTest, UninstallRemovesACopyThatCouldNotStart) {
  startSucceeds_ = false;
  answerNextMessageBox(QMessageBox::Ok);
  answerNextMessageBox(QMessageBox::Ok);  // no item "Instarro Pro"
  SeenBox noEntry;
  answerNextMessageBox(QMessageBox::Ok, &noEntry);
  InstallerWindows w(environment({"/uninstall"}));
  w.Form1->show();
  EXPECT_EQ(started_.size(), 1u);
  EXPECT_FALSE(QFile::exists(base_ + "/tmp/tuninst"));
  EXPECT_EQ(noEntry.text, "couldnt remove uninstall entry");
  EXPECT_EQ(terminated_, 1);
}

TEST_F(InstallerTest, EraseModeAsksThenStartsTheRemovalHelper) {
  const QString target = base_ + "/installed dir";
  QDir().mkpath(target);
  SeenBox question, done;
  answerNextMessageBox(QMessageBox::Ok, &question);
  answerNextMessageBox(QMessageBox::Ok, &done);
  InstallerWindows w(environment({"/f", target + "/"}));
  w.Form1->show();
  EXPECT_EQ(slept_, 1000);
  EXPECT_EQ(question.text, "Are you sure you want erase the directory : " + target + " ?");
  EXPECT_EQ(question.caption, "Confirm");
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].program, src_ + "install");
  EXPECT_EQ(started_[0].arguments, QStringList({kEraseTreeArgument, target}));
  EXPECT_EQ(done.text, QString("Uninstall complete, please e-mail us at ") + kSupportAddress +
                           " to obtain a newer version...");
  EXPECT_EQ(terminated_, 1);
}

TEST_F(InstallerTest, EraseModeCancelledKeepsTheWindowOpen) {
  const QString target = base_ + "/installed";
  QDir().mkpath(target);
  answerNextMessageBox(QMessageBox::Cancel);
  InstallerWindows w(environment({"/f", target}));
  w.Form1->show();
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(terminated_, 0);
  EXPECT_TRUE(w.Form1->isVisible());
  EXPECT_TRUE(w.Form1->RichEdit1->toPlainText().isEmpty());
  EXPECT_TRUE(QFileInfo(target).isDir());
}

TEST_F(InstallerTest, EraseModeRefusesDangerousDirectoriesWithoutAsking) {
  writeFile((base_ + "/plain").toStdString(), "x");
  QFile::link(base_ + "/src", base_ + "/link");
  const QString refused[] = {"", "/", home_, home_ + "/", base_, base_ + "/plain", base_ + "/link",
                             base_ + "/absent", "relative/dir", home_ + "/../home"};
  for (const QString& dir : refused) {
    SeenBox box;
    answerNextMessageBox(QMessageBox::Ok, &box);
    InstallerWindows w(environment(dir.isEmpty() ? QStringList{"/f"} : QStringList{"/f", dir}));
    w.Form1->show();
    EXPECT_TRUE(box.text.contains("cannot be erased")) << dir.toStdString() << ": " << box.text.toStdString();
    EXPECT_TRUE(started_.empty()) << dir.toStdString();
    EXPECT_EQ(terminated_, 0);
  }
}

TEST(EraseTree, RemovesTheTreeButNeverFollowsLinks) {
  volumes::testing::ScratchDir scratch;
  const std::string dir = scratch / "inst", outside = scratch / "outside";
  QDir().mkpath(QString::fromStdString(dir + "/sub/deeper"));
  QDir().mkpath(QString::fromStdString(outside));
  writeFile(dir + "/sub/deeper/f", "x");
  writeFile(outside + "/keep", "keep");
  ASSERT_EQ(::symlink(outside.c_str(), (dir + "/sub/link").c_str()), 0);
  EXPECT_EQ(eraseRefusal(dir, scratch / "home"), "");
  EXPECT_EQ(runEraseTreeHelper(dir, scratch / "home"), 0);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir)));
  EXPECT_EQ(readFile(outside + "/keep"), "keep");
  EXPECT_EQ(runEraseTreeHelper("/", scratch / "home"), 2);
}

TEST_F(InstallerTest, TheTemporaryCopyRemovesOnlyItself) {
  InstallerEnvironment env = environment({});
  removeTemporaryCopyOfSelf(env);
  EXPECT_TRUE(QFile::exists(src_ + "install"));
  writeFile((base_ + "/tmp/tuninst").toStdString(), "copy");
  env.programFile = base_ + "/tmp/tuninst";
  removeTemporaryCopyOfSelf(env);
  EXPECT_FALSE(QFile::exists(base_ + "/tmp/tuninst"));
}

}  // namespace
}  // namespace tesmo::install
