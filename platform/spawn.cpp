/*
 * Looks up helper programs on PATH and runs them with posix_spawn, with standard streams on
 * /dev/null. While a helper runs, the code polls every 5 ms until a deadline and calls the
 * process-wide wait hook between polls. runProgram resolves the program with findProgram first and
 * returns nullopt when nothing is found, when spawning fails, when the child dies by a signal or
 * when the deadline passes.
 */
#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace tesmo {

namespace {
// A function-local static, so the hook exists from first use whatever the order of initialisation.
std::function<void()>& waitHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

// The swap installs the new hook and leaves the old one in the parameter, which is returned;
// passing an empty function removes the hook.
std::function<void()> setWaitHook(std::function<void()> hook) {
  std::swap(waitHook(), hook);
  return hook;
}

std::string findProgram(const std::string& name) {
  if (name.empty()) return std::string();
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::string();
  std::string dirs = path;
  size_t start = 0;
  // The `<=` visits the entry after the last colon, even an empty one: for PATH "/bin:", "/bin" is
  // tried, then "" is skipped, and start becomes size + 1, which ends the loop.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    // An empty entry means the current directory; that is never searched here.
    if (!dir.empty()) {
      const std::string candidate = dir + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return std::string();
}

std::optional<int> runProgram(const std::string& program, const std::vector<std::string>& args, int timeoutMs) {
  const std::string path = findProgram(program);
  if (path.empty()) return std::nullopt;
  std::vector<char*> argv;
  // argv[0] is the name as given, while the spawn uses the resolved path.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The file actions are already destroyed, so an early return here leaks nothing.
  if (rc != 0) return std::nullopt;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    // WNOHANG returns 0 while the child runs, so the loop never blocks here.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    // EINTR only interrupts the poll, so it is retried; any other error gives up.
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    if (waitHook()) waitHook()();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace tesmo
