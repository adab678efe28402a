#pragma once
// The system calls through which the real file system writes, syncs,
// closes and renames: the steps whose failure must leave a user's file
// whole. Tests replace an entry to make that step fail and restore it.

#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

namespace tesmo {

struct SystemCalls {
  ssize_t (*write)(int fd, const void* data, size_t size) = ::write;
  int (*fsync)(int fd) = ::fsync;
  int (*close)(int fd) = ::close;
  int (*rename)(const char* from, const char* to) = ::rename;
  int (*renameat)(int fromDir, const char* from, int toDir, const char* to) = ::renameat;
};

// The calls in use; a default-constructed SystemCalls restores them.
SystemCalls& systemCalls();

}  // namespace tesmo
