#pragma once
// A file system in memory, for tests and fuzzers: the same operations and
// the same errors as the real one, without a disk, and faults on demand.
// Any operation on any path can be made to fail with any errno, and the
// writes to a file can be cut short after a number of bytes (a full disk).
//
// Paths are taken as absolute (a relative one is read from "/"); "." and
// ".." are resolved by name, and symbolic links are followed as the system
// follows them. Permissions are kept as bits; a file whose owner-write bit
// is clear cannot be replaced or written (EACCES), the rest is not checked.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tesmo {

// The operations a fault can be attached to.
enum class FsOp {
  Read,           // readWhole, readBlock, openForReading, Directory::openFile
  Create,         // the start of a new file: writeAtomic, createExclusive, createFile, createEmpty, replaceFile
  Write,          // the data of a write
  Sync,           // the flush and close that end a write
  Rename,         // rename, renameNoReplace, and the rename that ends writeAtomic and replaceFile
  Remove,         // remove, Directory::remove
  Status,         // status, linkStatus, resolved, Directory::status, Directory::self
  List,           // list, Directory::list
  MakeDirectory,  // makeDirectory, makePrivateDirectory, Directory::makeDirectory
  SetMode,        // setMode
  OpenDirectory,  // openDirectory, Directory::openDirectory
};

class MemoryFileSystem : public FileSystem {
 public:
  // The root and "/tmp" exist.
  MemoryFileSystem();

  // ---- Setting up and looking (never fail) ----
  // Makes the file with its missing parent directories.
  void addFile(const Path& path, std::string_view bytes, uint32_t mode = 0644);
  void addDirectory(const Path& path, uint32_t mode = 0755);
  void addLink(const Path& path, const std::string& target);
  // A device, pipe or socket.
  void addSpecial(const Path& path);
  // The bytes of the file at `path` (links followed), if it is a file.
  std::optional<std::string> contents(const Path& path) const;
  // Every path that exists, in order: what a test compares before and after.
  std::vector<std::string> paths() const;

  // ---- Faults ----
  // Makes `op` on `path` (every path when empty) fail with `error`, for
  // the next `times` operations or for ever when negative. A fault on a
  // path also hits a write through a link that leads there.
  void fail(FsOp op, const Path& path, int error, int times = -1);
  // Lets each write to `path` put at most `bytes` in the file, further
  // writes stopping short as on a full disk.
  void cutWrites(const Path& path, size_t bytes);
  void clearFaults();
  // How many operations were made, for fuzzers that bound their work.
  unsigned long long operations() const { return operations_; }

  // ---- FileSystem ----
  std::vector<uint8_t> readWhole(const Path& path, size_t limit = SIZE_MAX) override;
  void readBlock(const Path& path, size_t size, std::vector<uint8_t>& out) override;
  std::unique_ptr<ReadableFile> openForReading(const Path& path) override;
  void writeAtomic(const Path& path, const void* data, size_t size) override;
  using FileSystem::writeAtomic;
  void createExclusive(const Path& path, const void* data, size_t size, uint32_t mode) override;
  std::unique_ptr<WritableFile> createFile(const Path& path, uint32_t mode = 0666, bool sync = true) override;
  void createEmpty(const Path& path) override;
  void renameNoReplace(const Path& from, const Path& to) override;
  void rename(const Path& from, const Path& to) override;
  void remove(const Path& path) override;
  std::vector<DirectoryEntry> list(const Path& directory) override;
  void makeDirectory(const Path& path, uint32_t mode = 0777) override;
  std::unique_ptr<Directory> openDirectory(const Path& path) override;
  Path makePrivateDirectory(const Path& parent, const std::string& prefix) override;
  FileStatus status(const Path& path) override;
  FileStatus linkStatus(const Path& path) override;
  Path resolved(const Path& path) override;
  void setMode(const Path& path, uint32_t mode) override;

 private:
  struct Node {
    FileKind kind = FileKind::Regular;
    std::string bytes;  // a file's content, a link's target
    uint32_t mode = 0644;
    int64_t modified = 0;
    uint64_t inode = 0;
  };
  struct Fault {
    FsOp op;
    std::string path;
    int error;
    int times;
  };
  friend class MemoryDirectory;
  friend class MemoryWritableFile;
  friend class MemoryPendingFile;

  static std::string normal(const std::string& path);
  // The node a path names, its links followed (the last one only when
  // `followLast`); the name of a missing last component is returned too.
  // Raises IoError ENOENT, ENOTDIR or ELOOP for a path that leads nowhere.
  std::string resolve(std::string path, bool followLast) const;
  // The regular file a read of `path` reaches, after the Read faults.
  const Node& readable(const Path& path);
  // Makes the normal path `normalPath` a directory with its missing parents.
  void addDirectories(std::string_view normalPath, uint32_t mode);
  const Node* find(std::string_view normalPath) const;
  Node* find(std::string_view normalPath);
  // Raises the fault set for `op` on `path`, if any.
  void check(FsOp op, const std::string& normalPath);
  // The bytes a write of `size` may put in the file at `path` once `held`
  // bytes are there; raises the short write as a full disk.
  void checkWrite(const std::string& normalPath, size_t held, size_t size);
  // Raises ENOENT or ENOTDIR unless the parent of `path` is a directory.
  void requireParent(const std::string& normalPath) const;
  Node& put(const std::string& normalPath, FileKind kind, uint32_t mode);
  void replaceNode(const std::string& normalPath, std::string bytes, uint32_t mode);
  void removeNode(const std::string& normalPath, bool mustBeDirectory);
  FileStatus statusOf(const std::string& normalPath) const;
  // statusOf after the Status faults; a fault gives kind Missing and its errno.
  FileStatus checkedStatus(const std::string& normalPath);
  FileStatus resolvedStatus(const Path& path, bool followLast);
  std::vector<DirectoryEntry> entriesOf(const std::string& normalPath) const;
  void move(const std::string& from, const std::string& to, bool mayReplace);
  bool hasChildren(const std::string& normalPath) const;

  // Looked up by any string view, so that no key is built for a look-up.
  std::map<std::string, Node, std::less<>> nodes_;
  std::vector<Fault> faults_;
  std::map<std::string, size_t> cuts_;
  int64_t clock_ = 1;
  uint64_t nextInode_ = 1;
  unsigned long long operations_ = 0;
  unsigned privateCounter_ = 0;
};

}  // namespace tesmo
