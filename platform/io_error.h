#pragma once
// The runtime's input/output error: a numeric code with its fixed text.
// Every file operation of the programs reports failure through these types,
// and the application's error handler (command_guard.h) shows their text.

#include <stdexcept>
#include <string>

namespace tesmo {

// Codes the runtime knows by a text of its own.
enum IoCode : int {
  kFileNotFound = 2,
  kInvalidFilename = 3,
  kTooManyOpenFiles = 4,
  kFileAccessDenied = 5,
  kReadBeyondEnd = 100,
  kDiskFull = 101,
  kInvalidNumericInput = 106,
};

// "File not found", ..., or "I/O error %d" for a code without a text.
std::string ioErrorText(int code);

// The single place where errno values become runtime codes.
int ioCodeFromErrno(int err);

// Any failure a command reports to the user by a text.
class AppError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The runtime's input/output error.
class IoError : public AppError {
 public:
  explicit IoError(int code) : AppError(ioErrorText(code)), code_(code) {}
  int code() const { return code_; }
  // Raises the error for the current errno.
  [[noreturn]] static void raiseFromErrno();
  [[noreturn]] static void raiseFromErrno(int err);

 protected:
  // An error of `code` told by a text of its own.
  IoError(int code, const std::string& text) : AppError(text), code_(code) {}

 private:
  int code_;
};

// A path that names a device, a pipe, a socket or a directory where a file
// is read: refused before a byte is read, so that nothing can block or
// flood the program.
class NotRegularFileError : public IoError {
 public:
  explicit NotRegularFileError(const std::string& path)
      : IoError(kFileAccessDenied, "Cannot open file " + path + ": it is not a regular file") {}
};

// A file larger than its reader takes.
class FileTooLargeError : public IoError {
 public:
  FileTooLargeError(const std::string& path, unsigned long long size, unsigned long long limit);
};

// "Cannot open file %s": a whole-text load that failed.
class OpenFileError : public AppError {
 public:
  explicit OpenFileError(const std::string& path) : AppError("Cannot open file " + path) {}
};

// "Cannot create file %s": a whole-text save that failed.
class CreateFileError : public AppError {
 public:
  explicit CreateFileError(const std::string& path) : AppError("Cannot create file " + path) {}
};

}  // namespace tesmo
