#include "install/volumes/volume_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "install/volumes/volume_format.h"
#include "platform/le_codec.h"

namespace tesmo::volumes {

namespace {

// Copy buffer for file contents; see kTransferPiece.
constexpr size_t kCopyPiece = 1 << 20;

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

std::string volumeLabel(int number, const std::string& name) {
  return "Volume " + std::to_string(number) + (name.empty() ? "" : " (" + name + ")");
}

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
    keepAlive();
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
    // The refused name is shown as it came, a leading '/' included.
    if (auto problem = entryNameProblem(name)) refused(joinPath(dir, "") + name, *problem);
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

  void keepAlive() const {
    if (ctx_.keepAlive) ctx_.keepAlive();
  }

 private:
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

// A file being recreated: its content goes into a new file beside the
// target, which replaces the target by a rename only once it is whole. A
// failure on the way (a damaged volume, a full disk) removes the new file
// and leaves an existing file of that name as it was. A target that is a
// link, directory or special file is refused; an existing regular file is
// replaced, never written through, so a hard link to a file elsewhere
// keeps its content.
class FileBeside {
 public:
  FileBeside(RecordReader& reader, Directory& dir, const std::string& name, const std::string& path) : path_(path) {
    const FileStatus st = dir.status(name);
    if (st.exists()) {
      if (st.kind == FileKind::SymbolicLink) reader.refused(path, "the target is a symbolic link");
      if (!st.isRegular()) reader.refused(path, "the target exists and is not a regular file");
    }
    try {
      // Closed, not synced, one by one: an install of many files would
      // otherwise wait on the disk for each.
      file_ = dir.replaceFile(name, 0666, false);
    } catch (const IoError& e) {
      throw AppError("Cannot create file " + path + ": " + e.what());
    }
  }

  void write(const uint8_t* data, size_t size) {
    try {
      file_->write(data, size);
    } catch (const IoError& e) {
      throw AppError("Cannot write file " + path_ + ": " + e.what());
    }
  }

  // Puts the whole new file in the target's place.
  void commit() {
    try {
      file_->close();
    } catch (const IoError& e) {
      throw AppError("Cannot write file " + path_ + ": " + e.what());
    }
    try {
      file_->commit();
    } catch (const IoError& e) {
      throw AppError("Cannot create file " + path_ + ": " + e.what());
    }
  }

 private:
  std::string path_;
  std::unique_ptr<PendingFile> file_;
};

// The first piece of a content is small and each next piece twice the
// last, up to kCopyPiece: a record that announces more bytes than its
// volume holds costs no large buffer, and small files keep it small.
constexpr size_t kFirstPiece = 4 << 10;

// Room for one piece of a content, grown as needed. It is never cleared:
// each piece is read into it whole before it is used.
class PieceBuffer {
 public:
  uint8_t* room(size_t size) {
    if (size_ < size) {
      data_.reset(new uint8_t[size]);
      size_ = size;
    }
    return data_.get();
  }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

// Reads a file record's content of `size` bytes in pieces through `buffer`,
// handing each piece to `use`.
template <typename Use>
void readContent(RecordReader& reader, PieceBuffer& buffer, int64_t size, Use use) {
  size_t limit = kFirstPiece;
  while (size > 0) {
    const size_t piece = size_t(std::min<int64_t>(size, int64_t(limit)));
    uint8_t* const data = buffer.room(piece);
    reader.readExact(data, piece);
    use(data, piece);
    size -= int64_t(piece);
    limit = std::min(limit * 2, kCopyPiece);
    reader.keepAlive();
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

  // `path` is the directory's path for messages, `relative` its path
  // inside the target ("" for the target); `depth` 0 is the root.
  void tree(Directory& dir, const std::string& path, const std::string& relative, int depth) {
    for (;;) {
      switch (const uint8_t kind = reader_.nextKind()) {
        case vrFile: {
          const std::string name = reader_.nameField(path);
          const int32_t size = reader_.sizeField();
          const std::string filePath = joinPath(path, name);
          FileBeside file(reader_, dir, name, filePath);
          ctx_.filesCreated += 1;
          if (ctx_.progressStep) ctx_.progressStep();
          readContent(reader_, buffer_, size, [&](const uint8_t* data, size_t n) { file.write(data, n); });
          file.commit();
          if (ctx_.entryPlaced) ctx_.entryPlaced(joinPath(relative, name), false);
          break;
        }
        case vrDirectory: {
          const std::string name = reader_.nameField(path);
          const std::string subPath = joinPath(path, name);
          if (depth + 1 > kMaxDepth) reader_.damaged(tooDeep());
          if (dir.status(name).kind == FileKind::SymbolicLink) reader_.refused(subPath, "the target is a symbolic link");
          bool made = false;
          try {
            made = dir.makeDirectory(name, 0777);
          } catch (const IoError& e) {
            throw AppError("Cannot create directory " + subPath + ": " + e.what());
          }
          std::unique_ptr<Directory> sub;
          try {
            sub = dir.openDirectory(name);
          } catch (const IoError& e) {
            // The open never follows a link; what is there now says why it
            // was refused.
            const FileStatus there = dir.status(name);
            if (there.kind == FileKind::SymbolicLink) reader_.refused(subPath, "the target is a symbolic link");
            if (there.exists() && !there.isDirectory())
              reader_.refused(subPath, "the target exists and is not a directory");
            throw AppError("Cannot open directory " + subPath + ": " + e.what());
          }
          if (made && ctx_.entryPlaced) ctx_.entryPlaced(joinPath(relative, name), true);
          tree(*sub, subPath, joinPath(relative, name), depth + 1);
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
  PieceBuffer buffer_;
};

class Walker {
 public:
  Walker(RecordReader& reader, DeployContext& ctx, const std::function<void(const ListedEntry&)>& visit)
      : reader_(reader), ctx_(ctx), visit_(visit) {}

  void tree(const std::string& path, int depth) {
    // A packed directory comes from one listing, so each name appears once;
    // a name met again means volumes read out of order or twice.
    std::set<std::string> names;
    const auto entryPath = [&] {
      std::string name = reader_.nameField(path);
      if (!names.insert(name).second)
        reader_.damaged("\"" + printable(joinPath(path, name)) +
                        "\" appears a second time in its directory; the volumes are out of order or one is a copy "
                        "of another");
      return joinPath(path, name);
    };
    for (;;) {
      const uint8_t kind = reader_.nextKind();
      const int volume = ctx_.volumeNumber;
      switch (kind) {
        case vrFile: {
          ListedEntry entry;
          entry.path = entryPath();
          entry.size = reader_.sizeField();
          entry.volume = volume;
          readContent(reader_, buffer_, entry.size, [](const uint8_t*, size_t) {});
          if (visit_) visit_(entry);
          break;
        }
        case vrDirectory: {
          ListedEntry entry;
          entry.path = entryPath();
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
  PieceBuffer buffer_;
};

void expectEndOfArchive(RecordReader& reader) {
  if (reader.nextKind() != vrEndOfArchive)
    reader.damaged("the root directory is not followed by the end-of-archive marker");
}

// After the end of the archive: the series must end with the volume read
// last. A later volume beside it was never read, so the set read is not the
// set that was packed (the last volume was read too early).
void expectNoLaterVolume(DeployContext& ctx) {
  if (!ctx.volumeName) return;
  const int later = ctx.volumeNumber + 1;
  const std::string name = ctx.volumeName(later);
  if (name.empty() || !ctx.store->open(name)) return;
  throw VolumeError(volumeLabel(later, name) + " is part of the set but is never read: the archive ends in volume " +
                    std::to_string(ctx.volumeNumber) + "; the volumes are out of order or one is a copy of another");
}

}  // namespace

std::function<std::string(int)> installVolumeNames(const std::string& sourceDirectory) {
  return [sourceDirectory](int number) { return joinPath(sourceDirectory, "install" + volumeExtension(number)); };
}

std::function<std::string(int)> seriesVolumeNames(const std::string& firstVolume) {
  return [firstVolume](int number) { return volumeFileName(firstVolume, number); };
}

void deployTree(std::unique_ptr<VolumeSource>& volume, const std::string& dir, DeployContext& ctx) {
  std::unique_ptr<Directory> root;
  try {
    root = ctx.fs->openDirectory(Path(dir));
  } catch (const IoError& e) {
    throw AppError("Cannot open directory " + dir + ": " + e.what());
  }
  RecordReader reader(volume, ctx, false);
  Deployer(reader, ctx).tree(*root, dir, "", 0);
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
    expectNoLaterVolume(ctx);
    result.complete = true;
  } catch (const AppError& e) {
    result.message = e.what();
  }
  firstVolume.reset();
  return result;
}

}  // namespace tesmo::volumes
