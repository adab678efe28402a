#pragma once
// The seam between the volume format and the files that hold the volumes.
// The writer appends to a VolumeSink, the reader consumes a VolumeSource,
// and both reach volume files only through a VolumeStore, so tests can keep
// volumes in memory, cut them anywhere and make a volume fail to appear.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tesmo::volumes {

// An open volume being written.
class VolumeSink {
 public:
  virtual ~VolumeSink() = default;
  // Appends all `size` bytes or raises IoError (101 "Disk full" when the
  // device is full).
  virtual void write(const void* data, size_t size) = 0;
  // Bytes written so far.
  virtual uint64_t position() const = 0;
  // Cuts the volume back to `position` (<= position()), so that a record
  // that could not be completed leaves no trace. Raises IoError.
  virtual void truncate(uint64_t position) = 0;
  // Writes out what is buffered and closes. Raises IoError. Destroying an
  // unclosed sink closes it without reporting errors.
  virtual void close() = 0;
  // The file that holds this volume as (device, inode), when it is a file,
  // so that a writer packing a tree that holds its own volumes can skip them.
  virtual std::optional<std::pair<uint64_t, uint64_t>> fileIdentity() const { return std::nullopt; }
};

// An open volume being read.
class VolumeSource {
 public:
  virtual ~VolumeSource() = default;
  // Reads up to `size` bytes; fewer only at the end of the volume. Raises
  // IoError when the volume cannot be read.
  virtual size_t read(void* data, size_t size) = 0;
};

// Where volumes are created and opened, by path.
class VolumeStore {
 public:
  virtual ~VolumeStore() = default;
  // Creates the volume `path`, replacing an existing file of that name.
  // Raises CreateFileError.
  virtual std::unique_ptr<VolumeSink> create(const std::string& path) = 0;
  // Opens the volume `path` for reading; nullptr when it cannot be opened.
  virtual std::unique_ptr<VolumeSource> open(const std::string& path) = 0;
};

// Volumes as files of `fs`, read and written through large buffers. A
// volume that is not a regular file cannot be opened.
class FileVolumeStore : public VolumeStore {
 public:
  explicit FileVolumeStore(FileSystem& fs = realFileSystem()) : fs_(fs) {}
  std::unique_ptr<VolumeSink> create(const std::string& path) override;
  std::unique_ptr<VolumeSource> open(const std::string& path) override;

 private:
  FileSystem& fs_;
};

// Volumes kept in memory, for tests and the fuzzer. `files` may be filled or
// inspected directly; a path in `failCreate` cannot be created.
class MemoryVolumeStore : public VolumeStore {
 public:
  std::map<std::string, std::vector<uint8_t>> files;
  std::set<std::string> failCreate;
  // Paths opened for reading, in order.
  std::vector<std::string> opened;

  std::unique_ptr<VolumeSink> create(const std::string& path) override;
  std::unique_ptr<VolumeSource> open(const std::string& path) override;
};

}  // namespace tesmo::volumes
