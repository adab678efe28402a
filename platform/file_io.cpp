#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

#include "platform/io_error.h"
#include "platform/system_calls.h"
#include "platform/unique_fd.h"

namespace tesmo {
namespace {

ssize_t readFull(int fd, uint8_t* p, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, p + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  return ssize_t(got);
}

std::string directoryOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens `path` for reading only when it is a regular file. The kind is
// looked at before the open (a device is never opened) and again on the
// open descriptor (the name may have changed in between); the open itself
// never waits, so a pipe without a writer cannot hold the program.
int openRegularForReading(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) IoError::raiseFromErrno();
  if (!S_ISREG(st.st_mode)) throw NotRegularFileError(path);
  Fd f(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (f.get() < 0) IoError::raiseFromErrno();
  if (::fstat(f.get(), &st) != 0) IoError::raiseFromErrno();
  if (!S_ISREG(st.st_mode)) throw NotRegularFileError(path);
  const int flags = ::fcntl(f.get(), F_GETFL);
  if (flags >= 0) ::fcntl(f.get(), F_SETFL, flags & ~O_NONBLOCK);
  const int fd = f.get();
  f.release();
  return fd;
}

// The file a save of `path` writes: the final target of a chain of symbolic
// links (a link whose target is missing leads to that target, which the
// save then creates), so that the links stay links. Directories on the way
// are left as the path names them.
std::string followLinks(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::string target(size_t(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
    const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n < 0) IoError::raiseFromErrno();
    target.resize(size_t(n));
    if (target.empty()) IoError::raiseFromErrno(ENOENT);
    p = target[0] == '/' ? target : directoryOf(p) + "/" + target;
  }
  IoError::raiseFromErrno(ELOOP);
}

// Temporary files of a save are named ".<file name>.tesmo-<8 hex digits>.tmp"
// beside the file (the file name cut to 200 bytes to fit a name's limit).
constexpr size_t kTempNameStem = 200;
constexpr size_t kTempRandomDigits = 8;

std::string tempPrefix(const std::string& fileName) {
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "." + string.
  return std::string(".").append(fileName, 0, kTempNameStem).append(".tesmo-");
}

bool isOurTempName(const std::string& name, const std::string& prefix) {
  static const std::string suffix = ".tmp";
  if (name.size() != prefix.size() + kTempRandomDigits + suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  for (size_t i = prefix.size(); i < prefix.size() + kTempRandomDigits; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// Removes what an interrupted save of the same file left: only regular
// files of our naming for this file that belong to this user.
void removeStaleTemporaries(const std::string& dir, const std::string& prefix) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const int dfd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    if (!isOurTempName(e->d_name, prefix)) continue;
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    ::unlinkat(dfd, e->d_name, 0);
  }
  ::closedir(d);
}

void syncDirectory(const std::string& dir) {
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.get() >= 0) ::fsync(d.get());
}

}  // namespace

SystemCalls& systemCalls() {
  static SystemCalls calls;
  return calls;
}

void readBlock(const std::string& path, size_t size, std::vector<uint8_t>& out) {
  out.clear();
  Fd f(openRegularForReading(path));
  out.resize(size);
  ssize_t n = readFull(f.get(), out.data(), size);
  if (n < 0) {
    int err = errno;
    out.clear();
    IoError::raiseFromErrno(err);
  }
  out.resize(size_t(n));
  if (size_t(n) < size) throw IoError(kReadBeyondEnd);
}

std::vector<uint8_t> readWholeFile(const std::string& path, size_t limit) {
  Fd f(openRegularForReading(path));
  struct stat st {};
  if (::fstat(f.get(), &st) != 0) IoError::raiseFromErrno();
  if (uint64_t(st.st_size) > limit) throw FileTooLargeError(path, uint64_t(st.st_size), limit);
  std::vector<uint8_t> out;
  out.reserve(size_t(st.st_size));
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(f.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      IoError::raiseFromErrno();
    }
    if (n == 0) break;
    // A file that grows while it is read is still held to the limit.
    if (out.size() + size_t(n) > limit) throw FileTooLargeError(path, out.size() + size_t(n), limit);
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

void writeFileAtomic(const std::string& path, const void* data, size_t size) {
  // A symbolic link stays a link: its final target is replaced. The
  // temporary file lies beside that target so that the rename stays on one
  // file system. An existing target's permission bits, owner and group are
  // kept (owner and group as far as this process may set them).
  //
  // A file with further hard links is replaced like any other: the name
  // saved to gets the new text whole, and the other names keep the previous
  // text whole. Writing into the shared file instead would let an
  // interrupted or failing save leave every name with a torn text; the
  // split never loses a byte.
  const std::string target = followLinks(path);
  mode_t mode = 0666;
  struct stat st {};
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) throw IoError(kFileAccessDenied);
    mode = st.st_mode & 07777;
    // Like an ordinary create-or-truncate, a file we may not write stays as it is.
    if (::access(target.c_str(), W_OK) != 0) IoError::raiseFromErrno();
  }
  const std::string dir = directoryOf(target);
  const std::string prefix = tempPrefix(fileNameOf(target));
  removeStaleTemporaries(dir, prefix);
  std::random_device rd;
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char digits[kTempRandomDigits + 1];
    std::snprintf(digits, sizeof digits, "%08x", unsigned(rd()));
    tmp = dir + "/" + prefix + digits + ".tmp";
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) IoError::raiseFromErrno();
  }
  if (fd < 0) throw IoError(kTooManyOpenFiles);
  const SystemCalls& sys = systemCalls();
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    if (err == 0) throw IoError(kDiskFull);
    IoError::raiseFromErrno(err);
  };
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = sys.write(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (n == 0) fail(0);
    done += size_t(n);
  }
  if (exists) {
    // Owner and group first: a change of owner clears the set-id bits,
    // which the mode then restores where they were. Who may not give the
    // file away may still keep its group when a member of it.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0)
      (void)::fchown(fd, uid_t(-1), st.st_gid);
    if (::fchmod(fd, mode) != 0) fail(errno);
  }
  if (sys.fsync(fd) != 0) fail(errno);
  if (sys.close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    IoError::raiseFromErrno(err);
  }
  if (sys.rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    IoError::raiseFromErrno(err);
  }
  // The rename itself reaches the disk only with its directory.
  syncDirectory(dir);
}

void createEmptyFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) IoError::raiseFromErrno();
  ::close(fd);
}

void renameNoReplace(const std::string& from, const std::string& to) {
  // link + unlink never replaces an existing target; where the file system
  // has no hard links, fall back to a checked rename.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return;
  }
  int err = errno;
  if (err == EEXIST || err == ENOENT || err == EACCES || err == ENOTDIR || err == EROFS)
    IoError::raiseFromErrno(err);
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) IoError::raiseFromErrno(EEXIST);
  if (::rename(from.c_str(), to.c_str()) != 0) IoError::raiseFromErrno();
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool deleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace tesmo
