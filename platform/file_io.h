#pragma once
// Whole-file transfers with the runtime's error semantics. Paths are in the
// file system's own encoding (UTF-8 strings on this target).

#include <cstdint>
#include <string>
#include <vector>

namespace tesmo {

// Readers take regular files only: a device, pipe, socket or directory is
// refused with NotRegularFileError before anything is read, and nothing
// waits for a pipe's writer.

// Reads up to `size` bytes of `path` into `out` (resized to what was read).
// Raises IoError for a file that cannot be opened or read, and IoError 100
// ("Read beyond end of file") when fewer than `size` bytes were there; `out`
// then already holds the bytes that could be read.
void readBlock(const std::string& path, size_t size, std::vector<uint8_t>& out);

// Reads the whole file. Raises IoError when it cannot be opened or read,
// and FileTooLargeError when it holds more than `limit` bytes.
std::vector<uint8_t> readWholeFile(const std::string& path, size_t limit = SIZE_MAX);

// Replaces `path` by `bytes` atomically: the data go to a temporary file in
// the same directory, which is synced and renamed over the target, so a
// failed or interrupted write leaves the previous file whole; the directory
// is synced after the rename. A symbolic link is followed to its final
// target, which is replaced beside itself; the target's mode, owner and
// group are kept where this process may set them. Temporary files that an
// interrupted save of the same file left are removed first. Raises IoError.
void writeFileAtomic(const std::string& path, const void* data, size_t size);
inline void writeFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes) {
  writeFileAtomic(path, bytes.data(), bytes.size());
}

// Creates `path` empty, or truncates it. Raises IoError.
void createEmptyFile(const std::string& path);

// Renames `from` to `to`, never replacing an existing `to`. Raises IoError.
void renameNoReplace(const std::string& from, const std::string& to);

bool fileExists(const std::string& path);

// Deletes a file; returns false when it could not be deleted.
bool deleteFile(const std::string& path);

}  // namespace tesmo
