// The per-user settings file's text, and the recent projects' order.
#include "ide/settings/user_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include "platform/memory_file_system.h"

namespace tesmo::ide {
namespace {

// The round trip covers a path with spaces, a non-ASCII name decoded from local bytes, and an
// ampersand. A second part checks that a path containing a line break is not written at all.
TEST(UserSettingsText, RoundTripsEveryPathAndStoresNoLineBreaks) {
  UserSettingValues v;
  v.LineNumbers = true;
  v.RecentProjects = {"/home/u/my projects/a.tpj", QFile::decodeName("/tmp/\xe9t\xe9/b.tpj"), "/x/c&d.tpj",
                      "/y/d.tpj"};
  QString why;
  EXPECT_EQ(parseUserSettings(formatUserSettings(v), &why), v) << why.toStdString();

  // Written as is, the first path would split into a second "recent=" line. The expected text
  // shows it left out, while "/ok.tpj" is kept.
  v.RecentProjects = {"/a\nrecent=/evil.tpj", "/ok.tpj"};
  const QByteArray text = formatUserSettings(v);
  // The layout is fixed: the header line, then "line-numbers=", then one "recent=" line per path,
  // each line ending in a newline.
  EXPECT_EQ(text, "tesmoide settings 1\nline-numbers=1\nrecent=/ok.tpj\n");
}

TEST(UserSettingsText, DamagedTextIsRefusedWithItsReasonAndUnknownKeysArePassedOver) {
  struct Case {
    QByteArray text;
    const char* why;  // nullptr: parses
  };
  const Case cases[] = {
      {"", "it does not begin with \"tesmoide settings 1\""},
      {"\x00\x01garbage", "it does not begin with \"tesmoide settings 1\""},
      {"tesmoide settings 2\n", "it does not begin with \"tesmoide settings 1\""},
      {"tesmoide settings 1\nline-numbers=yes\n", "line 2 has a bad value"},
      {"tesmoide settings 1\nno equals sign\n", "line 2 is not a setting"},
      {"tesmoide settings 1\n=1\n", "line 2 is not a setting"},
      {"tesmoide settings 1\nrecent=\n", "line 2 has a bad path"},
      {"tesmoide settings 1\nrecent=/a/b.tpj\r\n", "line 2 has a bad path"},  // never written back
      {"tesmoide settings 1\nrecent=/a\nrecent=/b\nrecent=/c\nrecent=/d\nrecent=/e\n",
       "it lists too many recent projects"},
      {"tesmoide settings 1\nline-numbers=1\nfuture-key=whatever\n", nullptr},
      {"tesmoide settings 1", nullptr},
  };
  // SCOPED_TRACE prints the input text with any failure, so the failing case can be identified.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    QString why;
    auto v = parseUserSettings(c.text, &why);
    if (c.why) {
      EXPECT_FALSE(v.has_value());
      EXPECT_EQ(why, c.why);
    } else {
      EXPECT_TRUE(v.has_value()) << why.toStdString();
    }
  }
}

// The added path goes first and any earlier equal entry is removed. "/p/./x/../b.tpj" counts as
// "/p/b.tpj" and is stored in that clean form. Beyond four entries the oldest goes: adding "/e" to
// a..d drops "/d".
TEST(RecentProjectList, NewestFirstWithoutDoublesAndAtMostFour) {
  struct Case {
    QStringList before;
    QString added;
    QStringList after;
  };
  const Case cases[] = {
      {{}, "/p/a.tpj", {"/p/a.tpj"}},
      {{"/p/a.tpj", "/p/b.tpj"}, "/p/b.tpj", {"/p/b.tpj", "/p/a.tpj"}},
      {{"/p/a.tpj", "/p/b.tpj"}, "/p/./x/../b.tpj", {"/p/b.tpj", "/p/a.tpj"}},
      {{"/a", "/b", "/c", "/d"}, "/e", {"/e", "/a", "/b", "/c"}},
      {{"/a", "/b", "/c", "/d"}, "/d", {"/d", "/a", "/b", "/c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.added.toStdString());
    EXPECT_EQ(withRecentProject(c.before, c.added), c.after);
  }
}

// The "tesmo" directory under the temporary directory does not exist. Loading the missing file
// still gives no message and the defaults, and the save that follows creates the directory.
TEST(UserSettingsFileTest, MissingIsQuietUnreadableIsReportedAndNeverOverwrittenUnasked) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/tesmo/tesmoide.conf";
  UserSettingsFile file(path);
  EXPECT_EQ(file.load(), "");
  EXPECT_EQ(file.values, UserSettingValues{});
  file.values.LineNumbers = true;
  EXPECT_EQ(file.save(), "");
  UserSettingsFile again(path);
  EXPECT_EQ(again.load(), "");
  EXPECT_TRUE(again.values.LineNumbers);

  // A directory where the file should be cannot be read: defaults, a
  // message, and the next save sets it aside instead of failing silently.
  ASSERT_TRUE(QFile::remove(path));
  // A directory at the file's path cannot be read as the file. Load reports this and keeps the
  // defaults.
  ASSERT_TRUE(QDir().mkdir(path));
  UserSettingsFile blocked(path);
  EXPECT_FALSE(blocked.load().isEmpty());
  EXPECT_FALSE(blocked.values.LineNumbers);
  EXPECT_EQ(blocked.save(), "");
  // Save renamed the directory to path + ".damaged" and then wrote a new file at the path.
  EXPECT_TRUE(QFileInfo(path + ".damaged").isDir());
  EXPECT_TRUE(QFileInfo(path).isFile());
}

// The file in a file system in memory, where any step can fail.
class UserSettingsFaultTest : public ::testing::Test {
 protected:
  // The path is a QString for UserSettingsFile. file and aside are the same names as std::string
  // keys into the memory file system. aside is where a damaged file is moved.
  const QString path = "/home/u/.config/tesmo/tesmoide.conf";
  const std::string file = path.toStdString();
  const std::string aside = file + ".damaged";
  MemoryFileSystem fs;
};

// Each fault hits a different stage of the save: creating the file, writing it, or renaming it. In
// every case the message names the file and the original bytes stay unchanged.
TEST_F(UserSettingsFaultTest, AFailedSaveIsReportedAndLeavesTheFileWhole) {
  const std::string original = "tesmoide settings 1\nline-numbers=0\nrecent=/p/a.tpj\n";
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> fault;
  } cases[] = {
      {"no new file", [this](MemoryFileSystem& fs) { fs.fail(FsOp::Create, file, EACCES); }},
      {"a disk that fills up", [this](MemoryFileSystem& fs) { fs.cutWrites(file, 8); }},
      {"a rename that fails", [this](MemoryFileSystem& fs) { fs.fail(FsOp::Rename, file, EIO); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // fs is shared by all cases, so the previous case's fault is cleared and the original file is
    // put back before loading.
    fs.clearFaults();
    fs.addFile(file, original);
    UserSettingsFile settings(path, fs);
    ASSERT_EQ(settings.load(), "");
    settings.values.LineNumbers = true;
    // The fault is set only after load, so loading succeeds and only the save runs into it.
    c.fault(fs);
    EXPECT_TRUE(settings.save().startsWith("The settings file \"" + path + "\" could not be written: "));
    EXPECT_EQ(fs.contents(file), original);
  }
}

TEST_F(UserSettingsFaultTest, AFileThatCannotBeReadIsKeptAsideWholeBeforeANewOneIsWritten) {
  const std::string original = "tesmoide settings 1\nline-numbers=1\n";
  fs.addFile(file, original);
  // The read fails, so load reports the file as unusable and keeps the defaults. Save then moves
  // the original bytes to aside, intact, and writes the defaults (line-numbers=0).
  fs.fail(FsOp::Read, file, EIO, 1);
  UserSettingsFile settings(path, fs);
  const QString message = settings.load();
  EXPECT_TRUE(message.startsWith("The settings file \"" + path + "\" cannot be used: ")) << message.toStdString();
  EXPECT_FALSE(settings.values.LineNumbers);
  EXPECT_EQ(settings.save(), "");
  EXPECT_EQ(fs.contents(aside), original);
  EXPECT_EQ(fs.contents(file), "tesmoide settings 1\nline-numbers=0\n");
}

// "not ours" lacks the header, so load refuses it. With the rename blocked, the save reports an
// error instead of writing over the file, and no aside copy appears.
TEST_F(UserSettingsFaultTest, ADamagedFileThatCannotBeSetAsideIsNeverWrittenOver) {
  fs.addFile(file, "not ours");
  UserSettingsFile settings(path, fs);
  EXPECT_FALSE(settings.load().isEmpty());
  fs.fail(FsOp::Rename, file, EACCES);
  EXPECT_TRUE(settings.save().startsWith("The settings file \"" + path + "\" could not be written: "));
  EXPECT_EQ(fs.contents(file), "not ours");
  EXPECT_FALSE(fs.contents(aside));
}

// The memory file system starts empty. With no recent projects, the saved text has no "recent="
// lines.
TEST_F(UserSettingsFaultTest, TheFirstSaveMakesTheMissingDirectories) {
  UserSettingsFile settings(path, fs);
  EXPECT_EQ(settings.load(), "");
  settings.values.LineNumbers = true;
  EXPECT_EQ(settings.save(), "");
  EXPECT_EQ(fs.contents(file), "tesmoide settings 1\nline-numbers=1\n");
}

}  // namespace
}  // namespace tesmo::ide
