/*
 * Keeps a whole file system as one ordered map from normal absolute path to node (kind, bytes,
 * mode, modification time, inode) and serves the FileSystem interface and its file and directory
 * handles from that map. A public operation normalizes its path, resolves links with resolve,
 * passes check for its FsOp, and then reads or changes the map. check counts the operation and
 * raises any matching fault. Handles keep a reference to the file system and a path, and look
 * their node up again on each call. Because the map is sorted, the entries under a directory form
 * one run of keys just after "dir/", which hasChildren, entriesOf and move scan.
 */
#include "platform/memory_file_system.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/io_error.h"

namespace tesmo {
namespace {

// The number of links one resolve may follow before it raises ELOOP, so a cycle such as "/x"
// pointing to "/x" ends.
constexpr int kMaxLinkHops = 40;

// Empty components are dropped, so "//a///b/" gives {"a", "b"} and "/" gives none; "." and ".."
// are kept for the caller. The loop runs while `at` is at most the size so that a last component
// with no slash after it is taken.
std::vector<std::string> componentsOf(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

// The start of `normalPath` that names its directory.
std::string_view parentOf(std::string_view normalPath) {
  const auto slash = normalPath.find_last_of('/');
  // "/a/b" gives "/a"; "/a" and "/" have their last slash at 0 and give "/".
  return normalPath.substr(0, slash == 0 ? 1 : slash);
}


std::string childOf(const std::string& dir, const std::string& name) {
  // The root gets no second slash, so a child of "/" is "/name" and not "//name".
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Absolute, without empty, "." or ".." components (the root itself is "/").
bool isPlainAbsolute(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  if (path.size() == 1) return true;
  if (path.back() == '/') return false;
  for (size_t at = 1; at <= path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const size_t n = end - at;
    // Examples: "/a//b" stops at its empty component, "/a/./b" at ".", "/a/.." at "..".
    if (n == 0 || (n == 1 && path[at] == '.') || (n == 2 && path[at] == '.' && path[at + 1] == '.')) return false;
    at = end + 1;
  }
  return true;
}

bool isBelow(const std::string& path, const std::string& dir) {
  // Only strict descendants count: "/ab" is not below "/a" because the character after the prefix
  // must be '/'. Under the root, every path except "/" itself is below.
  return dir == "/" ? path.size() > 1
                    : path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

[[noreturn]] void raise(int err) {
  // errno is set before the throw so that failedStatus can read it after the IoError is caught.
  errno = err;
  IoError::raiseFromErrno(err);
}

// The status of a look-up that failed: kind Missing with the errno raised.
FileStatus failedStatus() {
  FileStatus s;
  // Falls back to EIO when nothing set errno.
  s.error = errno ? errno : EIO;
  return s;
}

// Where the entries below `dir` begin in the map's order: after "/a/b"
// come "/a/b-x" and the like before "/a/b/...", so the search starts at
// the separator.
std::string belowKey(const std::string& dir) { return dir == "/" ? "/" : dir + "/"; }

// Holds its own copy of the bytes taken at open, because the const node string is copied into the
// by-value parameter, so later writes to the node do not show here.
class MemoryReadableFile : public ReadableFile {
 public:
  MemoryReadableFile(std::string bytes, FileStatus status) : bytes_(std::move(bytes)), status_(status) {}
  size_t read(void* buffer, size_t size) override {
    // at_ never passes the size, so the subtraction cannot wrap; a read at the end returns 0.
    const size_t n = std::min(size, bytes_.size() - at_);
    if (n > 0) std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  uint64_t size() const override { return bytes_.size(); }
  FileStatus status() const override { return status_; }

 private:
  std::string bytes_;
  FileStatus status_;
  size_t at_ = 0;
};

}  // namespace

// A file written in pieces straight into its node, as the real file is.
class MemoryWritableFile : public WritableFile {
 public:
  // Holds only the path, so each call finds the node again; a remove or rename between writes
  // makes the next write or truncate raise EBADF.
  MemoryWritableFile(MemoryFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  void write(const void* data, size_t size) override {
    MemoryFileSystem::Node* node = fs_.find(path_);
    if (node == nullptr) raise(EBADF);  // removed behind the writer's back: the data go nowhere
    fs_.check(FsOp::Write, path_);
    // The cut compares the bytes already in the node plus this write: with a cut of 10, a node
    // holding 8 and a write of 3, 11 > 10 throws kDiskFull and nothing is appended.
    fs_.checkWrite(path_, node->bytes.size(), size);
    node->bytes.append(static_cast<const char*>(data), size);
    node->modified = fs_.clock_++;
  }
  void truncate(uint64_t size) override {
    MemoryFileSystem::Node* node = fs_.find(path_);
    if (node == nullptr) raise(EBADF);
    // Only shrinks; a size at or above the length changes the modification time and nothing else.
    if (size < node->bytes.size()) node->bytes.resize(size_t(size));
    node->modified = fs_.clock_++;
  }
  FileStatus status() const override { return fs_.statusOf(path_); }
  // The data are already in the node, so closing only passes the Sync fault check.
  void close() override { fs_.check(FsOp::Sync, path_); }

 private:
  MemoryFileSystem& fs_;
  std::string path_;
};

// A new file held aside until its commit puts it in its target's place.
class MemoryPendingFile : public PendingFile {
 public:
  // The bytes build up in bytes_, outside the map, so the target stays as it was until commit.
  MemoryPendingFile(MemoryFileSystem& fs, std::string path, uint32_t mode)
      : fs_(fs), path_(std::move(path)), mode_(mode) {}
  void write(const void* data, size_t size) override {
    fs_.check(FsOp::Write, path_);
    fs_.checkWrite(path_, bytes_.size(), size);
    bytes_.append(static_cast<const char*>(data), size);
  }
  void close() override {
    if (closeFailed_) raise(EBADF);
    // The flag is set before the check and cleared only when the check returns. After a Sync fault
    // it stays set, so a later close or commit raises EBADF without consulting the faults again.
    closeFailed_ = true;
    fs_.check(FsOp::Sync, path_);
    closeFailed_ = false;
    closed_ = true;
  }
  void commit() override {
    // A close that fails here stops the commit before anything in the map changes.
    if (!closed_) close();
    fs_.check(FsOp::Rename, path_);
    fs_.requireParent(path_);
    // find does not follow links, so a link at the name is itself replaced; only a directory there
    // refuses the commit.
    if (const MemoryFileSystem::Node* there = fs_.find(path_); there && there->kind == FileKind::Directory)
      raise(EISDIR);
    // The old entry is erased, so put builds a fresh Node and replaceNode gives it a new inode and
    // time.
    fs_.nodes_.erase(path_);
    fs_.replaceNode(path_, std::move(bytes_), mode_);
  }

 private:
  MemoryFileSystem& fs_;
  std::string path_;
  uint32_t mode_;
  std::string bytes_;
  bool closed_ = false;
  bool closeFailed_ = false;
};

// A directory held by its path: its entries are looked up by name, and a
// link among them is never followed.
class MemoryDirectory : public Directory {
 public:
  // The path is fixed at open; if the directory is renamed later, the handle goes on naming the
  // old path.
  MemoryDirectory(MemoryFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}

  // Goes through checkedStatus, so a missing directory or a Status fault comes back as a status,
  // not an exception.
  FileStatus self() override { return fs_.checkedStatus(path_); }

  FileStatus status(const std::string& name) override { return fs_.checkedStatus(at(name)); }
  std::vector<DirectoryEntry> list() override {
    fs_.check(FsOp::List, path_);
    // Existence is checked only after the List fault check, so a fault wins over ENOENT.
    if (!fs_.find(path_)) raise(ENOENT);
    return fs_.entriesOf(path_);
  }
  std::unique_ptr<Directory> openDirectory(const std::string& name) override {
    const std::string p = at(name);
    fs_.check(FsOp::OpenDirectory, p);
    const MemoryFileSystem::Node* node = fs_.find(p);
    if (!node) raise(ENOENT);
    if (node->kind != FileKind::Directory) raise(ENOTDIR);  // a link too, as O_DIRECTORY | O_NOFOLLOW has it
    return std::make_unique<MemoryDirectory>(fs_, p);
  }
  bool makeDirectory(const std::string& name, uint32_t mode) override {
    const std::string p = at(name);
    fs_.check(FsOp::MakeDirectory, p);
    // Any existing entry, of any kind, returns false instead of raising EEXIST.
    if (fs_.find(p)) return false;
    fs_.requireParent(p);
    fs_.put(p, FileKind::Directory, mode);
    return true;
  }
  std::unique_ptr<ReadableFile> openFile(const std::string& name) override {
    const std::string p = at(name);
    fs_.check(FsOp::Read, p);
    const MemoryFileSystem::Node* node = fs_.find(p);
    if (!node) raise(ENOENT);
    // A link is refused with ELOOP, as an open with O_NOFOLLOW does.
    if (node->kind == FileKind::SymbolicLink) raise(ELOOP);
    if (node->kind != FileKind::Regular) throw NotRegularFileError(p);
    return std::make_unique<MemoryReadableFile>(node->bytes, fs_.statusOf(p));
  }
  // The close step can fail (FsOp::Sync) whether it syncs or not.
  std::unique_ptr<PendingFile> replaceFile(const std::string& name, uint32_t mode, bool) override {
    const std::string p = at(name);
    fs_.check(FsOp::Create, p);
    // Only this directory's existence is checked here; the parent is checked again at commit.
    if (!fs_.find(path_)) raise(ENOENT);
    return std::make_unique<MemoryPendingFile>(fs_, p, mode);
  }
  void remove(const std::string& name, bool isDirectory) override {
    const std::string p = at(name);
    fs_.check(FsOp::Remove, p);
    // removeNode raises ENOTDIR or EISDIR when `isDirectory` does not match the entry's kind.
    fs_.removeNode(p, isDirectory);
  }

 private:
  std::string at(const std::string& name) const {
    // Names holding '/' and the dot names are refused with EINVAL, so a handle can reach only its
    // own direct entries.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) raise(EINVAL);
    return childOf(path_, name);
  }

  MemoryFileSystem& fs_;
  std::string path_;
};

MemoryFileSystem::MemoryFileSystem() {
  // The root is put first, so that every later node has a parent; "/tmp" gets the sticky bit with
  // 0777.
  put("/", FileKind::Directory, 0755);
  put("/tmp", FileKind::Directory, 01777);
}

// A relative path is read from the root, and ".." at the root is dropped: "x/./y/.." keeps {x} and
// gives "/x", "a/../../b" gives "/b", and "" gives "/".
std::string MemoryFileSystem::normal(const std::string& path) {
  // An absolute path without empty, "." or ".." components is normal as it is.
  if (isPlainAbsolute(path)) return path;
  std::vector<std::string> kept;
  for (std::string& c : componentsOf(path)) {
    if (c == ".") continue;
    if (c == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(c));
  }
  std::string out;
  for (const std::string& c : kept) out += "/" + c;
  return out.empty() ? "/" : out;
}

std::string MemoryFileSystem::resolve(std::string path, bool followLast) const {
  // A plain absolute path whose directories are all there, without a link
  // on the way, resolves to itself.
  if (isPlainAbsolute(path)) {
    bool direct = true;
    // Every proper prefix must be a directory; a link or file among them sends the path to the
    // full walk below.
    for (size_t slash = path.find('/', 1); direct && slash != std::string::npos; slash = path.find('/', slash + 1)) {
      const Node* node = find(std::string_view(path).substr(0, slash));
      direct = node != nullptr && node->kind == FileKind::Directory;
    }
    if (direct) {
      const Node* last = path.size() > 1 ? find(path) : nullptr;
      // The path stands as it is when its last component is missing, is not a link, or is a link
      // that is not to be followed.
      if (last == nullptr || last->kind != FileKind::SymbolicLink || !followLast) return path;
    }
  }
  // `rest` holds the components still to walk; a followed link puts its target's components at the
  // front.
  std::deque<std::string> rest;
  for (std::string& c : componentsOf(path)) rest.push_back(std::move(c));
  std::string at = "/";
  int hops = 0;
  while (!rest.empty()) {
    std::string c = std::move(rest.front());
    rest.pop_front();
    if (c == ".") continue;
    if (c == "..") {
      // ".." is taken by name from the resolved prefix, and at "/" it stays "/".
      at.resize(parentOf(at).size());
      continue;
    }
    const std::string next = childOf(at, c);
    const Node* node = find(next);
    const bool last = rest.empty();
    if (node == nullptr) {
      // A missing directory on the way raises ENOENT, while a missing last component is returned
      // as the name to create.
      if (!last) raise(ENOENT);
      return next;
    }
    if (node->kind == FileKind::SymbolicLink && (!last || followLast)) {
      if (++hops > kMaxLinkHops) raise(ELOOP);
      if (node->bytes.empty()) raise(ENOENT);
      // An absolute target restarts from the root; a relative one continues from the link's
      // directory. At "/a" with link "/a/l" to "b/c", "b" and "c" come next and give "/a/b/c".
      if (node->bytes[0] == '/') at = "/";
      const std::vector<std::string> target = componentsOf(node->bytes);
      rest.insert(rest.begin(), target.begin(), target.end());
      continue;
    }
    // A file or other non-directory in the middle of the path raises ENOTDIR.
    if (!last && node->kind != FileKind::Directory) raise(ENOTDIR);
    at = next;
  }
  return at;
}

const MemoryFileSystem::Node* MemoryFileSystem::find(std::string_view normalPath) const {
  const auto it = nodes_.find(normalPath);
  return it == nodes_.end() ? nullptr : &it->second;
}

MemoryFileSystem::Node* MemoryFileSystem::find(std::string_view normalPath) {
  const auto it = nodes_.find(normalPath);
  return it == nodes_.end() ? nullptr : &it->second;
}

void MemoryFileSystem::check(FsOp op, const std::string& normalPath) {
  // Every call counts, with or without faults. The first matching fault in the list wins; a fault
  // whose count reached 0 is skipped, and a negative count is never decremented. After fail(Read,
  // "/f", EIO, 2), two reads of "/f" raise EIO and the third passes.
  ++operations_;
  for (Fault& f : faults_) {
    if (f.op != op || f.times == 0 || (!f.path.empty() && f.path != normalPath)) continue;
    if (f.times > 0) --f.times;
    errno = f.error;
    raise(f.error);
  }
}

void MemoryFileSystem::checkWrite(const std::string& normalPath, size_t held, size_t size) {
  // A path with no cut never fails here.
  const auto cut = cuts_.find(normalPath);
  if (cut != cuts_.end() && held + size > cut->second) throw IoError(kDiskFull);
}

void MemoryFileSystem::requireParent(const std::string& normalPath) const {
  // The parent is looked up as a name, so a link standing there counts as not a directory.
  const Node* parent = find(parentOf(normalPath));
  if (parent == nullptr) raise(ENOENT);
  if (parent->kind != FileKind::Directory) raise(ENOTDIR);
}

MemoryFileSystem::Node& MemoryFileSystem::put(const std::string& normalPath, FileKind kind, uint32_t mode) {
  // A node put again keeps the room its bytes had.
  Node& node = nodes_[normalPath];
  node.bytes.clear();
  node.kind = kind;
  node.mode = mode & 07777;
  node.modified = clock_++;
  node.inode = nextInode_++;
  return node;
}

void MemoryFileSystem::replaceNode(const std::string& normalPath, std::string bytes, uint32_t mode) {
  Node& node = put(normalPath, FileKind::Regular, mode);
  node.bytes = std::move(bytes);
}

bool MemoryFileSystem::hasChildren(const std::string& normalPath) const {
  // "dir/" is never a key, because normal paths have no trailing slash, so its upper bound is the
  // first entry below, if any. For "/a" with "/a-x" and "/a/b", "/a-x" sorts first because '-'
  // comes before '/', and the search lands on "/a/b".
  const auto it = nodes_.upper_bound(belowKey(normalPath));
  return it != nodes_.end() && isBelow(it->first, normalPath);
}

void MemoryFileSystem::removeNode(const std::string& normalPath, bool mustBeDirectory) {
  const Node* node = find(normalPath);
  // ENOENT is checked before EBUSY, so the order of errors follows these checks.
  if (node == nullptr) raise(ENOENT);
  if (normalPath == "/") raise(EBUSY);
  const bool isDirectory = node->kind == FileKind::Directory;
  if (mustBeDirectory && !isDirectory) raise(ENOTDIR);
  if (!mustBeDirectory && isDirectory) raise(EISDIR);
  if (isDirectory && hasChildren(normalPath)) raise(ENOTEMPTY);
  nodes_.erase(normalPath);
}

FileStatus MemoryFileSystem::statusOf(const std::string& normalPath) const {
  FileStatus s;
  const Node* node = find(normalPath);
  if (node == nullptr) {
    s.error = ENOENT;
    return s;
  }
  s.kind = node->kind;
  s.size = node->bytes.size();
  s.modified = node->modified;
  s.mode = node->mode;
  s.owner = ::geteuid();
  s.device = 1;
  s.inode = node->inode;
  return s;
}

std::vector<DirectoryEntry> MemoryFileSystem::entriesOf(const std::string& normalPath) const {
  const Node* node = find(normalPath);
  if (node == nullptr) raise(ENOENT);
  if (node->kind != FileKind::Directory) raise(ENOTDIR);
  std::vector<DirectoryEntry> entries;
  // The walk covers the whole subtree run and keeps only names without '/', the direct children,
  // in the map's byte order.
  for (auto it = nodes_.upper_bound(belowKey(normalPath)); it != nodes_.end() && isBelow(it->first, normalPath); ++it) {
    const std::string name = it->first.substr(normalPath == "/" ? 1 : normalPath.size() + 1);
    if (name.find('/') == std::string::npos) entries.push_back({name, it->second.kind});
  }
  return entries;
}

void MemoryFileSystem::move(const std::string& from, const std::string& to, bool mayReplace) {
  const Node* source = find(from);
  if (source == nullptr) raise(ENOENT);
  requireParent(to);
  // An existing source and parent are still required when source and target are the same.
  if (from == to) return;
  // Moving a directory into its own subtree is refused.
  if (source->kind == FileKind::Directory && isBelow(to, from)) raise(EINVAL);
  if (const Node* target = find(to)) {
    if (!mayReplace) raise(EEXIST);
    if (target->kind == FileKind::Directory) {
      if (source->kind != FileKind::Directory) raise(EISDIR);
      if (hasChildren(to)) raise(ENOTEMPTY);
    } else if (source->kind == FileKind::Directory) {
      raise(ENOTDIR);
    }
    // A target that may be replaced is erased before the source's nodes are taken out.
    nodes_.erase(to);
  }
  std::vector<std::pair<std::string, Node>> moved;
  // The source and every node below it are taken out first and put back under the new prefix: "/a"
  // to "/b" carries "/a/x" to "/b/x". The moved nodes keep their inode and time.
  moved.emplace_back(to, std::move(nodes_.at(from)));
  nodes_.erase(from);
  for (auto it = nodes_.upper_bound(belowKey(from)); it != nodes_.end() && isBelow(it->first, from);) {
    moved.emplace_back(to + it->first.substr(from.size()), std::move(it->second));
    it = nodes_.erase(it);
  }
  for (auto& [path, node] : moved) nodes_[path] = std::move(node);
}

void MemoryFileSystem::addDirectories(std::string_view normalPath, uint32_t mode) {
  // Each directory on the way is a prefix of the path that ends before a '/'.
  if (normalPath.size() <= 1) return;
  // For "/a/b", the first prefix is "/a" and then npos gives "/a/b" itself. An existing node of
  // any kind is left as it is.
  for (size_t end = normalPath.find('/', 1);; end = normalPath.find('/', end + 1)) {
    const std::string_view at = normalPath.substr(0, end);
    if (!find(at)) put(std::string(at), FileKind::Directory, mode);
    if (end == std::string_view::npos) return;
  }
}

void MemoryFileSystem::addFile(const Path& path, std::string_view bytes, uint32_t mode) {
  const std::string p = normal(path.str());
  addDirectories(parentOf(p), 0755);
  // Missing parents get 0755, and an existing node at the path is replaced.
  put(p, FileKind::Regular, mode).bytes.assign(bytes);
}

void MemoryFileSystem::addDirectory(const Path& path, uint32_t mode) { addDirectories(normal(path.str()), mode); }

void MemoryFileSystem::addLink(const Path& path, const std::string& target) {
  const std::string p = normal(path.str());
  addDirectories(parentOf(p), 0755);
  put(p, FileKind::SymbolicLink, 0777).bytes = target;
}

void MemoryFileSystem::addSpecial(const Path& path) {
  const std::string p = normal(path.str());
  addDirectories(parentOf(p), 0755);
  put(p, FileKind::Other, 0644);
}

std::optional<std::string> MemoryFileSystem::contents(const Path& path) const {
  try {
    // This skips check, so faults neither hit nor count here; any IoError from resolving gives
    // nullopt.
    const Node* node = find(resolve(normal(path.str()), true));
    if (node && node->kind == FileKind::Regular) return node->bytes;
  } catch (const IoError&) {
  }
  return std::nullopt;
}

std::vector<std::string> MemoryFileSystem::paths() const {
  std::vector<std::string> out;
  out.reserve(nodes_.size());
  for (const auto& entry : nodes_) out.push_back(entry.first);
  return out;
}

void MemoryFileSystem::fail(FsOp op, const Path& path, int error, int times) {
  // An empty path stays empty, which check reads as every path.
  faults_.push_back({op, path.empty() ? std::string() : normal(path.str()), error, times});
}

// A later cut on the same path replaces the earlier one.
void MemoryFileSystem::cutWrites(const Path& path, size_t bytes) { cuts_[normal(path.str())] = bytes; }

void MemoryFileSystem::clearFaults() {
  faults_.clear();
  cuts_.clear();
}

const MemoryFileSystem::Node& MemoryFileSystem::readable(const Path& path) {
  const std::string p = resolve(normal(path.str()), true);
  // The fault is checked on the resolved path, so a fault on a link's target hits a read through
  // the link.
  check(FsOp::Read, p);
  const Node* node = find(p);
  if (node == nullptr) raise(ENOENT);
  if (node->kind != FileKind::Regular) throw NotRegularFileError(path.str());
  return *node;
}

std::vector<uint8_t> MemoryFileSystem::readWhole(const Path& path, size_t limit) {
  const Node& node = readable(path);
  if (node.bytes.size() > limit) throw FileTooLargeError(path.str(), node.bytes.size(), limit);
  return std::vector<uint8_t>(node.bytes.begin(), node.bytes.end());
}

void MemoryFileSystem::readBlock(const Path& path, size_t size, std::vector<uint8_t>& out) {
  out.clear();
  const Node& node = readable(path);
  // `out` keeps the short prefix even when the file is too short and kReadBeyondEnd is thrown.
  out.assign(node.bytes.begin(), node.bytes.begin() + std::ptrdiff_t(std::min(size, node.bytes.size())));
  if (out.size() < size) throw IoError(kReadBeyondEnd);
}

std::unique_ptr<ReadableFile> MemoryFileSystem::openForReading(const Path& path) {
  const std::string p = resolve(normal(path.str()), true);
  check(FsOp::Read, p);
  const Node* node = find(p);
  if (node == nullptr) raise(ENOENT);
  if (node->kind != FileKind::Regular) throw NotRegularFileError(path.str());
  return std::make_unique<MemoryReadableFile>(node->bytes, statusOf(p));
}

void MemoryFileSystem::writeAtomic(const Path& path, const void* data, size_t size) {
  const std::string p = resolve(normal(path.str()), true);
  // The checks run in the order of a write-then-rename: Create, Write, Sync, Rename. replaceNode
  // comes last, so any fault leaves the old file as it was.
  check(FsOp::Create, p);
  requireParent(p);
  uint32_t mode = 0644;
  if (const Node* node = find(p)) {
    if (node->kind == FileKind::Directory) throw IoError(kFileAccessDenied);
    if ((node->mode & 0200) == 0) raise(EACCES);
    // A replaced file keeps its mode; a new one gets 0644.
    mode = node->mode;
  }
  check(FsOp::Write, p);
  checkWrite(p, 0, size);
  check(FsOp::Sync, p);
  check(FsOp::Rename, p);
  replaceNode(p, std::string(static_cast<const char*>(data), size), mode);
}

void MemoryFileSystem::createExclusive(const Path& path, const void* data, size_t size, uint32_t mode) {
  // The last link is not followed, so a link at the path, even one that leads nowhere, gives
  // EEXIST.
  const std::string p = resolve(normal(path.str()), false);
  check(FsOp::Create, p);
  requireParent(p);
  if (find(p)) raise(EEXIST);
  check(FsOp::Write, p);
  checkWrite(p, 0, size);
  check(FsOp::Sync, p);
  replaceNode(p, std::string(static_cast<const char*>(data), size), mode);
}

std::unique_ptr<WritableFile> MemoryFileSystem::createFile(const Path& path, uint32_t mode, bool) {
  const std::string p = resolve(normal(path.str()), true);
  check(FsOp::Create, p);
  requireParent(p);
  if (Node* node = find(p)) {
    if (node->kind == FileKind::Directory) raise(EISDIR);
    if ((node->mode & 0200) == 0) raise(EACCES);
    // An existing file is emptied in place and keeps its inode; only a missing one is created with
    // `mode`.
    node->bytes.clear();
    node->modified = clock_++;
  } else {
    replaceNode(p, std::string(), mode);
  }
  return std::make_unique<MemoryWritableFile>(*this, p);
}

// Uses the default mode 0666 and closes at once, so a Sync fault on the path hits here.
void MemoryFileSystem::createEmpty(const Path& path) { createFile(path)->close(); }

void MemoryFileSystem::renameNoReplace(const Path& from, const Path& to) {
  // Neither end follows its last link, so a link is moved itself; both paths pass the Rename check
  // before anything moves.
  const std::string f = resolve(normal(from.str()), false);
  const std::string t = resolve(normal(to.str()), false);
  check(FsOp::Rename, f);
  check(FsOp::Rename, t);
  move(f, t, false);
}

void MemoryFileSystem::rename(const Path& from, const Path& to) {
  const std::string f = resolve(normal(from.str()), false);
  const std::string t = resolve(normal(to.str()), false);
  check(FsOp::Rename, f);
  check(FsOp::Rename, t);
  move(f, t, true);
}

void MemoryFileSystem::remove(const Path& path) {
  const std::string p = resolve(normal(path.str()), false);
  check(FsOp::Remove, p);
  const Node* node = find(p);
  // The kind passed is taken from the node itself, so only the root, non-empty and missing cases
  // can fail in removeNode.
  removeNode(p, node != nullptr && node->kind == FileKind::Directory);
}

std::vector<DirectoryEntry> MemoryFileSystem::list(const Path& directory) {
  const std::string p = resolve(normal(directory.str()), true);
  check(FsOp::List, p);
  return entriesOf(p);
}

void MemoryFileSystem::makeDirectory(const Path& path, uint32_t mode) {
  // The last link is not followed, so an existing link at the path gives EEXIST.
  const std::string p = resolve(normal(path.str()), false);
  check(FsOp::MakeDirectory, p);
  if (find(p)) raise(EEXIST);
  requireParent(p);
  put(p, FileKind::Directory, mode);
}

std::unique_ptr<Directory> MemoryFileSystem::openDirectory(const Path& path) {
  const std::string p = resolve(normal(path.str()), true);
  check(FsOp::OpenDirectory, p);
  const Node* node = find(p);
  if (node == nullptr) raise(ENOENT);
  if (node->kind != FileKind::Directory) raise(ENOTDIR);
  return std::make_unique<MemoryDirectory>(*this, p);
}

Path MemoryFileSystem::makePrivateDirectory(const Path& parent, const std::string& prefix) {
  const std::string dir = resolve(normal(parent.str()), true);
  for (;;) {
    char digits[8];
    // The name is the prefix and six digits of the counter modulo 1000000: the first call under
    // "/tmp" with prefix "x" tries "/tmp/x000001". Taken names are skipped, and each attempt
    // passes the MakeDirectory check.
    std::snprintf(digits, sizeof digits, "%06u", ++privateCounter_ % 1000000);
    const std::string p = childOf(dir, prefix + digits);
    check(FsOp::MakeDirectory, p);
    if (find(p)) continue;
    requireParent(p);
    put(p, FileKind::Directory, 0700);
    return Path(p);
  }
}

FileStatus MemoryFileSystem::checkedStatus(const std::string& normalPath) {
  try {
    check(FsOp::Status, normalPath);
  } catch (const IoError&) {
    // raise set errno, and failedStatus turns it into the status; a missing node instead gets
    // ENOENT from statusOf.
    return failedStatus();
  }
  return statusOf(normalPath);
}

FileStatus MemoryFileSystem::resolvedStatus(const Path& path, bool followLast) {
  std::string p;
  try {
    // Resolution errors such as ELOOP or a missing directory on the way are also returned as a
    // status.
    p = resolve(normal(path.str()), followLast);
  } catch (const IoError&) {
    return failedStatus();
  }
  return checkedStatus(p);
}

FileStatus MemoryFileSystem::status(const Path& path) { return resolvedStatus(path, true); }

FileStatus MemoryFileSystem::linkStatus(const Path& path) { return resolvedStatus(path, false); }

Path MemoryFileSystem::resolved(const Path& path) {
  // ".." is taken after the link before it, as the system takes it.
  const std::string p = resolve(path.str(), true);
  check(FsOp::Status, p);
  // The last component may be missing after resolve, so it is checked here.
  if (find(p) == nullptr) raise(ENOENT);
  return Path(p);
}

void MemoryFileSystem::setMode(const Path& path, uint32_t mode) {
  const std::string p = resolve(normal(path.str()), true);
  check(FsOp::SetMode, p);
  Node* node = find(p);
  if (node == nullptr) raise(ENOENT);
  // Only the permission, set-id and sticky bits are kept.
  node->mode = mode & 07777;
}

}  // namespace tesmo
