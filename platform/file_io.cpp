#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/io_error.h"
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

}  // namespace

void readBlock(const std::string& path, size_t size, std::vector<uint8_t>& out) {
  out.clear();
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.get() < 0) IoError::raiseFromErrno();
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

std::vector<uint8_t> readWholeFile(const std::string& path) {
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.get() < 0) IoError::raiseFromErrno();
  std::vector<uint8_t> out;
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(f.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      IoError::raiseFromErrno();
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

void writeFileAtomic(const std::string& path, const void* data, size_t size) {
  // The temporary file lies beside the target so that the rename stays on
  // one file system. An existing target's permission bits are kept.
  mode_t mode = 0666;
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) throw IoError(kFileAccessDenied);
    mode = st.st_mode & 07777;
    // Like an ordinary create-or-truncate, a file we may not write stays as it is.
    if (::access(path.c_str(), W_OK) != 0) IoError::raiseFromErrno();
  }
  std::random_device rd;
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = directoryOf(path) + "/.tesmo-" + std::to_string(rd()) + ".tmp";
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) IoError::raiseFromErrno();
  }
  if (fd < 0) throw IoError(kTooManyOpenFiles);
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    if (err == 0) throw IoError(kDiskFull);
    IoError::raiseFromErrno(err);
  };
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (n == 0) fail(0);
    done += size_t(n);
  }
  if (exists && ::fchmod(fd, mode) != 0) fail(errno);
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    IoError::raiseFromErrno(err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    IoError::raiseFromErrno(err);
  }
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
