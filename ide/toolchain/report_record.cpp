/*
 * Converts between TReportRecord and the fixed 328-byte little-endian report, and reads and writes
 * report files through a FileSystem. decodeReport and encodeReport work only on the offsets the
 * header defines. writeReport encodes the record and then writes it atomically. Both readers go
 * through readAndDelete, which deletes the file after a whole read and also after a short one;
 * readExecuterReport alone turns a missing file into a clean end.
 */
#include "ide/toolchain/report_record.h"

#include <algorithm>
#include <vector>

#include "platform/io_error.h"
#include "platform/le_codec.h"

namespace tesmo {
namespace {

// Reads the whole record of `path` and deletes the file. A short file is
// deleted before the error leaves; other errors leave the file alone.
TReportRecord readAndDelete(FileSystem& fs, const Path& path) {
  std::vector<uint8_t> bytes;
  try {
    // Asking for exactly kReportSize bytes is what makes a short file raise kReadBeyondEnd, while
    // a longer file gives only its first 328 bytes.
    fs.readBlock(path, kReportSize, bytes);
  } catch (const IoError& e) {
    if (e.code() == kReadBeyondEnd) fs.tryRemove(path);
    throw;
  }
  // The result of tryRemove is not checked, so a report that cannot be deleted is still decoded
  // and returned.
  fs.tryRemove(path);
  return decodeReport(bytes);
}

}  // namespace

TReportRecord decodeReport(std::span<const uint8_t> bytes) {
  TReportRecord r;
  r.Status = le::getU16(bytes, kReportStatusOffset);
  r.SourceIndex = le::getU16(bytes, kReportSourceIndexOffset);
  r.LineNumber = le::getI32(bytes, kReportLineNumberOffset);
  for (size_t i = 0; i < kReportMessageCount; ++i)
    r.Messages[i] =
        le::getZString(bytes, kReportMessagesOffset + i * kReportMessageWidth, kReportMessageWidth);
  return r;
}

std::array<uint8_t, kReportSize> encodeReport(const TReportRecord& record) {
  std::array<uint8_t, kReportSize> bytes{};
  le::putU16(bytes, kReportStatusOffset, record.Status);
  le::putU16(bytes, kReportSourceIndexOffset, record.SourceIndex);
  le::putI32(bytes, kReportLineNumberOffset, record.LineNumber);
  for (size_t i = 0; i < kReportMessageCount; ++i) {
    const std::string& text = record.Messages[i];
    size_t n = std::min(text.size(), kReportMessageMaxLength);
    std::copy_n(text.begin(), n, bytes.begin() + kReportMessagesOffset + i * kReportMessageWidth);
  }
  return bytes;
}

void writeReport(const Path& path, const TReportRecord& record, FileSystem& fs) {
  auto bytes = encodeReport(record);
  fs.writeAtomic(path, bytes.data(), bytes.size());
}

TReportRecord readCompilerReport(const Path& directory, FileSystem& fs) {
  return readAndDelete(fs, directory / kCompilerReportName);
}

void readExecuterReport(const Path& directory, TReportRecord& record, FileSystem& fs) {
  const Path path = directory / kExecuterReportName;
  try {
    record = readAndDelete(fs, path);
  } catch (const IoError& e) {
    if (e.code() != kFileNotFound) throw;
    // Only Status changes here; every other field keeps what the caller put in `record`.
    record.Status = 1;
  }
}

}  // namespace tesmo
