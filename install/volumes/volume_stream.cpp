/*
 * Backs the volume sinks, sources and stores with real files and with memory. FileSink gathers
 * writes in a reused 1 MiB StreamBuffer and hands them to its WritableFile when the next write
 * would overflow it. A write of a whole buffer or more goes straight out after a flush. position_
 * counts every byte accepted, so position_ - used_ is what the file already holds. FileSource
 * drains its buffer before refilling it, and reads of a buffer or more bypass it. The memory sink
 * writes into a vector owned by MemoryVolumeStore::files, while the memory source reads a copy
 * taken at open.
 */
#include "install/volumes/volume_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/io_error.h"

namespace tesmo::volumes {

namespace {

// Large enough that a volume moves in few system calls, small enough to
// stay in cache.
constexpr size_t kStreamBuffer = 1 << 20;

// A buffer of kStreamBuffer bytes. The one released last is kept for the
// next volume of the same thread, so a run of small volumes neither
// allocates nor touches fresh memory for each of them.
class StreamBuffer {
 public:
  StreamBuffer() : data_(takeSpare()) {}
  // Only one spare is kept per thread: when a buffer is already parked, this one is freed with the
  // object.
  ~StreamBuffer() {
    std::unique_ptr<uint8_t[]>& s = spare();
    if (!s) s = std::move(data_);
  }
  StreamBuffer(const StreamBuffer&) = delete;
  StreamBuffer& operator=(const StreamBuffer&) = delete;
  uint8_t* data() { return data_.get(); }
  static constexpr size_t size() { return kStreamBuffer; }

 private:
  static std::unique_ptr<uint8_t[]>& spare() {
    thread_local std::unique_ptr<uint8_t[]> s;
    return s;
  }
  static std::unique_ptr<uint8_t[]> takeSpare() {
    std::unique_ptr<uint8_t[]>& s = spare();
    if (s) return std::move(s);
    // Not zero-filled: every byte is written before it is read.
    return std::unique_ptr<uint8_t[]>(new uint8_t[kStreamBuffer]);
  }
  std::unique_ptr<uint8_t[]> data_;
};

class FileSink : public VolumeSink {
 public:
  explicit FileSink(std::unique_ptr<WritableFile> file) : file_(std::move(file)) {}

  void write(const void* data, size_t size) override {
    const auto* p = static_cast<const uint8_t*>(data);
    // Flushing first keeps the bytes in order. Example: with 900 KiB buffered, a 200 KiB write
    // flushes the 900 KiB, then buffers the 200 KiB.
    if (used_ + size > buffer_.size()) flush();
    if (size >= buffer_.size()) {
      writeOut(p, size);
    } else {
      std::memcpy(buffer_.data() + used_, p, size);
      used_ += size;
    }
    position_ += size;
  }

  uint64_t position() const override { return position_; }

  std::optional<std::pair<uint64_t, uint64_t>> fileIdentity() const override {
    if (!file_) return std::nullopt;
    const FileStatus st = file_->status();
    if (!st.exists()) return std::nullopt;
    return std::pair<uint64_t, uint64_t>(st.device, st.inode);
  }

  void truncate(uint64_t position) override {
    // Bytes already handed to the file. Example: position_ 5000 with 1000 buffered gives 4000.
    // truncate(4500) keeps 500 buffered bytes, while truncate(3000) drops the buffer and cuts the
    // file itself.
    const uint64_t flushed = position_ - used_;
    if (position >= flushed) {
      used_ = size_t(position - flushed);
    } else {
      used_ = 0;
      open().truncate(position);
    }
    position_ = position;
  }

  void close() override {
    flush();
    // Raises EBADF on a second close even when nothing is buffered. file_ is emptied before the
    // file's own close, so after a failing close any later output still meets EBADF.
    open();
    const std::unique_ptr<WritableFile> file = std::move(file_);
    file->close();
  }

 private:
  void flush() {
    writeOut(buffer_.data(), used_);
    used_ = 0;
  }
  void writeOut(const uint8_t* p, size_t size) {
    if (size > 0) open().write(p, size);
  }

  // The file while the volume is open; a closed volume takes no more.
  WritableFile& open() {
    if (!file_) throw IoError(EBADF);
    return *file_;
  }

  std::unique_ptr<WritableFile> file_;
  StreamBuffer buffer_;
  size_t used_ = 0;
  uint64_t position_ = 0;
};

class FileSource : public VolumeSource {
 public:
  explicit FileSource(std::unique_ptr<ReadableFile> file) : file_(std::move(file)) {}

  size_t read(void* data, size_t size) override {
    auto* out = static_cast<uint8_t*>(data);
    size_t got = 0;
    while (got < size) {
      if (begin_ < end_) {
        const size_t n = std::min(size - got, end_ - begin_);
        std::memcpy(out + got, buffer_.data() + begin_, n);
        begin_ += n;
        got += n;
        continue;
      }
      // Large reads bypass the buffer.
      const bool direct = size - got >= buffer_.size();
      // A refill asks for a whole buffer, so a 3-byte read can pull up to 1 MiB and serve the
      // following reads from memory.
      const size_t n = direct ? file_->read(out + got, size - got) : file_->read(buffer_.data(), buffer_.size());
      // End of file ends the loop, so a short count means the volume ran out.
      if (n == 0) break;
      if (direct) {
        got += n;
      } else {
        begin_ = 0;
        end_ = n;
      }
    }
    return got;
  }

 private:
  std::unique_ptr<ReadableFile> file_;
  StreamBuffer buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

class MemorySink : public VolumeSink {
 public:
  explicit MemorySink(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  void write(const void* data, size_t size) override {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  uint64_t position() const override { return bytes_.size(); }
  void truncate(uint64_t position) override { bytes_.resize(size_t(position)); }
  void close() override {}

 private:
  std::vector<uint8_t>& bytes_;
};

class MemorySource : public VolumeSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  size_t read(void* data, size_t size) override {
    // at_ never passes bytes_.size(), so this subtraction cannot wrap, and at the end every read
    // returns 0.
    const size_t n = std::min(size, bytes_.size() - at_);
    if (n > 0) std::memcpy(data, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

}  // namespace

std::unique_ptr<VolumeSink> FileVolumeStore::create(const std::string& path) {
  std::unique_ptr<WritableFile> file;
  try {
    file = fs_.createFile(Path(path), 0644, false);
  } catch (const IoError&) {
    // Any IoError from creation is reported as CreateFileError carrying the requested path.
    throw CreateFileError(path);
  }
  return std::make_unique<FileSink>(std::move(file));
}

std::unique_ptr<VolumeSource> FileVolumeStore::open(const std::string& path) {
  try {
    return std::make_unique<FileSource>(fs_.openForReading(Path(path)));
  } catch (const IoError&) {
    return nullptr;
  }
}

std::unique_ptr<VolumeSink> MemoryVolumeStore::create(const std::string& path) {
  // Checked before the map is touched, so a refused path leaves no entry in files.
  if (failCreate.count(path)) throw CreateFileError(path);
  // The sink keeps a reference to this map element, which std::map keeps valid while other paths
  // are added. Clearing replaces an earlier volume of the same name.
  auto& bytes = files[path];
  bytes.clear();
  return std::make_unique<MemorySink>(bytes);
}

std::unique_ptr<VolumeSource> MemoryVolumeStore::open(const std::string& path) {
  // Recorded even when the path is missing and nullptr is returned.
  opened.push_back(path);
  auto it = files.find(path);
  if (it == files.end()) return nullptr;
  return std::make_unique<MemorySource>(it->second);
}

}  // namespace tesmo::volumes
