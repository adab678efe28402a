#include "install/volumes/volume_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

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

// The names in directory `dirFd`, in listing order, without "." and "..".
std::vector<std::string> listDirectory(int dirFd, const std::string& path) {
  const int listFd = ::dup(dirFd);
  if (listFd < 0) refuseErrno(path, errno);
  DIR* listing = ::fdopendir(listFd);
  if (listing == nullptr) {
    const int err = errno;
    ::close(listFd);
    refuseErrno(path, err);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  const int err = errno;
  ::closedir(listing);
  if (err != 0) refuseErrno(path, err);
  return names;
}

// Copies exactly `size` bytes of `fd` into the volume, then makes sure the
// file holds no more. Raises AppError naming `path` otherwise.
void copyContent(int fd, int64_t size, const std::string& path, VolumeSink& volume) {
  std::vector<uint8_t> buffer(size_t(std::min<int64_t>(std::max<int64_t>(size, 1), kCopyPiece)));
  int64_t remaining = size;
  while (remaining > 0) {
    const size_t want = size_t(std::min<int64_t>(remaining, int64_t(buffer.size())));
    const ssize_t n = ::read(fd, buffer.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      refuseErrno(path, errno);
    }
    if (n == 0)
      refuse(path, "the file shrank while it was packed (" + std::to_string(size - remaining) + " of " +
                       std::to_string(size) + " bytes read)");
    volume.write(buffer.data(), size_t(n));
    remaining -= n;
  }
  uint8_t extra;
  ssize_t n;
  do n = ::read(fd, &extra, 1);
  while (n < 0 && errno == EINTR);
  if (n < 0) refuseErrno(path, errno);
  if (n > 0) refuse(path, "the file grew while it was packed");
}

// Writes the file record of `name` and returns the size it announces, or
// -1 when the entry is one of this packing's own volumes and was left out.
int64_t packFile(VolumeSink& volume, int dirFd, const std::string& name, const std::string& path,
              PackContext& ctx) {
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
    copyContent(file.get(), st.st_size, path, volume);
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
                PackContext& ctx) {
  std::vector<std::string> names = listDirectory(dirFd, dir);
  if (ctx.arrangeListing) ctx.arrangeListing(names);
  for (const std::string& name : names) {
    const std::string path = joinPath(dir, name);
    if (auto problem = entryNameProblem(name)) refuse(path, *problem);
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) refuseErrno(path, errno);

    if (S_ISDIR(st.st_mode)) {
      if (depth + 1 > kMaxDepth)
        refuse(path, "directories nested more than " + std::to_string(kMaxDepth) + " levels deep");
      Fd sub(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.get() < 0) refuseErrno(path, errno);
      writeKind(*volume, vrDirectory);
      writeNameField(*volume, name);
      saveTreeAt(volume, sub.get(), path, depth + 1, ctx);
      continue;
    }
    if (S_ISLNK(st.st_mode))
      refuse(path, "symbolic links cannot be carried by a distribution");
    if (!S_ISREG(st.st_mode))
      refuse(path, "devices, pipes and sockets cannot be carried by a distribution");

    const int64_t size = packFile(*volume, dirFd, name, path, ctx);
    if (size < 0) continue;
    ctx.volumeBytes += size;
    if (ctx.volumeBytes > sizeLimitBytes(ctx.sizeLimitText)) breakVolume(volume, ctx);
  }
  writeKind(*volume, vrEndOfDirectory);
}

Fd openDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw AppError("Cannot read directory " + dir + ": " + ioErrorText(ioCodeFromErrno(errno)));
  return Fd(fd);
}

}  // namespace

void saveTree(std::unique_ptr<VolumeSink>& volume, const std::string& dir, PackContext& ctx) {
  Fd fd = openDirectory(dir);
  saveTreeAt(volume, fd.get(), dir, 0, ctx);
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
    saveTreeAt(volume, rootFd.get(), root, 0, ctx);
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
