#include "install/volumes/volume_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "install/volumes/volume_format.h"
#include "platform/io_error.h"
#include "platform/le_codec.h"
#include "platform/unique_fd.h"

namespace tesmo::volumes {

namespace {

// Copy buffer for file contents; see kTransferPiece.
constexpr size_t kCopyPiece = 1 << 20;

std::string joinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
  throw AppError("Cannot pack " + path + ": " + reason);
}

[[noreturn]] void refuseErrno(const std::string& path, int err) {
  refuse(path, ioErrorText(ioCodeFromErrno(err)));
}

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

// The entries of directory `dirFd`, in listing order, without "." and "..",
// each with its type as the listing gives it (DT_UNKNOWN where the file
// system does not say).
struct Listing {
  std::vector<std::string> names;
  std::vector<unsigned char> types;
};

Listing listDirectory(int dirFd, const std::string& path) {
  const int listFd = ::dup(dirFd);
  if (listFd < 0) refuseErrno(path, errno);
  DIR* listing = ::fdopendir(listFd);
  if (listing == nullptr) {
    const int err = errno;
    ::close(listFd);
    refuseErrno(path, err);
  }
  Listing out;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      out.names.push_back(name);
      out.types.push_back(entry->d_type);
    }
    errno = 0;
  }
  const int err = errno;
  ::closedir(listing);
  if (err != 0) refuseErrno(path, err);
  return out;
}

// Lets the context rearrange the names; each keeps its type.
void arrange(Listing& listing, PackContext& ctx) {
  if (!ctx.arrangeListing) return;
  std::map<std::string, unsigned char> types;
  for (size_t i = 0; i < listing.names.size(); ++i) types[listing.names[i]] = listing.types[i];
  ctx.arrangeListing(listing.names);
  listing.types.clear();
  for (const std::string& name : listing.names) {
    auto it = types.find(name);
    listing.types.push_back(it == types.end() ? static_cast<unsigned char>(DT_UNKNOWN) : it->second);
  }
}

// Copies exactly `size` bytes of `fd` into the volume, then makes sure the
// file holds no more. Each read asks for one byte beyond what is still due,
// so a file that grew shows in the read that takes its last bytes, and a
// read that comes back short at the end has met the end of the file.
// `buffer` holds kCopyPiece + 1 bytes. Raises AppError naming `path`.
void copyContent(int fd, int64_t size, const std::string& path, VolumeSink& volume, uint8_t* buffer) {
  int64_t remaining = size;
  for (;;) {
    const size_t want = size_t(std::min<int64_t>(remaining, int64_t(kCopyPiece)) + 1);
    const ssize_t n = ::read(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      refuseErrno(path, errno);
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
int64_t packFile(VolumeSink& volume, int dirFd, const std::string& name, const std::string& path,
                 PackContext& ctx, uint8_t* buffer) {
  // O_NOFOLLOW and O_NONBLOCK: an entry swapped for a link or a pipe after
  // the listing is neither followed nor waited on; fstat below refuses it.
  Fd file(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) refuseErrno(path, errno);
  struct stat st;
  if (::fstat(file.get(), &st) != 0) refuseErrno(path, errno);
  if (!S_ISREG(st.st_mode)) refuse(path, "the entry changed while it was packed");
  if (st.st_size > kMaxFileSize)
    refuse(path, "files of 2 GiB or more do not fit the size field of a volume");
  if (ctx.volumeFiles.count({uint64_t(st.st_dev), uint64_t(st.st_ino)})) return -1;

  const uint64_t recordStart = volume.position();
  try {
    std::array<uint8_t, kFileHeaderSize> header{};
    header[0] = vrFile;
    header[1] = static_cast<uint8_t>(name.size());
    std::memcpy(header.data() + 2, name.data(), name.size());
    le::putI32(header, 1 + kNameFieldSize, static_cast<int32_t>(st.st_size));
    volume.write(header.data(), header.size());
    copyContent(file.get(), st.st_size, path, volume, buffer);
  } catch (const AppError&) {
    // A header must never announce bytes that do not follow it.
    volume.truncate(recordStart);
    throw;
  }
  return st.st_size;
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

void saveTreeAt(std::unique_ptr<VolumeSink>& volume, int dirFd, const std::string& dir, int depth,
                PackContext& ctx, uint8_t* buffer) {
  Listing listing = listDirectory(dirFd, dir);
  arrange(listing, ctx);
  for (size_t i = 0; i < listing.names.size(); ++i) {
    const std::string& name = listing.names[i];
    const std::string path = joinPath(dir, name);
    if (auto problem = entryNameProblem(name)) refuse(path, *problem);
    // A regular file by the listing is opened without a look first: the
    // open does not follow a link, and packFile checks what it opened.
    if (listing.types[i] != DT_REG) {
      struct stat st;
      if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) refuseErrno(path, errno);

      if (S_ISDIR(st.st_mode)) {
        if (depth + 1 > kMaxDepth)
          refuse(path, "directories nested more than " + std::to_string(kMaxDepth) + " levels deep");
        Fd sub(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.get() < 0) refuseErrno(path, errno);
        writeKind(*volume, vrDirectory);
        writeNameField(*volume, name);
        saveTreeAt(volume, sub.get(), path, depth + 1, ctx, buffer);
        continue;
      }
      if (S_ISLNK(st.st_mode))
        refuse(path, "symbolic links cannot be carried by a distribution");
      if (!S_ISREG(st.st_mode))
        refuse(path, "devices, pipes and sockets cannot be carried by a distribution");
    }

    const int64_t size = packFile(*volume, dirFd, name, path, ctx, buffer);
    if (size < 0) continue;
    ctx.volumeBytes += size;
    if (ctx.volumeBytes > sizeLimitBytes(ctx.sizeLimitText)) breakVolume(volume, ctx);
  }
  writeKind(*volume, vrEndOfDirectory);
}

// The copy buffer of one packing, not zero-filled: reads fill what is used.
std::unique_ptr<uint8_t[]> copyBuffer() { return std::unique_ptr<uint8_t[]>(new uint8_t[kCopyPiece + 1]); }

Fd openDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw AppError("Cannot read directory " + dir + ": " + ioErrorText(ioCodeFromErrno(errno)));
  return Fd(fd);
}

}  // namespace

void saveTree(std::unique_ptr<VolumeSink>& volume, const std::string& dir, PackContext& ctx) {
  Fd fd = openDirectory(dir);
  const std::unique_ptr<uint8_t[]> buffer = copyBuffer();
  saveTreeAt(volume, fd.get(), dir, 0, ctx, buffer.get());
}

void packDistribution(const std::string& root, const std::string& chosenName, PackContext& ctx) {
  Fd rootFd = openDirectory(root);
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
    saveTreeAt(volume, rootFd.get(), root, 0, ctx, buffer.get());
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
