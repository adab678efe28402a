/*
 * Checks that each runtime code yields its fixed text and that errno values map to runtime codes,
 * with codes lacking a text shown by number and unlisted errno values passed through.
 */
#include "platform/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tesmo {

TEST(IoError, CodesCarryTheRuntimesTexts) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {2, "File not found"},     {3, "Invalid filename"},         {4, "Too many open files"},
      {5, "File access denied"}, {100, "Read beyond end of file"}, {101, "Disk full"},
      {106, "Invalid numeric input"}, {17, "I/O error 17"},        {183, "I/O error 183"},
  };
  // 17 and 183 have no text of their own, so they test the numeric fallback.
  for (const auto& c : cases) EXPECT_EQ(IoError(c.code).what(), std::string(c.text)) << c.code;
}

TEST(IoError, ErrnoMapsToRuntimeCodes) {
  const struct {
    int err;
    int code;
  } cases[] = {{ENOENT, 2}, {ENOTDIR, 2}, {EACCES, 5}, {EPERM, 5}, {EROFS, 5}, {EISDIR, 5},
               {EMFILE, 4}, {ENFILE, 4},  {ENOSPC, 101}, {EEXIST, EEXIST}, {EIO, EIO}};
  // EEXIST and EIO are not in the mapping, so they must come back unchanged.
  for (const auto& c : cases) EXPECT_EQ(ioCodeFromErrno(c.err), c.code) << c.err;
}

}  // namespace tesmo
