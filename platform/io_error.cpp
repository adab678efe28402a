#include "platform/io_error.h"

#include <cerrno>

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
    default: return err;
  }
}

void IoError::raiseFromErrno() { raiseFromErrno(errno); }

void IoError::raiseFromErrno(int err) { throw IoError(ioCodeFromErrno(err)); }

}  // namespace tesmo
