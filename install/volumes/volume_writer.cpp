#include "install/volumes/volume_writer.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>

#include "install/volumes/volume_format.h"
#include "platform/io_error.h"
#include "platform/le_codec.h"

namespace tesmo::volumes {

namespace {

// Copy buffer for file contents; see kTransferPiece.
constexpr size_t kCopyPiece = 1 << 20;

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
  throw AppError("Cannot pack " + path + ": " + reason);
}

[[noreturn]] void refuseErrno(const std::string& path, int err) {
  refuse(path, ioErrorText(ioCodeFromErrno(err)));
}

[[noreturn]] void refuseFor(const std::string& path, const IoError& e) { refuse(path, e.what()); }

void writeKind(VolumeSink& volume, RecordKind kind) {
  const uint8_t byte = kind;
  volume.write(&byte, 1);
}

void writeNameField(VolumeSink& volume, const std::string& name) {
  std::array<uint8_t, kNameFieldSize> field{};
  field[0] = static_cast<uint8_t>(name.size());
  std::memcpy(field.data() + 1, name.data(), name.size());
  volume.write(field.data(), field.size());
}

// The entries of a directory, in listing order, each with its kind as the
// listing gives it (Missing for a name the context added: looked at first).
struct Listing {
  std::vector<std::string> names;
  std::vector<FileKind> kinds;
};

Listing listDirectory(Directory& dir, const std::string& path) {
  std::vector<DirectoryEntry> entries;
  try {
    entries = dir.list();
  } catch (const IoError& e) {
    refuseFor(path, e);
  }
  Listing out;
  for (DirectoryEntry& entry : entries) {
    out.names.push_back(std::move(entry.name));
    out.kinds.push_back(entry.kind);
  }
  return out;
}

// Lets the context rearrange the names; each keeps its kind.
void arrange(Listing& listing, PackContext& ctx) {
  if (!ctx.arrangeListing) return;
  std::map<std::string, FileKind> kinds;
  for (size_t i = 0; i < listing.names.size(); ++i) kinds[listing.names[i]] = listing.kinds[i];
  ctx.arrangeListing(listing.names);
  listing.kinds.clear();
  for (const std::string& name : listing.names) {
    auto it = kinds.find(name);
    listing.kinds.push_back(it == kinds.end() ? FileKind::Missing : it->second);
  }
}

// Copies exactly `size` bytes of `fd` into the volume, then makes sure the
// file holds no more. Each read asks for one byte beyond what is still due,
// so a file that grew shows in the read that takes its last bytes, and a
// read that comes back short at the end has met the end of the file.
// `buffer` holds kCopyPiece + 1 bytes. Raises AppError naming `path`.
void copyContent(ReadableFile& file, int64_t size, const std::string& path, VolumeSink& volume, uint8_t* buffer) {
  int64_t remaining = size;
  for (;;) {
    const size_t want = size_t(std::min<int64_t>(remaining, int64_t(kCopyPiece)) + 1);
    int64_t n = 0;
    try {
      n = int64_t(file.read(buffer, want));
    } catch (const IoError& e) {
      refuseFor(path, e);
    }
    if (n > remaining) refuse(path, "the file grew while it was packed");
    if (n == 0) {
      if (remaining == 0) return;
      refuse(path, "the file shrank while it was packed (" + std::to_string(size - remaining) + " of " +
                       std::to_string(size) + " bytes read)");
    }
    volume.write(buffer, size_t(n));
    remaining -= n;
    if (remaining == 0 && size_t(n) < want) return;
  }
}

// Writes the file record of `name` and returns the size it announces, or
// -1 when the entry is one of this packing's own volumes and was left out.
int64_t packFile(VolumeSink& volume, Directory& dir, const std::string& name, const std::string& path,
                 PackContext& ctx, uint8_t* buffer) {
  // An entry swapped for a link or a pipe after the listing is neither
  // followed nor waited on: the open refuses it.
  std::unique_ptr<ReadableFile> file;
  try {
    file = dir.openFile(name);
  } catch (const NotRegularFileError&) {
    refuse(path, "the entry changed while it was packed");
  } catch (const IoError& e) {
    refuseFor(path, e);
  }
  const FileStatus st = file->status();
  if (!st.exists()) refuseErrno(path, st.error);
  if (st.size > uint64_t(kMaxFileSize))
    refuse(path, "files of 2 GiB or more do not fit the size field of a volume");
  if (ctx.volumeFiles.count({st.device, st.inode})) return -1;
  const int64_t size = int64_t(st.size);

  const uint64_t recordStart = volume.position();
  try {
    std::array<uint8_t, kFileHeaderSize> header{};
    header[0] = vrFile;
    header[1] = static_cast<uint8_t>(name.size());
    std::memcpy(header.data() + 2, name.data(), name.size());
    le::putI32(header, 1 + kNameFieldSize, static_cast<int32_t>(size));
    volume.write(header.data(), header.size());
    copyContent(*file, size, path, volume, buffer);
  } catch (const AppError&) {
    // A header must never announce bytes that do not follow it.
    volume.truncate(recordStart);
    throw;
  }
  return size;
}

void breakVolume(std::unique_ptr<VolumeSink>& volume, PackContext& ctx) {
  // The next volume is created before the marker is written, so a volume
  // that cannot be created leaves no marker pointing at it.
  const std::string nextName = volumeFileName(ctx.firstVolumeName, ctx.volumeNumber + 1);
  std::unique_ptr<VolumeSink> next = ctx.store->create(nextName);
  if (auto id = next->fileIdentity()) ctx.volumeFiles.insert(*id);
  ctx.volumeNames.push_back(nextName);
  ctx.volumeBytes = 0;
  writeKind(*volume, vrNextVolume);
  volume->close();
  ctx.volumeNumber += 1;
  volume = std::move(next);
}

void saveTreeAt(std::unique_ptr<VolumeSink>& volume, Directory& handle, const std::string& dir, int depth,
                PackContext& ctx, uint8_t* buffer) {
  Listing listing = listDirectory(handle, dir);
  arrange(listing, ctx);
  for (size_t i = 0; i < listing.names.size(); ++i) {
    const std::string& name = listing.names[i];
    const std::string path = joinPath(dir, name);
    if (auto problem = entryNameProblem(name)) refuse(path, *problem);
    // A regular file by the listing is opened without a look first: the
    // open does not follow a link, and packFile checks what it opened.
    if (listing.kinds[i] != FileKind::Regular) {
      const FileStatus st = handle.status(name);
      if (!st.exists()) refuseErrno(path, st.error);

      if (st.isDirectory()) {
        if (depth + 1 > kMaxDepth)
          refuse(path, "directories nested more than " + std::to_string(kMaxDepth) + " levels deep");
        std::unique_ptr<Directory> sub;
        try {
          sub = handle.openDirectory(name);
        } catch (const IoError& e) {
          refuseFor(path, e);
        }
        writeKind(*volume, vrDirectory);
        writeNameField(*volume, name);
        saveTreeAt(volume, *sub, path, depth + 1, ctx, buffer);
        continue;
      }
      if (st.kind == FileKind::SymbolicLink)
        refuse(path, "symbolic links cannot be carried by a distribution");
      if (!st.isRegular())
        refuse(path, "devices, pipes and sockets cannot be carried by a distribution");
    }

    const int64_t size = packFile(*volume, handle, name, path, ctx, buffer);
    if (size < 0) continue;
    ctx.volumeBytes += size;
    if (ctx.volumeBytes > sizeLimitBytes(ctx.sizeLimitText)) breakVolume(volume, ctx);
  }
  writeKind(*volume, vrEndOfDirectory);
}

// The copy buffer of one packing, not zero-filled: reads fill what is used.
std::unique_ptr<uint8_t[]> copyBuffer() { return std::unique_ptr<uint8_t[]>(new uint8_t[kCopyPiece + 1]); }

std::unique_ptr<Directory> openDirectory(FileSystem& fs, const std::string& dir) {
  try {
    return fs.openDirectory(Path(dir));
  } catch (const IoError& e) {
    throw AppError("Cannot read directory " + dir + ": " + e.what());
  }
}

}  // namespace

void saveTree(std::unique_ptr<VolumeSink>& volume, const std::string& dir, PackContext& ctx) {
  const std::unique_ptr<Directory> handle = openDirectory(*ctx.fs, dir);
  const std::unique_ptr<uint8_t[]> buffer = copyBuffer();
  saveTreeAt(volume, *handle, dir, 0, ctx, buffer.get());
}

void packDistribution(const std::string& root, const std::string& chosenName, PackContext& ctx) {
  const std::unique_ptr<Directory> rootHandle = openDirectory(*ctx.fs, root);
  ctx.volumeNumber = 1;
  ctx.volumeBytes = 0;
  ctx.volumeNames.clear();
  ctx.volumeFiles.clear();
  ctx.firstVolumeName = volumeFileName(chosenName, 1);
  std::unique_ptr<VolumeSink> volume = ctx.store->create(ctx.firstVolumeName);
  if (auto id = volume->fileIdentity()) ctx.volumeFiles.insert(*id);
  ctx.volumeNames.push_back(ctx.firstVolumeName);
  try {
    const std::unique_ptr<uint8_t[]> buffer = copyBuffer();
    saveTreeAt(volume, *rootHandle, root, 0, ctx, buffer.get());
    writeKind(*volume, vrEndOfArchive);
  } catch (...) {
    try {
      volume->close();
    } catch (const AppError&) {
      // The first failure is the one to report.
    }
    throw;
  }
  volume->close();
}

}  // namespace tesmo::volumes
