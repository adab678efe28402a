#include "install/volumes/volume_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "install/volumes/volume_format.h"
#include "platform/le_codec.h"
#include "platform/unique_fd.h"

namespace tesmo::volumes {

namespace {

// Copy buffer for file contents; see kTransferPiece.
constexpr size_t kCopyPiece = 1 << 20;

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// A name from a volume as it can be shown: control bytes escaped.
std::string printable(std::string_view name) {
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

std::string tooDeep() {
  return "directories are nested more than " + std::to_string(kMaxDepth) + " levels deep";
}

std::string errnoText(int err) { return ioErrorText(ioCodeFromErrno(err)); }

// Decodes records from the current volume and moves on to the next volume
// at each vrNextVolume.
class RecordReader {
 public:
  RecordReader(std::unique_ptr<VolumeSource>& volume, DeployContext& ctx, bool strict)
      : volume_(volume), ctx_(ctx), strict_(strict) {}

  [[noreturn]] void damaged(const std::string& what) const {
    throw VolumeError(volumeLabel(ctx_.volumeNumber, ctx_.currentVolumeName) + " is damaged: " + what);
  }
  [[noreturn]] void refused(const std::string& path, const std::string& why) const {
    throw VolumeError(volumeLabel(ctx_.volumeNumber, ctx_.currentVolumeName) + ": entry \"" + printable(path) +
                      "\" refused: " + why);
  }

  // The next kind byte where a record is due, vrNextVolume markers
  // followed transparently.
  uint8_t nextKind() {
    for (;;) {
      uint8_t kind;
      if (read(&kind, 1) == 0) damaged("it ends where a record should begin");
      if (kind != vrNextVolume) return kind;
      nextVolume();
    }
  }

  // The entry name of a name field; refuses names that could leave the
  // directory being filled. `dir` is for messages.
  std::string nameField(const std::string& dir) {
    std::array<uint8_t, kNameFieldSize> field;
    readExact(field.data(), field.size());
    if (field[0] > kMaxNameLength)
      damaged("a name's length byte is " + std::to_string(field[0]) + ", more than " +
              std::to_string(kMaxNameLength));
    std::string name(reinterpret_cast<const char*>(field.data() + 1), field[0]);
    if (auto problem = entryNameProblem(name)) refused(joinPath(dir, name), *problem);
    return name;
  }

  int32_t sizeField() {
    std::array<uint8_t, kSizeFieldSize> field;
    readExact(field.data(), field.size());
    const int32_t size = le::getI32(field, 0);
    if (size < 0) damaged("a file's size is negative (" + std::to_string(size) + ")");
    return size;
  }

  // Reads exactly `size` bytes or reports the volume damaged.
  void readExact(void* data, size_t size) {
    if (read(data, size) != size) damaged("it ends inside a record");
  }

  // After the final vrEndOfArchive: the volume must hold nothing more.
  void expectVolumeEnd(const char* after) {
    uint8_t extra;
    if (read(&extra, 1) != 0) damaged(std::string("bytes follow ") + after);
  }

 private:
  static std::string volumeLabel(int number, const std::string& name) {
    return "Volume " + std::to_string(number) + (name.empty() ? "" : " (" + name + ")");
  }

  size_t read(void* data, size_t size) {
    try {
      return volume_->read(data, size);
    } catch (const IoError& e) {
      damaged(std::string("it cannot be read: ") + e.what());
    }
  }

  void nextVolume() {
    if (strict_) expectVolumeEnd("its next-volume marker");
    const int number = ctx_.volumeNumber + 1;
    const std::string name = ctx_.volumeName ? ctx_.volumeName(number) : std::string();
    std::unique_ptr<VolumeSource> next = name.empty() ? nullptr : ctx_.store->open(name);
    if (!next) throw VolumeError(volumeLabel(number, name) + " is missing or cannot be opened");
    volume_ = std::move(next);
    ctx_.volumeNumber = number;
    ctx_.currentVolumeName = name;
  }

  std::unique_ptr<VolumeSource>& volume_;
  DeployContext& ctx_;
  bool strict_;
};

// Creates the regular file `name` in `dirFd` afresh. A file of that name is
// replaced (unlinked first, so a hard link to a file elsewhere is never
// written through); a link, directory or special file there is refused.
int createTargetFile(RecordReader& reader, int dirFd, const std::string& name, const std::string& path) {
  // Creating exclusively never follows a link and never opens what is
  // there; only when the name is taken is it looked at.
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(dirFd, name.c_str(), kCreate, 0666);
  if (fd < 0 && errno == EEXIST) {
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) reader.refused(path, "the target is a symbolic link");
      if (!S_ISREG(st.st_mode)) reader.refused(path, "the target exists and is not a regular file");
      if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
        throw AppError("Cannot create file " + path + ": " + errnoText(errno));
    }
    fd = ::openat(dirFd, name.c_str(), kCreate, 0666);
  }
  if (fd < 0) throw AppError("Cannot create file " + path + ": " + errnoText(errno));
  return fd;
}

void writeAll(int fd, const uint8_t* p, size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw AppError("Cannot write file " + path + ": " + errnoText(errno));
    }
    if (n == 0) throw AppError("Cannot write file " + path + ": " + ioErrorText(kDiskFull));
    p += n;
    size -= size_t(n);
  }
}

// Makes `buffer` large enough to move a content of `size` bytes in pieces
// of up to kCopyPiece; small files keep it small.
void growBuffer(std::vector<uint8_t>& buffer, int64_t size) {
  const size_t want = size_t(std::min<int64_t>(size, kCopyPiece));
  if (buffer.size() < want) buffer.resize(want);
}

// Reads a file record's content of `size` bytes in pieces through `buffer`,
// handing each piece to `use`.
template <typename Use>
void readContent(RecordReader& reader, std::vector<uint8_t>& buffer, int64_t size, Use use) {
  growBuffer(buffer, size);
  while (size > 0) {
    const size_t piece = size_t(std::min<int64_t>(size, int64_t(buffer.size())));
    reader.readExact(buffer.data(), piece);
    use(buffer.data(), piece);
    size -= int64_t(piece);
  }
}

// A kind byte that cannot stand where a record is due: the end of the
// archive inside a directory, or a kind the format does not know.
[[noreturn]] void unexpectedKind(RecordReader& reader, uint8_t kind, const std::string& path, int depth) {
  if (kind == vrEndOfArchive)
    reader.damaged(depth == 0 ? "the distribution ends before its root directory is closed"
                              : "the distribution ends inside directory " + printable(path));
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", kind);
  reader.damaged(std::string("unknown record kind ") + hex);
}

class Deployer {
 public:
  Deployer(RecordReader& reader, DeployContext& ctx) : reader_(reader), ctx_(ctx) {}

  // `path` is the directory's path for messages; `depth` 0 is the root.
  void tree(int dirFd, const std::string& path, int depth) {
    for (;;) {
      switch (const uint8_t kind = reader_.nextKind()) {
        case vrFile: {
          const std::string name = reader_.nameField(path);
          const int32_t size = reader_.sizeField();
          const std::string filePath = joinPath(path, name);
          Fd file(createTargetFile(reader_, dirFd, name, filePath));
          ctx_.filesCreated += 1;
          if (ctx_.progressStep) ctx_.progressStep();
          readContent(reader_, buffer_, size, [&](const uint8_t* data, size_t n) {
            writeAll(file.get(), data, n, filePath);
          });
          if (file.close() != 0) throw AppError("Cannot write file " + filePath + ": " + errnoText(errno));
          break;
        }
        case vrDirectory: {
          const std::string name = reader_.nameField(path);
          const std::string subPath = joinPath(path, name);
          if (depth + 1 > kMaxDepth) reader_.damaged(tooDeep());
          struct stat st;
          if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            reader_.refused(subPath, "the target is a symbolic link");
          if (::mkdirat(dirFd, name.c_str(), 0777) != 0 && errno != EEXIST)
            throw AppError("Cannot create directory " + subPath + ": " + errnoText(errno));
          Fd sub(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
          if (sub.get() < 0) {
            if (errno == ELOOP) reader_.refused(subPath, "the target is a symbolic link");
            if (errno == ENOTDIR) reader_.refused(subPath, "the target exists and is not a directory");
            throw AppError("Cannot open directory " + subPath + ": " + errnoText(errno));
          }
          tree(sub.get(), subPath, depth + 1);
          break;
        }
        case vrEndOfDirectory:
          return;
        default:
          unexpectedKind(reader_, kind, path, depth);
      }
    }
  }

 private:
  RecordReader& reader_;
  DeployContext& ctx_;
  std::vector<uint8_t> buffer_;
};

class Walker {
 public:
  Walker(RecordReader& reader, DeployContext& ctx, const std::function<void(const ListedEntry&)>& visit)
      : reader_(reader), ctx_(ctx), visit_(visit) {}

  void tree(const std::string& path, int depth) {
    for (;;) {
      const uint8_t kind = reader_.nextKind();
      const int volume = ctx_.volumeNumber;
      switch (kind) {
        case vrFile: {
          ListedEntry entry;
          entry.path = joinPath(path, reader_.nameField(path));
          entry.size = reader_.sizeField();
          entry.volume = volume;
          readContent(reader_, buffer_, entry.size, [](const uint8_t*, size_t) {});
          if (visit_) visit_(entry);
          break;
        }
        case vrDirectory: {
          ListedEntry entry;
          entry.path = joinPath(path, reader_.nameField(path));
          entry.directory = true;
          if (depth + 1 > kMaxDepth) reader_.damaged(tooDeep());
          entry.volume = volume;
          if (visit_) visit_(entry);
          tree(entry.path, depth + 1);
          break;
        }
        case vrEndOfDirectory:
          return;
        default:
          unexpectedKind(reader_, kind, path, depth);
      }
    }
  }

 private:
  RecordReader& reader_;
  DeployContext& ctx_;
  const std::function<void(const ListedEntry&)>& visit_;
  std::vector<uint8_t> buffer_;
};

void expectEndOfArchive(RecordReader& reader) {
  if (reader.nextKind() != vrEndOfArchive)
    reader.damaged("the root directory is not followed by the end-of-archive marker");
}

}  // namespace

std::function<std::string(int)> installVolumeNames(const std::string& sourceDirectory) {
  return [sourceDirectory](int number) { return joinPath(sourceDirectory, "install" + volumeExtension(number)); };
}

std::function<std::string(int)> seriesVolumeNames(const std::string& firstVolume) {
  return [firstVolume](int number) { return volumeFileName(firstVolume, number); };
}

void deployTree(std::unique_ptr<VolumeSource>& volume, const std::string& dir, DeployContext& ctx) {
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() < 0) throw AppError("Cannot open directory " + dir + ": " + errnoText(errno));
  RecordReader reader(volume, ctx, false);
  Deployer(reader, ctx).tree(dirFd.get(), dir, 0);
}

UnpackResult unpackDistribution(std::unique_ptr<VolumeSource>& firstVolume, const std::string& target,
                                DeployContext& ctx) {
  UnpackResult result;
  ctx.volumeNumber = 1;
  ctx.filesCreated = 0;
  try {
    if (!firstVolume) throw VolumeError("Volume 1 is missing or cannot be opened");
    deployTree(firstVolume, target, ctx);
    RecordReader reader(firstVolume, ctx, false);
    expectEndOfArchive(reader);
    result.complete = true;
  } catch (const AppError& e) {
    result.message = e.what();
  }
  result.filesCreated = ctx.filesCreated;
  firstVolume.reset();
  return result;
}

UnpackResult walkDistribution(std::unique_ptr<VolumeSource>& firstVolume, DeployContext& ctx,
                              const std::function<void(const ListedEntry&)>& visit) {
  UnpackResult result;
  ctx.volumeNumber = 1;
  try {
    if (!firstVolume) throw VolumeError("Volume 1 is missing or cannot be opened");
    RecordReader reader(firstVolume, ctx, true);
    Walker(reader, ctx, visit).tree("", 0);
    expectEndOfArchive(reader);
    reader.expectVolumeEnd("the end-of-archive marker");
    result.complete = true;
  } catch (const AppError& e) {
    result.message = e.what();
  }
  firstVolume.reset();
  return result;
}

}  // namespace tesmo::volumes
