#pragma once
// A file descriptor that is closed when it goes out of scope.

#include <unistd.h>

namespace tesmo {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Gives the descriptor up without closing it.
  void release() { fd_ = -1; }
  // Closes now and returns close()'s result, which reports the error a
  // deferred write may bring.
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 ? ::close(fd) : 0;
  }

 private:
  int fd_;
};

}  // namespace tesmo
