#pragma once
// The file system as the programs see it. Every file access of the IDE, the
// installer and the volume code goes through this interface: the real one
// makes the system calls, and MemoryFileSystem (memory_file_system.h) keeps
// files in memory and can fail any operation on any path, which is how the
// guards against full disks, lost permissions and torn writes are tested.
//
// Failures raise the runtime's errors (io_error.h): IoError with the code
// for the errno, NotRegularFileError where a file must be a regular one,
// FileTooLargeError where a reader's limit is passed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path.h"

namespace tesmo {

enum class FileKind { Missing, Regular, Directory, SymbolicLink, Other };

struct FileStatus {
  FileKind kind = FileKind::Missing;
  uint64_t size = 0;
  // Last modification, in nanoseconds since the epoch.
  int64_t modified = 0;
  uint32_t mode = 0;  // permission bits
  uint32_t owner = 0;
  // Which file this is: two names of one file have the same identity.
  uint64_t device = 0;
  uint64_t inode = 0;
  // Why the kind is Missing: the errno of the failed look-up.
  int error = 0;

  bool exists() const { return kind != FileKind::Missing; }
  bool isRegular() const { return kind == FileKind::Regular; }
  bool isDirectory() const { return kind == FileKind::Directory; }
};

struct DirectoryEntry {
  std::string name;
  FileKind kind = FileKind::Other;  // as the entry is, a link not followed
};

// A file open for reading.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Reads up to `size` bytes; 0 at the end of the file. Raises IoError.
  virtual size_t read(void* buffer, size_t size) = 0;
  // The file's size when it was opened.
  virtual uint64_t size() const = 0;
  // The open file's status as it was opened: which file was opened,
  // whatever its name leads to now.
  virtual FileStatus status() const = 0;
};

// A file open for writing from its start.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes all `size` bytes; a write that stops short raises IoError
  // kDiskFull. Raises IoError.
  virtual void write(const void* data, size_t size) = 0;
  // Cuts the file back to `size` bytes (no more than were written), the
  // next write going on from there. Raises IoError.
  virtual void truncate(uint64_t size) = 0;
  // The open file's status.
  virtual FileStatus status() const = 0;
  // Flushes the data to the disk and closes the file; a file destroyed
  // without it is closed without a report. Raises IoError.
  virtual void close() = 0;
};

// A new file written beside its target: commit() puts it in the target's
// place by a rename once it is whole; destroyed without a commit, it is
// removed and the target stays as it was.
class PendingFile {
 public:
  virtual ~PendingFile() = default;
  // As WritableFile::write.
  virtual void write(const void* data, size_t size) = 0;
  // Syncs and closes the new file, not yet in the target's place, so that
  // a caller can tell a failed write-out from a failed rename. Raises
  // IoError; the target is then as it was.
  virtual void close() = 0;
  // Closes the new file if close() was not called, and renames it over
  // the target. Raises IoError; the target is then as it was.
  virtual void commit() = 0;
};

// An open directory. Names in it are single components, and a symbolic
// link among them is never followed: the directory cannot be redirected
// elsewhere while it is worked on, whatever is renamed around it.
class Directory {
 public:
  virtual ~Directory() = default;
  // The open directory's own status: which directory it is, whatever its
  // name leads to now.
  virtual FileStatus self() = 0;
  // The entry's status, a link not followed.
  virtual FileStatus status(const std::string& name) = 0;
  // The entries without "." and "..". Raises IoError.
  virtual std::vector<DirectoryEntry> list() = 0;
  // Opens a subdirectory; a link there is refused as not a directory
  // (ENOTDIR). Raises IoError.
  virtual std::unique_ptr<Directory> openDirectory(const std::string& name) = 0;
  // Makes a subdirectory: true when it was made, false when something of
  // that name was there already. Raises IoError for other failures.
  virtual bool makeDirectory(const std::string& name, uint32_t mode = 0777) = 0;
  // Opens a regular file for reading; a link (ELOOP) or a special file
  // (NotRegularFileError) is refused.
  virtual std::unique_ptr<ReadableFile> openFile(const std::string& name) = 0;
  // Starts a new file that is to replace the entry `name`. What was at
  // `name` is replaced, never written through: a link is replaced by the
  // file, and other names of a replaced file keep their content. The
  // pending file may outlive this Directory. Without `sync` its close only
  // closes, leaving the data to the system's own pace (much faster for
  // many small files). Raises IoError.
  virtual std::unique_ptr<PendingFile> replaceFile(const std::string& name, uint32_t mode = 0666,
                                                   bool sync = true) = 0;
  // Removes a file, a link or an empty subdirectory. Raises IoError.
  virtual void remove(const std::string& name, bool isDirectory) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // ---- Reading ----
  // The whole regular file; more than `limit` bytes raise FileTooLargeError.
  virtual std::vector<uint8_t> readWhole(const Path& path, size_t limit = SIZE_MAX) = 0;
  // Up to `size` bytes into `out` (resized to what was read); fewer than
  // `size` raise IoError kReadBeyondEnd with `out` holding what was read.
  virtual void readBlock(const Path& path, size_t size, std::vector<uint8_t>& out) = 0;
  // A regular file opened for reading in pieces.
  virtual std::unique_ptr<ReadableFile> openForReading(const Path& path) = 0;

  // ---- Writing ----
  // Replaces the file by `size` bytes atomically: a failed or interrupted
  // write leaves the previous file whole. A symbolic link is followed and
  // its final target replaced; the target's mode, owner and group stay.
  virtual void writeAtomic(const Path& path, const void* data, size_t size) = 0;
  void writeAtomic(const Path& path, const std::vector<uint8_t>& bytes) {
    writeAtomic(path, bytes.data(), bytes.size());
  }
  // Creates a new file that must not exist yet (a link there counts as
  // existing and is not followed), with `mode`. Raises IoError; a file
  // that could not be written whole is removed.
  virtual void createExclusive(const Path& path, const void* data, size_t size, uint32_t mode) = 0;
  // Creates the file, or truncates it, for writing in pieces; without
  // `sync` its close only closes.
  virtual std::unique_ptr<WritableFile> createFile(const Path& path, uint32_t mode = 0666, bool sync = true) = 0;
  // Creates the file empty, or truncates it.
  virtual void createEmpty(const Path& path) = 0;

  // ---- Names ----
  // Renames, never replacing an existing `to`.
  virtual void renameNoReplace(const Path& from, const Path& to) = 0;
  // Renames, replacing `to`.
  virtual void rename(const Path& from, const Path& to) = 0;
  // Removes a file, a link or an empty directory. Raises IoError.
  virtual void remove(const Path& path) = 0;

  // ---- Directories ----
  virtual std::vector<DirectoryEntry> list(const Path& directory) = 0;
  // Makes one directory; its parent must exist. Raises IoError (EEXIST too).
  virtual void makeDirectory(const Path& path, uint32_t mode = 0777) = 0;
  virtual std::unique_ptr<Directory> openDirectory(const Path& path) = 0;
  // Makes a new directory of mode 0700 that no one else can have made,
  // named `prefix` and six random characters, in `parent`.
  virtual Path makePrivateDirectory(const Path& parent, const std::string& prefix) = 0;

  // ---- Status ----
  // Follows links; a failed look-up gives kind Missing and its errno.
  virtual FileStatus status(const Path& path) = 0;
  // Does not follow a final link.
  virtual FileStatus linkStatus(const Path& path) = 0;
  // The absolute path with every link followed and no "." or ".."
  // component. Raises IoError when the path leads nowhere.
  virtual Path resolved(const Path& path) = 0;

  // ---- Permissions ----
  // Sets the permission bits, following links. Raises IoError.
  virtual void setMode(const Path& path, uint32_t mode) = 0;

  bool isFile(const Path& path) {
    const FileStatus s = status(path);
    return s.exists() && !s.isDirectory();
  }
  // Removes a file; false when it could not be removed.
  bool tryRemove(const Path& path) noexcept;
  // Removes a directory with everything in it, as far as it can; a link
  // inside is removed, never followed.
  void tryRemoveTree(const Path& dir) noexcept;
  // Makes the directory and its missing parents; one that exists is kept.
  // Raises IoError.
  void makeDirectories(const Path& path);
  // Writes `bytes` atomically, making the file's missing parent
  // directories; false when that fails.
  bool tryWriteWithParents(const Path& path, std::string_view bytes) noexcept;
  // True when `path` is a regular file that holds exactly `bytes`; one
  // that cannot be read does not.
  bool holdsExactly(const Path& path, std::string_view bytes) noexcept;
  // Writes `bytes` unless the file already holds exactly them; false when
  // a needed write fails.
  bool ensureHolds(const Path& path, std::string_view bytes) noexcept {
    return holdsExactly(path, bytes) || tryWriteWithParents(path, bytes);
  }
};

// The operating system's file system.
FileSystem& realFileSystem();

}  // namespace tesmo
