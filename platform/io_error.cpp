/*
 * Maps runtime I/O codes to their fixed texts and errno values to those codes, and builds the
 * message of the too-large-file error. The raise functions turn an errno into a thrown IoError
 * carrying the mapped code and its text.
 */
#include "platform/io_error.h"

#include <cerrno>
#include <cstdio>

namespace tesmo {

std::string ioErrorText(int code) {
  switch (code) {
    case kFileNotFound: return "File not found";
    case kInvalidFilename: return "Invalid filename";
    case kTooManyOpenFiles: return "Too many open files";
    case kFileAccessDenied: return "File access denied";
    case kReadBeyondEnd: return "Read beyond end of file";
    case kDiskFull: return "Disk full";
    case kInvalidNumericInput: return "Invalid numeric input";
    // A code without a text of its own is shown by number, so 17 gives "I/O error 17".
    default: return "I/O error " + std::to_string(code);
  }
}

int ioCodeFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kFileAccessDenied;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case ENOSPC: return kDiskFull;
    // Any errno not listed passes through unchanged, so it reaches the user as "I/O error"
    // followed by the errno number.
    default: return err;
  }
}

namespace {
// "17 bytes", "3.2 KiB", "50.0 MiB": a size the way a person reads it.
std::string readableSize(unsigned long long n) {
  if (n < 1024) return std::to_string(n) + " bytes";
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  double v = double(n) / 1024;
  int u = 0;
  // Divides until the value is below 1024 or the unit is TiB, the last one: 3276 bytes gives 3.199
  // KiB, printed "3.2 KiB", and 1024 gives "1.0 KiB".
  while (v >= 1024 && u < 3) {
    v /= 1024;
    ++u;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
  return buf;
}
}  // namespace

FileTooLargeError::FileTooLargeError(const std::string& path, unsigned long long size, unsigned long long limit)
    : IoError(kFileAccessDenied, "Cannot open file " + path + ": it holds " + readableSize(size) + " (" +
                                     std::to_string(size) + " bytes), more than the " + readableSize(limit) +
                                     " that can be loaded") {}

// Reads errno at the call, so it must come right after the failing call, before anything else can
// change errno.
void IoError::raiseFromErrno() { raiseFromErrno(errno); }

void IoError::raiseFromErrno(int err) { throw IoError(ioCodeFromErrno(err)); }

}  // namespace tesmo
