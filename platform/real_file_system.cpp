// The operating system's file system behind the FileSystem interface. The
// whole-file transfers are those of file_io.cpp; the rest are thin over the
// system calls, each failure raised as the runtime's error for its errno.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/io_error.h"
#include "platform/system_calls.h"
#include "platform/unique_fd.h"

namespace tesmo {
namespace {

// Maps a stat mode to a kind; a pipe, socket or device is Other.
FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISLNK(mode)) return FileKind::SymbolicLink;
  return FileKind::Other;
}

// An entry's kind as the listing tells it, looked up (a link not followed)
// only on a file system that does not tell.
FileKind kindOfEntry(int dirFd, const dirent& e) {
  // Only DT_UNKNOWN goes on to the lookup below; a listed pipe, socket or device is Other at once,
  // with no extra call.
  switch (e.d_type) {
    case DT_REG: return FileKind::Regular;
    case DT_DIR: return FileKind::Directory;
    case DT_LNK: return FileKind::SymbolicLink;
    case DT_UNKNOWN: break;
    default: return FileKind::Other;
  }
  struct stat st {};
  // A failed lookup, say for an entry removed since it was listed, gives Other rather than failing
  // the whole listing.
  return ::fstatat(dirFd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? kindOf(st.st_mode) : FileKind::Other;
}

// Must run straight after the stat call, while errno is still that call's own; on failure only
// `error` is set.
FileStatus statusFrom(int result, const struct stat& st) {
  FileStatus s;
  if (result != 0) {
    s.error = errno;
    return s;
  }
  s.kind = kindOf(st.st_mode);
  s.size = uint64_t(st.st_size);
  // Nanoseconds since the epoch: 2 s and 500 ns give 2000000500.
  s.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // Drops the type bits: a regular file's 0100644 becomes 0644.
  s.mode = st.st_mode & 07777;
  s.owner = st.st_uid;
  s.device = uint64_t(st.st_dev);
  s.inode = uint64_t(st.st_ino);
  return s;
}

// write may take fewer bytes than asked: of 10, a write of 4 leaves 6 for the next call, 4 bytes
// further on. EINTR retries, and a write of zero raises kDiskFull instead of looping forever.
void writeAllTo(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = systemCalls().write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      IoError::raiseFromErrno();
    }
    if (n == 0) throw IoError(kDiskFull);
    p += n;
    size -= size_t(n);
  }
}

// Syncs (when `sync`) and closes `fd`, raising the first failure; the
// descriptor is closed either way.
void syncAndClose(int fd, bool sync = true) {
  // errno is copied before close can change it; the descriptor is closed even after a failed
  // fsync, whose error is raised first.
  const int synced = sync ? systemCalls().fsync(fd) : 0;
  const int syncError = errno;
  const int closed = systemCalls().close(fd);
  if (synced != 0) IoError::raiseFromErrno(syncError);
  if (closed != 0) IoError::raiseFromErrno();
}

std::vector<DirectoryEntry> listOpen(DIR* d) {
  std::vector<DirectoryEntry> entries;
  const int dfd = ::dirfd(d);
  // readdir returns null both at the end and on failure, so errno is zeroed before each call and
  // only a nonzero value afterwards means the listing failed.
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") entries.push_back({name, kindOfEntry(dfd, *e)});
    errno = 0;
  }
  if (errno != 0) IoError::raiseFromErrno();
  return entries;
}

FileStatus statusOfOpen(int fd) {
  struct stat st {};
  const int r = ::fstat(fd, &st);
  return statusFrom(r, st);
}

// size() and status() give the file as it was at open, even if it has grown since.
class RealReadableFile : public ReadableFile {
 public:
  RealReadableFile(int fd, const FileStatus& status) : fd_(fd), status_(status) {}
  // May return fewer bytes than asked, and 0 at end of file; only EINTR is retried.
  size_t read(void* buffer, size_t size) override {
    for (;;) {
      const ssize_t n = ::read(fd_.get(), buffer, size);
      if (n >= 0) return size_t(n);
      if (errno != EINTR) IoError::raiseFromErrno();
    }
  }
  uint64_t size() const override { return status_.size; }
  FileStatus status() const override { return status_; }

 private:
  Fd fd_;
  FileStatus status_;  // taken when the file was opened
};

// Opens a regular file under `dirFd` (AT_FDCWD for a path) without waiting
// on a pipe and, with O_NOFOLLOW in `flags`, without following a link.
std::unique_ptr<ReadableFile> openRegular(int dirFd, const std::string& name, int flags, const std::string& shown) {
  // O_NONBLOCK keeps the open from waiting for a pipe's writer, and O_NOCTTY keeps a terminal from
  // becoming the controlling one; fstat then checks the very descriptor that was opened.
  Fd f(::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags));
  if (f.get() < 0) IoError::raiseFromErrno();
  struct stat st {};
  if (::fstat(f.get(), &st) != 0) IoError::raiseFromErrno();
  if (!S_ISREG(st.st_mode)) throw NotRegularFileError(shown);
  // Reads block again. Of the status flags only O_NONBLOCK is set, so
  // clearing them all clears just that one.
  ::fcntl(f.get(), F_SETFL, 0);
  const FileStatus status = statusFrom(0, st);
  const int fd = f.get();
  f.release();
  return std::make_unique<RealReadableFile>(fd, status);
}

class RealWritableFile : public WritableFile {
 public:
  explicit RealWritableFile(int fd, bool sync = true) : fd_(fd), sync_(sync) {}
  ~RealWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void write(const void* data, size_t size) override { writeAllTo(fd_, data, size); }
  // Moving the offset too makes the next write follow the new end: after 100 bytes, truncate(40)
  // and a 10-byte write fill bytes 40 to 49, not 100 to 109.
  void truncate(uint64_t size) override {
    if (::ftruncate(fd_, off_t(size)) != 0 || ::lseek(fd_, off_t(size), SEEK_SET) < 0) IoError::raiseFromErrno();
  }
  FileStatus status() const override { return statusOfOpen(fd_); }
  void close() override {
    const int fd = fd_;
    // Cleared first, so the destructor never closes the descriptor a second time, even when
    // syncAndClose raises.
    fd_ = -1;
    syncAndClose(fd, sync_);
  }

 private:
  int fd_;
  bool sync_;
};

// The new file lies beside its target as ".<name>.tesmo-new-<pid>-<n>".
// It shares the directory's descriptor, so it may outlive the Directory it
// came from.
class RealPendingFile : public PendingFile {
 public:
  // O_EXCL never reuses an existing file: for "a.cfg" and pid 42 the tries are
  // ".a.cfg.tesmo-new-42-0", then "-1" on EEXIST, up to "-100". dirFd_ is read from dir_, so dir_
  // must stay declared first.
  RealPendingFile(std::shared_ptr<const Fd> dir, const std::string& name, uint32_t mode, bool sync)
      : dir_(std::move(dir)), dirFd_(dir_->get()), name_(name), sync_(sync) {
    for (unsigned attempt = 0;; ++attempt) {
      temp_ = std::string(".").append(name).append(".tesmo-new-") + std::to_string(::getpid()) + "-" +
              std::to_string(attempt);
      fd_ = ::openat(dirFd_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd_ >= 0) break;
      if (errno != EEXIST || attempt == 100) {
        const int err = errno;
        temp_.clear();
        IoError::raiseFromErrno(err);
      }
    }
  }
  // An uncommitted new file is removed; after a commit temp_ is empty and nothing is unlinked.
  ~RealPendingFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlinkat(dirFd_, temp_.c_str(), 0);
  }
  void write(const void* data, size_t size) override { writeAllTo(fd_, data, size); }
  void close() override {
    const int fd = fd_;
    fd_ = -1;
    syncAndClose(fd, sync_);
    // Set only on success: a failed close leaves fd_ at -1 with closed_ false, the state that
    // commit refuses.
    closed_ = true;
  }
  void commit() override {
    if (!closed_) {
      // A file whose close failed is never put in the target's place.
      if (fd_ < 0) throw IoError(EBADF);
      close();
    }
    // Replaces the target in one step; on failure temp_ stays set and the destructor removes the
    // new file.
    if (systemCalls().renameat(dirFd_, temp_.c_str(), dirFd_, name_.c_str()) != 0) IoError::raiseFromErrno();
    temp_.clear();
  }

 private:
  std::shared_ptr<const Fd> dir_;
  int dirFd_;
  std::string name_;
  std::string temp_;
  bool sync_;
  int fd_ = -1;
  bool closed_ = false;
};

// Names resolve against the held descriptor through the *at calls; path_ only builds error text
// and the paths of subdirectories.
class RealDirectory : public Directory {
 public:
  RealDirectory(int fd, std::string path) : fd_(std::make_shared<const Fd>(fd)), path_(std::move(path)) {}

  FileStatus self() override { return statusOfOpen(fd_->get()); }

  FileStatus status(const std::string& name) override {
    struct stat st {};
    const int r = ::fstatat(fd_->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    return statusFrom(r, st);
  }
  std::vector<DirectoryEntry> list() override {
    // closedir closes the descriptor that fdopendir was given, so a fresh one opened on "." is
    // used rather than the shared fd_.
    const int dup = ::openat(fd_->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dup < 0) IoError::raiseFromErrno();
    DIR* d = ::fdopendir(dup);
    if (d == nullptr) {
      const int err = errno;
      ::close(dup);
      IoError::raiseFromErrno(err);
    }
    // Closes the DIR and its descriptor even when listOpen raises.
    struct Closer {
      DIR* d;
      ~Closer() { ::closedir(d); }
    } closer{d};
    return listOpen(d);
  }
  std::unique_ptr<Directory> openDirectory(const std::string& name) override {
    // A link in place of the subdirectory fails rather than being followed.
    const int fd = ::openat(fd_->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) IoError::raiseFromErrno();
    return std::make_unique<RealDirectory>(fd, joinPath(path_, name));
  }
  bool makeDirectory(const std::string& name, uint32_t mode) override {
    if (::mkdirat(fd_->get(), name.c_str(), mode) == 0) return true;
    // False for any existing entry of that name, a regular file included.
    if (errno == EEXIST) return false;
    IoError::raiseFromErrno();
  }
  std::unique_ptr<ReadableFile> openFile(const std::string& name) override {
    return openRegular(fd_->get(), name, O_NOFOLLOW, joinPath(path_, name));
  }
  std::unique_ptr<PendingFile> replaceFile(const std::string& name, uint32_t mode, bool sync) override {
    return std::make_unique<RealPendingFile>(fd_, name, mode, sync);
  }
  void remove(const std::string& name, bool isDirectory) override {
    if (::unlinkat(fd_->get(), name.c_str(), isDirectory ? AT_REMOVEDIR : 0) != 0) IoError::raiseFromErrno();
  }

 private:
  std::shared_ptr<const Fd> fd_;
  std::string path_;
};

class RealFileSystem : public FileSystem {
 public:
  std::vector<uint8_t> readWhole(const Path& path, size_t limit) override { return readWholeFile(path.str(), limit); }
  void readBlock(const Path& path, size_t size, std::vector<uint8_t>& out) override {
    tesmo::readBlock(path.str(), size, out);
  }
  std::unique_ptr<ReadableFile> openForReading(const Path& path) override {
    // A device is never opened: its kind is looked at first.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) IoError::raiseFromErrno();
    if (!S_ISREG(st.st_mode)) throw NotRegularFileError(path.str());
    // Links are followed here; the kind is checked again on the opened descriptor, so a file
    // swapped for something else after the stat is still refused.
    return openRegular(AT_FDCWD, path.str(), 0, path.str());
  }

  void writeAtomic(const Path& path, const void* data, size_t size) override {
    writeFileAtomic(path.str(), data, size);
  }
  void createExclusive(const Path& path, const void* data, size_t size, uint32_t mode) override {
    // O_EXCL with O_NOFOLLOW fails on any existing name, a link included, so the unlink below only
    // ever removes a file made here; the data is synced before return.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) IoError::raiseFromErrno();
    try {
      RealWritableFile file(fd);
      file.write(data, size);
      file.close();
    } catch (...) {
      ::unlink(path.c_str());
      throw;
    }
  }
  std::unique_ptr<WritableFile> createFile(const Path& path, uint32_t mode, bool sync) override {
    // Truncates an existing file and follows a link; failures of sync or close come from the
    // returned file's close().
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) IoError::raiseFromErrno();
    return std::make_unique<RealWritableFile>(fd, sync);
  }
  void createEmpty(const Path& path) override { createEmptyFile(path.str()); }

  void renameNoReplace(const Path& from, const Path& to) override { tesmo::renameNoReplace(from.str(), to.str()); }
  void rename(const Path& from, const Path& to) override {
    if (systemCalls().rename(from.c_str(), to.c_str()) != 0) IoError::raiseFromErrno();
  }
  void remove(const Path& path) override {
    if (::unlink(path.c_str()) == 0) return;
    // Unlinking a directory fails with EISDIR on Linux and EPERM elsewhere in POSIX; only these
    // two fall through to rmdir.
    if (errno != EISDIR && errno != EPERM) IoError::raiseFromErrno();
    if (::rmdir(path.c_str()) != 0) IoError::raiseFromErrno();
  }

  std::vector<DirectoryEntry> list(const Path& directory) override {
    DIR* d = ::opendir(directory.c_str());
    if (d == nullptr) IoError::raiseFromErrno();
    struct Closer {
      DIR* d;
      ~Closer() { ::closedir(d); }
    } closer{d};
    return listOpen(d);
  }
  void makeDirectory(const Path& path, uint32_t mode) override {
    if (::mkdir(path.c_str(), mode) != 0) IoError::raiseFromErrno();
  }
  std::unique_ptr<Directory> openDirectory(const Path& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) IoError::raiseFromErrno();
    return std::make_unique<RealDirectory>(fd, path.str());
  }
  Path makePrivateDirectory(const Path& parent, const std::string& prefix) override {
    std::string pattern = joinPath(parent.str(), prefix + "XXXXXX");
    // mkdtemp replaces the six X's and makes the directory with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr) IoError::raiseFromErrno();
    return Path(pattern);
  }

  FileStatus status(const Path& path) override {
    struct stat st {};
    const int r = ::stat(path.c_str(), &st);
    return statusFrom(r, st);
  }
  FileStatus linkStatus(const Path& path) override {
    struct stat st {};
    const int r = ::lstat(path.c_str(), &st);
    return statusFrom(r, st);
  }
  Path resolved(const Path& path) override {
    // realpath mallocs the result when given nullptr, so it is copied into the Path and freed.
    char* p = ::realpath(path.c_str(), nullptr);
    if (p == nullptr) IoError::raiseFromErrno();
    Path out(p);
    std::free(p);
    return out;
  }
  void setMode(const Path& path, uint32_t mode) override {
    if (::chmod(path.c_str(), mode_t(mode)) != 0) IoError::raiseFromErrno();
  }
};

}  // namespace

bool FileSystem::tryRemove(const Path& path) noexcept {
  try {
    remove(path);
    return true;
  } catch (const IoError&) {
    return false;
  }
}

// Contents go before the directory; an entry listed as a link is removed, not followed. A failed
// listing still lets the directory itself be tried.
void FileSystem::tryRemoveTree(const Path& dir) noexcept {
  try {
    for (const DirectoryEntry& e : list(dir)) {
      if (e.kind == FileKind::Directory)
        tryRemoveTree(dir / e.name);
      else
        tryRemove(dir / e.name);
    }
  } catch (const IoError&) {
  }
  tryRemove(dir);
}

// For "a/b/c" with "a" already a directory, the recursion stops at "a", then makes "a/b" and
// "a/b/c" in that order.
void FileSystem::makeDirectories(const Path& path) {
  if (path.empty() || status(path).isDirectory()) return;
  const Path parent = path.parent();
  if (parent != path && parent != Path(".")) makeDirectories(parent);
  try {
    makeDirectory(path);
  } catch (const IoError&) {
    // Made meanwhile by someone else: as good as made here.
    if (!status(path).isDirectory()) throw;
  }
}

bool FileSystem::tryWriteWithParents(const Path& path, std::string_view bytes) noexcept {
  try {
    makeDirectories(path.parent());
    writeAtomic(path, bytes.data(), bytes.size());
    return true;
  } catch (const IoError&) {
    return false;
  }
}

bool FileSystem::holdsExactly(const Path& path, std::string_view bytes) noexcept {
  try {
    // A missing path or a non-regular file gives false without reading.
    if (!status(path).isRegular()) return false;
    // A longer file fails the read at the limit: it holds something else.
    const std::vector<uint8_t> there = readWhole(path, bytes.size());
    return std::equal(there.begin(), there.end(), bytes.begin(), bytes.end());
  } catch (const IoError&) {
    return false;
  }
}

// One object, made on the first call and shared by every caller after it.
FileSystem& realFileSystem() {
  static RealFileSystem fs;
  return fs;
}

}  // namespace tesmo
