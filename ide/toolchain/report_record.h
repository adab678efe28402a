#pragma once
// The report that the compiler TMC and the executer TMX leave in the project
// directory when they end: one fixed 328-byte record, little-endian.
//
//   offset  size    field
//   0       2 (u)   Status       result code
//   2       2 (u)   SourceIndex  0-based position of the source on TMC's command line
//   4       4 (s)   LineNumber   1-based line in that source; 0 = none
//   8       4 x 80  Messages     four texts, each zero-terminated, at most 79 characters
//
// TMC: Status 1 is success (Messages = four summary lines); any other value is
// failure, at SourceIndex/LineNumber with text Messages[0] when LineNumber is
// not 0, else with text Messages[0] alone.
// TMX: Status 0 is failure with text Messages[0]; any other value, or no
// report at all, is a clean end.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/file_system.h"

namespace tesmo {

inline constexpr size_t kReportSize = 328;
inline constexpr size_t kReportStatusOffset = 0;       // 2 bytes, unsigned
inline constexpr size_t kReportSourceIndexOffset = 2;  // 2 bytes, unsigned
inline constexpr size_t kReportLineNumberOffset = 4;   // 4 bytes, signed
inline constexpr size_t kReportMessagesOffset = 8;     // 4 slots of kReportMessageWidth
inline constexpr size_t kReportMessageCount = 4;
inline constexpr size_t kReportMessageWidth = 80;
// The longest text a slot holds; the byte after it is always a zero.
inline constexpr size_t kReportMessageMaxLength = kReportMessageWidth - 1;

inline constexpr char kCompilerReportName[] = "tmc.rep";
inline constexpr char kExecuterReportName[] = "tmx.rep";

struct TReportRecord {
  uint16_t Status = 0;
  uint16_t SourceIndex = 0;
  int32_t LineNumber = 0;
  std::array<std::string, kReportMessageCount> Messages;

  bool operator==(const TReportRecord&) const = default;
};

// REQUIRES: bytes.size() >= kReportSize; only the first kReportSize bytes count.
// Each message is read up to its first zero byte, never beyond its slot.
TReportRecord decodeReport(std::span<const uint8_t> bytes);

// The record's bytes. A message keeps at most kReportMessageMaxLength
// characters (longer ones are cut) and the rest of its slot is zero, so every
// text written is zero-terminated.
std::array<uint8_t, kReportSize> encodeReport(const TReportRecord& record);

// Writes `record` to `path`, replacing the file atomically: a write that
// fails leaves the previous file whole. Raises IoError.
void writeReport(const Path& path, const TReportRecord& record, FileSystem& fs = realFileSystem());

// Reads TMC's report "tmc.rep" in `directory` and deletes it.
// Raises IoError 2 ("File not found") when there is none and IoError 100
// ("Read beyond end of file") when it is shorter than kReportSize; a short
// report is deleted too, so that it is never taken for a later run's. A longer
// file counts for its first kReportSize bytes. Any other failure to read it
// raises its IoError and leaves the file in place.
TReportRecord readCompilerReport(const Path& directory, FileSystem& fs = realFileSystem());

// Reads TMX's report "tmx.rep" in `directory` into `record` and deletes it.
// No report is a clean end: Status becomes 1 and the rest of `record` stays
// as it was. A report shorter than kReportSize is deleted and then raises
// IoError 100. Any other failure to open or read it raises its IoError and
// leaves the file in place: a report that exists but cannot be read is never
// taken for a clean end.
void readExecuterReport(const Path& directory, TReportRecord& record, FileSystem& fs = realFileSystem());

}  // namespace tesmo
