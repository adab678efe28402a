// Starts the stand-in programs TMC and TMX through the runner, the way the
// compile and executer commands do, and checks what they leave behind.
#include "ide/toolchain/program_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ide/toolchain/command_lines.h"
#include "ide/toolchain/fake_program_runner.h"
#include "ide/toolchain/report_record.h"
#include "platform/io_error.h"

namespace fs = std::filesystem;

namespace tesmo {
namespace {

// Program paths are formed by appending "TMC" or "TMX" to this value directly, so it must end with
// a path separator.
const std::string kIdeDirectory = TESMO_STANDIN_DIR;

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name in the directory name keep parallel test processes and the tests
    // of one run from sharing a project.
    root_ = fs::temp_directory_path() /
            ("tesmo-runner-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing first removes whatever an earlier run with the same pid and test name left there.
    fs::remove_all(root_);
    // The project directory is the working directory of every started program, and it is where
    // they leave their reports and progress.000.
    fs::create_directories(root_ / "project");
    ::setenv("TESMO_STANDIN_FAST", "1", 1);
  }
  void TearDown() override {
    ::unsetenv("TESMO_STANDIN_FAST");
    fs::remove_all(root_);
  }

  std::string project() const { return (root_ / "project").string(); }
  fs::path inProject(const std::string& name) const { return root_ / "project" / name; }
  void source(const std::string& name, const std::string& text) const {
    // Written in binary so that "\r\n" line ends reach the compiler unchanged, which the CR LF
    // case depends on.
    std::ofstream(inProject(name + ".prg"), std::ios::binary) << text;
  }

  // Starts the line's program in the project directory and polls it every
  // `poll` while processing events, as the commands do; `eachPass` runs on
  // every pass. Fails the test when the program does not end in time.
  void run(const std::string& line, const std::string& ide, const char* program,
           std::chrono::milliseconds poll = std::chrono::milliseconds(10),
           const std::function<void()>& eachPass = {}) {
    // splitCommandLine gives back the program file and its arguments from the full line, given the
    // IDE directory and the program's name; the test with blanks in the IDE directory relies on it
    // to find the program.
    ProgramCall call = splitCommandLine(line, ide, program);
    runner_->start(call.programFile, call.arguments, project());
    // The deadline is fixed once, 30 seconds after start. ASSERT_LT inside this void helper only
    // leaves run, so the calling test goes on and then reads whatever reports exist.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      // Events are processed before hasEnded is asked so that the runner can take in the process's
      // state changes. eachPass runs before the check, so it also sees the pass on which the
      // program ends.
      QCoreApplication::processEvents();
      if (eachPass) eachPass();
      if (runner_->hasEnded()) return;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << line << " did not end";
      std::this_thread::sleep_for(poll);
    }
  }
  void compile(const std::vector<std::string>& sources, bool debug = false) {
    run(compilerCommandLine(kIdeDirectory, debug, sources), kIdeDirectory, "TMC");
  }
  // The executer is polled every 100 ms. When TMX leaves no tmx.rep, readExecuterReport sets
  // Status to 1 and leaves the messages empty.
  TReportRecord execute(const ExecuterOptions& options = {}) {
    run(executerCommandLine(kIdeDirectory, options, "main"), kIdeDirectory, "TMX",
        std::chrono::milliseconds(100));
    TReportRecord r;
    r.Status = 0;
    readExecuterReport(project(), r);
    return r;
  }

  fs::path root_;
  // Every test gets its own fixture and so its own process runner.
  std::unique_ptr<ProgramRunner> runner_ = makeProcessRunner();
};

// The source bytes give the expected summary. main has 3 lines and 32 bytes (10+2, 10+2, 6+2 with
// CR LF), and menu has 2 lines and 14 bytes, so the report says Lines: 5 and Bytes: 46. The debug
// flag gives "Debug information: yes".
TEST_F(RunnerTest, CompileLetsProgressGrowToHundredAndReportsSuccess) {
  ::unsetenv("TESMO_STANDIN_FAST");  // paced, so that the growth can be seen
  source("main", "play hello\r\nrecord msg\r\nhangup\r\n");
  source("menu", "menu 1\nmenu 2\n");
  std::vector<uintmax_t> seen;
  run(compilerCommandLine(kIdeDirectory, true, {"main", "menu"}), kIdeDirectory, "TMC",
      std::chrono::milliseconds(10), [&] {
        std::error_code ec;
        // The error_code overload keeps the polls before TMC has created progress.000 from
        // throwing; those polls are simply not recorded.
        auto n = fs::file_size(inProject("progress.000"), ec);
        if (!ec) seen.push_back(n);
      });
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // Sorted sizes and one size strictly between 0 and 100 show that progress grew in steps rather
  // than jumping straight to its end.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](auto n) { return n > 0 && n < 100; }))
      << "no step between 0 and 100 seen in " << seen.size() << " polls";
  EXPECT_EQ(fs::file_size(inProject("progress.000")), 100u);

  TReportRecord r = readCompilerReport(project());
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.LineNumber, 0);
  EXPECT_EQ(r.Messages, (std::array<std::string, 4>{"Sources: 2", "Lines: 5", "Bytes: 46",
                                                    "Debug information: yes"}));
}

TEST_F(RunnerTest, CompileFailuresComeFromMarkersAndMissingSources) {
  struct Case {
    const char* name;
    std::string main;
    std::string menu;  // empty: menu.prg missing
    uint16_t sourceIndex;
    int32_t line;
    std::string message;
  };
  const Case cases[] = {
      {"error at a line of the second source", "a\nb\n", "x\ny\n  goto start #!error Undefined label start\nz\n",
       1, 3, "Undefined label start"},
      {"CR LF line ends stay out of the message", "a\r\n#!error  Bad token \r\nc\r\n", "m\n", 0, 2,
       "Bad token"},
      {"error without a line", "a\n#!fatal Too many labels\n", "m\n", 0, 0, "Too many labels"},
      {"the first marker met decides", "#!fatal first\n", "#!error second\n", 0, 0, "first"},
      {"empty message", "#!error\n", "m\n", 0, 1, "Error"},
      {"missing source", "a\n", "", 1, 0, "File not found: menu.prg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    source("main", c.main);
    // menu.prg is removed on every pass, so a case with an empty menu really has none, whatever an
    // earlier case wrote.
    fs::remove(inProject("menu.prg"));
    if (!c.menu.empty()) source("menu", c.menu);
    compile({"main", "menu"});
    TReportRecord r = readCompilerReport(project());
    // A failure is any Status but 1, so only "not 1" is checked.
    EXPECT_NE(r.Status, 1);
    EXPECT_EQ(r.SourceIndex, c.sourceIndex);
    EXPECT_EQ(r.LineNumber, c.line);
    EXPECT_EQ(r.Messages[0], c.message);
    // A failed compile must stop short of 100 in progress.000.
    EXPECT_LT(fs::file_size(inProject("progress.000")), 100u);
  }
}

TEST_F(RunnerTest, ExecuterEndsCleanlyOrReportsTheFailureTheSourcesAskFor) {
  source("main", "play hello\n");
  compile({"main"});
  ASSERT_EQ(readCompilerReport(project()).Status, 1);
  // Every executer option is set at once, and the run must still end cleanly with Status 1.
  EXPECT_EQ(execute({.setCardInterrupt = true, .cardInterrupt = 7, .soundblasterSimulation = true,
                     .debugInfo = true})
                .Status,
            1);

  source("main", "play hello\n");
  // The #!tmxfail marker does not stop the compile; it makes TMX fail with the marker's text.
  source("menu", "wait\n#!tmxfail No answer on line 2\n");
  compile({"main", "menu"});
  ASSERT_EQ(readCompilerReport(project()).Status, 1);
  TReportRecord r = execute();
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Messages[0], "No answer on line 2");
  // Reading the executer's report deletes it.
  EXPECT_FALSE(fs::exists(inProject("tmx.rep")));
}

TEST_F(RunnerTest, ExecuterNeverRunsTheResultOfAnEarlierCompile) {
  TReportRecord r = execute();
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Messages[0], "Program not compiled: main.sim not found");

  source("main", "play hello\n");
  compile({"main"});
  ASSERT_EQ(readCompilerReport(project()).Status, 1);
  source("main", "play #!error Unknown sound\n");
  compile({"main"});
  ASSERT_EQ(readCompilerReport(project()).Status, 0);
  // The second compile fails, and TMX must then find no main.sim rather than run the one from the
  // first compile.
  EXPECT_EQ(execute().Messages[0], "Program not compiled: main.sim not found");
}

TEST_F(RunnerTest, ProgramsStartFromAnIdeDirectoryWithBlanks) {
  // Two blanks in a row make sure the command line is not split at spaces or folded into one
  // blank.
  const fs::path ide = root_ / "Tesmo  IDE dir";
  fs::create_directories(ide);
  for (const char* p : {"TMC", "TMX"}) fs::copy_file(kIdeDirectory + p, ide / p);
  // The trailing "/" makes the directory usable as a prefix, like kIdeDirectory.
  const std::string ideDirectory = ide.string() + "/";
  source("main", "#!tmxfail Card busy\n");
  run(compilerCommandLine(ideDirectory, false, {"main"}), ideDirectory, "TMC");
  EXPECT_EQ(readCompilerReport(project()).Status, 1);
  run(executerCommandLine(ideDirectory, {}, "main"), ideDirectory, "TMX");
  TReportRecord r;
  readExecuterReport(project(), r);
  EXPECT_EQ(r.Messages[0], "Card busy");
}

// The three paths cover a directory that does not exist, a plain text file created without execute
// permission, and a directory; each error must name the exact path given.
TEST_F(RunnerTest, ProgramThatCannotBeStartedIsNamedInTheError) {
  const fs::path notExecutable = root_ / "TMX";
  std::ofstream(notExecutable) << "not a program\n";
  const std::string missing = (root_ / "no such dir" / "TMC").string();
  for (const std::string& program : {missing, notExecutable.string(), root_.string()}) {
    SCOPED_TRACE(program);
    try {
      runner_->start(program, {"-q", "main"}, project());
      // This is reached only when start returned without throwing.
      FAIL() << "started";
    } catch (const AppError& e) {
      EXPECT_NE(std::string(e.what()).find("Cannot start program " + program + ": "), std::string::npos)
          << e.what();
    }
  }
  // A working directory that is gone keeps the program from starting too.
  EXPECT_THROW(runner_->start(kIdeDirectory + "TMC", {"-q", "main"}, (root_ / "gone").string()),
               AppError);
}

TEST_F(RunnerTest, BadArgumentsLeaveAFailureReport) {
  // The raw line passes a card interrupt TMX rejects. TMX still leaves a report, so the failure
  // shows as Status 0 with its message.
  run(kIdeDirectory + "TMX -i99 main", kIdeDirectory, "TMX");
  TReportRecord r;
  readExecuterReport(project(), r);
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Messages[0], "TMX: bad card interrupt -i99");
}

TEST(StandInUsage, SaysItIsASimulatorAndNotTheLanguagesProgram) {
  for (const char* program : {"TMC", "TMX"}) {
    QProcess p;
    p.start(QString::fromStdString(kIdeDirectory + program), {"--help"});
    // waitForFinished uses Qt's default timeout of 30 seconds.
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitCode(), 0);
    const QString text = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains("simulates it for the tests and the demo")) << program;
    EXPECT_TRUE(text.contains("It is not the Tesmo language's")) << program;
  }
}

// With pollsUntilEnd set to 2, the first two hasEnded calls return false and hand onPoll the pass
// numbers 0 and 1. The third returns true and runs onEnd, and later calls stay true without
// running onEnd again.
TEST(FakeProgramRunner, RunsForItsPollsThenEndsOnceWithItsEndAction) {
  FakeProgramRunner fake;
  fake.pollsUntilEnd = 2;
  std::vector<int> polled;
  int ends = 0;
  fake.onPoll = [&](const FakeProgramRunner::Call&, int poll) { polled.push_back(poll); };
  fake.onEnd = [&](const FakeProgramRunner::Call& call) {
    ++ends;
    EXPECT_EQ(call.arguments, (std::vector<std::string>{"-q", "main"}));
  };
  ProgramRunner& runner = fake;
  runner.start("/ide/TMC", {"-q", "main"}, "/project");
  EXPECT_FALSE(runner.hasEnded());
  EXPECT_FALSE(runner.hasEnded());
  EXPECT_TRUE(runner.hasEnded());
  EXPECT_TRUE(runner.hasEnded());
  EXPECT_EQ(polled, (std::vector<int>{0, 1}));
  EXPECT_EQ(ends, 1);

  // With startError set, start throws AppError, and calls still holds only the first start.
  fake.startError = "Cannot start program /ide/TMC: file not found";
  EXPECT_THROW(runner.start("/ide/TMC", {}, "/project"), AppError);
  EXPECT_EQ(fake.calls.size(), 1u);
}

}  // namespace
}  // namespace tesmo
