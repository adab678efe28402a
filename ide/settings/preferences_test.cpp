// The settings file as the IDE's start-up and the Preferences dialog meet it.
#include "ide/settings/preferences.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>

#include "platform/io_error.h"
#include "platform/memory_file_system.h"

namespace tesmo::ide {
namespace {

class PreferencesTest : public ::testing::Test {
 protected:
  // Each test gets its own empty temporary directory for the settings file.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    prefs_.SettingsFileName = dir_.filePath("TesmoIDE.pfs");
  }
  QByteArray fileBytes() const {
    QFile f(prefs_.SettingsFileName);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }
  void writeFile(const QByteArray& b) {
    QFile f(prefs_.SettingsFileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
  }
  // The bytes of the first-start record, in the form the file comparisons use.
  static QByteArray defaults() {
    auto b = defaultSettings().encode();
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
  }
  QTemporaryDir dir_;
  TPreferences prefs_;
};

// With no file, LoadSettings writes the default record and shows it in the controls, font text
// included.
TEST_F(PreferencesTest, MissingFileIsCreatedWithTheDefaultsAndShown) {
  prefs_.LoadSettings();
  EXPECT_EQ(fileBytes(), defaults());
  EXPECT_TRUE(prefs_.CheckBox1->isChecked());
  EXPECT_FALSE(prefs_.CheckBox2->isChecked());
  EXPECT_TRUE(prefs_.CheckBox4->isChecked());
  EXPECT_TRUE(prefs_.CheckBox6->isChecked());
  EXPECT_EQ(prefs_.SpinEdit1->value(), 5);
  EXPECT_EQ(prefs_.FontText(), "Font : Courier New, size 10");
}

// 35 bytes is one short of the record, so the read fails; the controls keep their initial state
// (every box unticked, spin edit at 5), and the file is not replaced.
TEST_F(PreferencesTest, ShortFileFailsAndLeavesTheDialogsInitialValues) {
  writeFile(defaults().left(35));
  try {
    prefs_.LoadSettings();
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), "Read beyond end of file");
  }
  for (QCheckBox* c : {prefs_.CheckBox1, prefs_.CheckBox2, prefs_.CheckBox3, prefs_.CheckBox4,
                       prefs_.CheckBox5, prefs_.CheckBox6, prefs_.CheckBox7, prefs_.CheckBox8})
    EXPECT_FALSE(c->isChecked()) << c->objectName().toStdString();
  EXPECT_EQ(prefs_.SpinEdit1->value(), 5);
  EXPECT_EQ(fileBytes().size(), 35);  // nothing was written over it
}

// What a short file held stands in the record, so Cancel in the dialog
// brings back what was read, not an empty font.
TEST_F(PreferencesTest, AShortFilesBytesStandInTheRecordForCancel) {
  // The record starts all zero and a short read overwrites only the bytes it got. Twenty-four
  // bytes cover the name and the size but not offset 26, so CheckBox1 stays unticked after Cancel;
  // 27 and 35 bytes reach offset 26 and bring back the default tick.
  const struct {
    int length;
    bool debugger;  // CheckBox1, the first Boolean, at offset 26
  } cases[] = {{24, false}, {27, true}, {35, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    TPreferences prefs;
    prefs.SettingsFileName = prefs_.SettingsFileName;
    writeFile(defaults().left(c.length));
    EXPECT_THROW(prefs.LoadSettings(), IoError);
    EXPECT_EQ(prefs.Record.fontName(), "Courier New");
    prefs.BitBtn3Click();
    EXPECT_EQ(prefs.FontText(), "Font : Courier New, size 10");
    EXPECT_EQ(prefs.CheckBox1->isChecked(), c.debugger);
    EXPECT_EQ(fileBytes().size(), c.length);
  }
}

// Creating the file in a missing directory fails with the runtime's message, yet the defaults are
// already in the controls.
TEST_F(PreferencesTest, FileThatCannotBeCreatedFailsWithTheRuntimesText) {
  prefs_.SettingsFileName = dir_.filePath("no-such-dir/TesmoIDE.pfs");
  try {
    prefs_.LoadSettings();
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), "File not found");
  }
  EXPECT_TRUE(prefs_.CheckBox1->isChecked());  // the defaults stay in the controls
}

// A stored interrupt of 20 shows as 15 in the spin edit while the record keeps 20. The write then
// takes the spin edit's 15 into offset 32 and leaves exactly 36 bytes, dropping the trailing text.
TEST_F(PreferencesTest, OutOfRangeInterruptIsClampedInTheControlButKeptInTheRecord) {
  TIdeSettings s = defaultSettings();
  s.CardInterrupt = 20;
  auto b = s.encode();
  writeFile(QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())) + "trailing bytes");
  prefs_.LoadSettings();
  EXPECT_EQ(prefs_.SpinEdit1->value(), 15);
  EXPECT_EQ(prefs_.Record.CardInterrupt, 20);
  prefs_.WriteSettings();
  QByteArray written = fileBytes();
  EXPECT_EQ(written.size(), 36);  // a longer file is truncated to the record
  EXPECT_EQ(uint8_t(written[32]), 15);
}

// Ticking CheckBox4 greys and unticks CheckBox8; unticking CheckBox4 enables it again but does not
// tick it.
TEST_F(PreferencesTest, SimulationModeGreysAndUnticksSilenceCompression) {
  prefs_.LoadSettings();
  prefs_.CheckBox4->setChecked(false);
  EXPECT_TRUE(prefs_.CheckBox8->isEnabled());
  prefs_.CheckBox8->setChecked(true);
  prefs_.CheckBox4->setChecked(true);
  EXPECT_FALSE(prefs_.CheckBox8->isEnabled());
  EXPECT_FALSE(prefs_.CheckBox8->isChecked());
  prefs_.CheckBox4->setChecked(false);
  EXPECT_TRUE(prefs_.CheckBox8->isEnabled());
  EXPECT_FALSE(prefs_.CheckBox8->isChecked());
}

// Cancel fills every control from the stored record; the spin edit is greyed because the stored
// CheckBox7 is unticked.
TEST_F(PreferencesTest, CancelBringsBackEveryStoredValue) {
  prefs_.LoadSettings();
  prefs_.CheckBox1->setChecked(false);
  prefs_.CheckBox5->setChecked(true);
  prefs_.CheckBox7->setChecked(true);
  prefs_.SpinEdit1->setValue(9);
  prefs_.FontDialog1->Font = editorFont("DejaVu Sans Mono", 14);
  prefs_.BitBtn3Click();
  EXPECT_TRUE(prefs_.CheckBox1->isChecked());
  EXPECT_FALSE(prefs_.CheckBox5->isChecked());
  EXPECT_FALSE(prefs_.CheckBox7->isChecked());
  EXPECT_FALSE(prefs_.SpinEdit1->isEnabled());
  EXPECT_EQ(prefs_.SpinEdit1->value(), 5);
  EXPECT_EQ(prefs_.FontText(), "Font : Courier New, size 10");
}

// Ok writes the controls as a 36-byte record that decodes back to them and passes the chosen font
// to applyFontToEditors.
TEST_F(PreferencesTest, OkWritesTheControlsAndHandsTheFontToTheEditors) {
  prefs_.LoadSettings();
  QFont given;
  prefs_.applyFontToEditors = [&](const QFont& f) { given = f; };
  prefs_.CheckBox2->setChecked(true);
  prefs_.FontDialog1->Font = editorFont("DejaVu Sans Mono", 12);
  prefs_.BitBtn1Click();
  TIdeSettings back;
  QByteArray b = fileBytes();
  ASSERT_EQ(b.size(), 36);
  back.decode(std::span<const uint8_t, 36>(reinterpret_cast<const uint8_t*>(b.constData()), 36));
  EXPECT_TRUE(back.CloseCompileWindow);
  EXPECT_EQ(back.fontName(), "DejaVu Sans Mono");
  EXPECT_EQ(back.FontSize, 12);
  EXPECT_EQ(given.family(), "DejaVu Sans Mono");
}

// The settings file in a file system in memory, where any step can fail.
class PreferencesFileFaultTest : public ::testing::Test {
 protected:
  static constexpr const char* kPath = "/opt/tesmo/TesmoIDE.pfs";
  // The stored record differs from the defaults (CloseCompileWindow ticked, interrupt 7), so a
  // file that fell back to the defaults would fail the content checks.
  void SetUp() override {
    prefs_.Files = &fs_;
    prefs_.SettingsFileName = kPath;
    TIdeSettings stored = defaultSettings();
    stored.CloseCompileWindow = true;
    stored.CardInterrupt = 7;
    const auto bytes = stored.encode();
    original_.assign(bytes.begin(), bytes.end());
    fs_.addFile(kPath, original_);
  }
  MemoryFileSystem fs_;
  TPreferences prefs_;
  std::string original_;
};

// One fault per step of the save (create, a write cut off after 20 bytes, sync, rename), each with
// the error code it must raise.
TEST_F(PreferencesFileFaultTest, AFailedSaveRaisesItsErrorAndLeavesTheStoredFileWhole) {
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> fault;
    int code;
  } cases[] = {
      {"no room for a new file", [](MemoryFileSystem& fs) { fs.fail(FsOp::Create, kPath, EACCES); },
       kFileAccessDenied},
      {"a disk that fills up", [](MemoryFileSystem& fs) { fs.cutWrites(kPath, 20); }, kDiskFull},
      {"data that never reach the disk", [](MemoryFileSystem& fs) { fs.fail(FsOp::Sync, kPath, EIO); },
       ioCodeFromErrno(EIO)},
      {"a rename that fails", [](MemoryFileSystem& fs) { fs.fail(FsOp::Rename, kPath, EXDEV); },
       ioCodeFromErrno(EXDEV)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Faults are cleared and the file is loaded again, so each case starts from the stored record.
    fs_.clearFaults();
    prefs_.LoadSettings();
    ASSERT_EQ(prefs_.SpinEdit1->value(), 7);
    prefs_.CheckBox2->setChecked(false);
    c.fault(fs_);
    try {
      prefs_.WriteSettings();
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_EQ(e.code(), c.code);
    }
    EXPECT_EQ(fs_.contents(kPath), original_);
    // The file system holds only the directories, the settings file and /tmp, so no other file is
    // left behind.
    EXPECT_EQ(fs_.paths(), (std::vector<std::string>{"/", "/opt", "/opt/tesmo", kPath, "/tmp"}));
  }
}

// A read failing with EIO or EACCES raises the matching code, and the stored bytes stay as they
// were.
TEST_F(PreferencesFileFaultTest, AFileThatCannotBeReadIsReportedAndNeverReplacedByTheDefaults) {
  for (int error : {EIO, EACCES}) {
    SCOPED_TRACE(error);
    fs_.clearFaults();
    fs_.fail(FsOp::Read, kPath, error);
    try {
      prefs_.LoadSettings();
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_EQ(e.code(), ioCodeFromErrno(error));
    }
    EXPECT_EQ(fs_.contents(kPath), original_);
  }
}

}  // namespace
}  // namespace tesmo::ide
