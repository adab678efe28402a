// tesmodde: the shell's side of the IDE's DDE conversation. Sends one
// execute macro (or requests one item) to a service and topic; when nobody
// serves them and a start command is given, starts that program and tries
// again for a while. The desktop entries of Tesmo's file types call it.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde_client.h"

namespace {

// Printed on stdout for --help, and on stderr after a usage problem.
const char* const kUsage =
    "usage: tesmodde [--service NAME] [--topic NAME] [--wait SECONDS]\n"
    "                [--start PROGRAM [ARGUMENT...] --] MACRO...\n"
    "       tesmodde [--service NAME] [--topic NAME] [--wait SECONDS]\n"
    "                [--start PROGRAM [ARGUMENT...] --] --request ITEM\n"
    "\n"
    "Sends the execute macro MACRO (the remaining arguments joined by single\n"
    "blanks) to the DDE service and topic, by default TesmoIDE and TideDde;\n"
    "names are compared without regard to case. With --request, prints the\n"
    "text of the item ITEM instead.\n"
    "\n"
    "When nobody serves the service and topic and --start is given, PROGRAM\n"
    "is started with its ARGUMENTs (never through a shell; it keeps running\n"
    "on its own) and the request is tried again until it is served or\n"
    "--wait SECONDS (default 10) have passed.\n"
    "\n"
    "A macro holding a line break is refused: the server acts on the first\n"
    "line only and would take a shortened path.\n"
    "\n"
    "The desktop entries of the file types open a file with\n"
    "    tesmodde --start /path/to/tesmoide -- PRG %f\n"
    "    tesmodde --start /path/to/tesmoide -- TPJ %f\n"
    "\n"
    "Exit status: 0 served, 1 not served or failed, 2 wrong usage.\n";

// Returns 2, the wrong-usage exit status, so that a caller can write `return usage(...)`.
int usage(const char* problem) {
  std::fprintf(stderr, "tesmodde: %s\n%s", problem, kUsage);
  return 2;
}

// Starts `argv` as a program of its own: no shell, its own session, not a
// child this program waits for. Returns an empty string, or why it failed.
std::string startDetached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // execvp takes non-const pointers. These point into `argv`'s strings, and the forked child has
  // its own copy of them up to the exec.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The grandchild reports a failed exec through this pipe; a successful
  // exec closes it empty.
  int report[2];
  // When the pipe cannot be made, nothing has been started, and only the error text is returned.
  if (::pipe2(report, O_CLOEXEC) != 0) return std::strerror(errno);
  const pid_t child = ::fork();
  if (child < 0) {
    const int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::strerror(e);
  }
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    const pid_t grandchild = ::fork();
    // The middle child exits at once, with 1 only when the second fork failed. The grandchild is
    // then never a child of this program, so nothing has to wait for it.
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    // Only stdin goes to /dev/null. Stdout and stderr stay the caller's.
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      ::dup2(devnull, STDIN_FILENO);
      if (devnull != STDIN_FILENO) ::close(devnull);
    }
    ::execvp(args[0], args.data());
    const int e = errno;
    [[maybe_unused]] const ssize_t written = ::write(report[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  // Only the middle child is waited for, and it exits at once. The wait is retried when a signal
  // interrupts it.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int execError = 0;
  ssize_t n;
  // The read ends once every write end is closed: this program's copy was closed above, the middle
  // child's copy closes when it exits, and the grandchild's copy closes at exec (O_CLOEXEC) or at
  // _exit. A successful exec therefore gives 0 bytes.
  while ((n = ::read(report[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  // A whole errno means exec failed. Example: "/nonexistent/tesmoide" gives "cannot start
  // /nonexistent/tesmoide: " followed by the text for ENOENT.
  if (n == ssize_t(sizeof execError)) return std::string("cannot start ") + argv[0] + ": " + std::strerror(execError);
  // With no exec error, a failing middle child means the second fork failed.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::string("cannot start ") + argv[0];
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::string service = "TesmoIDE";
  std::string topic = "TideDde";
  double waitSeconds = 10;
  std::vector<std::string> start;
  std::string item;
  bool request = false;
  std::vector<std::string> words;

  // Options are read until "--" or the first word that is not a "--" option. Every argument after
  // that is a word of the macro.
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    // The option's value: the next argument.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--service" || a == "--topic") {
      const char* v = value();
      if (!v) return usage((a + " needs a name").c_str());
      (a == "--service" ? service : topic) = v;
    } else if (a == "--wait") {
      const char* v = value();
      char* end = nullptr;
      if (!v) return usage("--wait needs a number of seconds");
      waitSeconds = std::strtod(v, &end);
      // "soon" leaves `end` on its first character and is refused. NaN fails the range comparison.
      // "1.5" is taken, which later becomes 1500 ms.
      if (*v == '\0' || *end != '\0' || !(waitSeconds >= 0 && waitSeconds <= 3600))
        return usage("--wait needs a number of seconds from 0 to 3600");
    } else if (a == "--start") {
      // Everything up to "--" is the program and its arguments.
      for (++i; i < argc && std::string(argv[i]) != "--"; ++i) start.push_back(argv[i]);
      // Running off the end means no "--" closed the program's arguments.
      if (i >= argc) return usage("--start PROGRAM [ARGUMENT...] must end with --");
      if (start.empty()) return usage("--start needs a program");
    } else if (a == "--request") {
      const char* v = value();
      if (!v) return usage("--request needs an item name");
      item = v;
      request = true;
    } else if (a == "--") {
      ++i;
      break;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return usage(("unknown option " + a).c_str());
    } else {
      break;
    }
  }
  for (; i < argc; ++i) words.push_back(argv[i]);

  std::string macro;
  if (request) {
    if (!words.empty()) return usage("--request takes no macro");
  } else {
    if (words.empty()) return usage("no macro given");
    // Example: the words "PRG" and "/home/u/my  files/a.prg" become "PRG /home/u/my  files/a.prg".
    // Blanks inside one argument are kept as they are.
    for (size_t w = 0; w < words.size(); ++w) macro += (w ? " " : "") + words[w];
    if (macro.find_first_of("\r\n") != std::string::npos) return usage("the macro holds a line break");
  }

  // Each attempt passes 5000 to the client as its limit.
  auto attempt = [&] {
    return request ? tesmo::dde::request(service, topic, item, 5000)
                   : tesmo::dde::execute(service, topic, macro, 5000);
  };
  tesmo::dde::ClientResult r = attempt();
  // Only NoServer leads to starting the program. Any other failure falls through to the error
  // report below.
  if (r.status == tesmo::dde::ClientStatus::NoServer && !start.empty()) {
    if (const std::string why = startDetached(start); !why.empty()) {
      std::fprintf(stderr, "tesmodde: %s\n", why.c_str());
      return 1;
    }
    using Clock = std::chrono::steady_clock;
    // Example: --wait 1.5 gives a deadline 1500 ms away. --wait 0 sets the deadline to now, so
    // there is no retry after the start.
    const auto deadline = Clock::now() + std::chrono::milliseconds(long(waitSeconds * 1000));
    // Retries every 100 ms, which gives the started program time to register its service.
    while (r.status == tesmo::dde::ClientStatus::NoServer && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      r = attempt();
    }
    if (r.status == tesmo::dde::ClientStatus::NoServer) {
      std::fprintf(stderr, "tesmodde: %s started, but nobody served %s %s within %g s\n", start[0].c_str(),
                   service.c_str(), topic.c_str(), waitSeconds);
      return 1;
    }
  }
  // Reached with every other failure, and with NoServer when no --start was given.
  if (r.status != tesmo::dde::ClientStatus::Ok) {
    std::fprintf(stderr, "tesmodde: %s\n", r.error.c_str());
    return 1;
  }
  // Only a request prints, its text followed by a newline. An execute prints nothing on success.
  if (request) std::printf("%s\n", r.text.c_str());
  return 0;
}
