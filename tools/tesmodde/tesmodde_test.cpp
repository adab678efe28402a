// tesmodde as the desktop runs it: against a server in this process, and
// starting a program when nobody serves.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/dde_server.h"
#include "tests/support/modal.h"

namespace tesmo {
namespace {

struct Outcome {
  // -1 stands for a crash or a kill, so it never equals the statuses 0, 1 or 2 that tesmodde exits
  // with.
  int exitCode = -1;
  QByteArray out, err;
};

class TesmoddeTest : public ::testing::Test {
 protected:
  QTemporaryDir home;
  QString ddeDir;

  void SetUp() override {
    ddeDir = home.path() + "/dde";
    ::setenv("TESMO_DDE_DIR", QFile::encodeName(ddeDir).constData(), 1);
  }

  // Runs tesmodde while this thread keeps serving.
  static Outcome tesmodde(const QStringList& args) {
    QProcess p;
    p.start(TESMODDE_PROGRAM, args);
    EXPECT_TRUE(p.waitForStarted());
    // Polling through waitUntil runs the event loop of this thread, so the server objects of the
    // test can answer while the process runs. waitForFinished would block without processing
    // events.
    EXPECT_TRUE(test::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 30000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
  }
};

TEST_F(TesmoddeTest, SendsTheMacroAndRequestsTheItem) {
  DdeServerConv conv("TideDde");
  DdeServerItem item("DdeServerItem1");
  item.Text = "TesmoIDE";
  conv.addItem(&item);
  QStringList macros;
  QObject::connect(&conv, &DdeServerConv::ExecuteMacro, [&](const QString& m) { macros << m; });
  // Registered in lower case, yet tesmodde's default "TesmoIDE" still reaches it, because names
  // are compared without regard to case.
  ASSERT_EQ(conv.registerService("tesmoide"), DdeServerConv::Registration::Serving);

  // The server answers the first attempt, so the --start program is never run. The double blank
  // reaches the macro intact.
  Outcome r = tesmodde({"--start", "/nonexistent/never-started", "--", "PRG", "/home/u/my  files/a.prg"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  ASSERT_TRUE(test::waitUntil([&] { return !macros.isEmpty(); }));
  EXPECT_EQ(macros, QStringList({"PRG /home/u/my  files/a.prg"}));

  // Service and topic are both given in a different case from how they were registered.
  r = tesmodde({"--service", "TESMOIDE", "--topic", "tidedde", "--request", "DdeServerItem1"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "TesmoIDE\n");
  // An item the conversation does not have is a failure, exit 1.
  EXPECT_EQ(tesmodde({"--request", "Other"}).exitCode, 1);
}

TEST_F(TesmoddeTest, WrongUsageAndUnservedRequestsFail) {
  // A status of 2 comes from argument checks. The "../x" service passes the parsing and fails in
  // the DDE client, so its status is 1.
  const struct {
    QStringList args;
    int exitCode;
  } cases[] = {
      {{}, 2},
      {{"--start", "prog", "PRG", "x"}, 2},  // the program's arguments never end
      {{"--wait", "soon", "PRG x"}, 2},
      {{"PRG /a\nb.prg"}, 2},
      {{"--request", "DdeServerItem1", "extra"}, 2},
      {{"--service", "../x", "PRG x"}, 1},
      {{"PRG x"}, 1},  // nobody serves, nothing to start
      {{"--start", "/nonexistent/tesmoide", "--", "PRG x"}, 1},
  };
  for (const auto& c : cases) {
    const Outcome r = tesmodde(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
    // Every failure, of whatever kind, must also explain itself on stderr.
    EXPECT_FALSE(r.err.isEmpty()) << c.args.join(' ').toStdString();
  }
}

TEST_F(TesmoddeTest, StartsTheProgramWhenNobodyServesAndWaitsForIt) {
  const QString out = home.path() + "/served";
  // The arguments reach the program as they are, never through a shell.
  const Outcome r = tesmodde({"--start", TEST_SERVER_PROGRAM, "tesmoide", out, "$(touch " + home.path() + "/x);", "--",
                          "TPJ", "/p/demo.tpj"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  ASSERT_TRUE(test::waitUntil([&] { return QFile(out).size() > 0; }));
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "TPJ /p/demo.tpj\n$(touch " + QFile::encodeName(home.path()) + "/x);\n");
  EXPECT_FALSE(QFile::exists(home.path() + "/x"));
}

TEST_F(TesmoddeTest, GivesUpWhenTheStartedProgramNeverServes) {
  QElapsedTimer t;
  t.start();
  // "true" exits at once without ever serving, so only the one-second --wait ends the retries.
  const Outcome r = tesmodde({"--wait", "1", "--start", "true", "--", "PRG x"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("nobody served")) << r.err.toStdString();
  EXPECT_GE(t.elapsed(), 1000);
  // The upper bound shows that the given --wait, not the default of 10 s, was used.
  EXPECT_LT(t.elapsed(), 10000);
}

}  // namespace
}  // namespace tesmo
