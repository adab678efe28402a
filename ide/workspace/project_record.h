#pragma once
// The project file: one fixed record of 1384 bytes, little-endian, that is the
// whole ".tpj" file and the IDE's one in-memory copy of the open project.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tesmo::ide {

inline constexpr int MaxSources = 20;

struct TProjectRecord {
  static constexpr size_t kSize = 1384;
  static constexpr size_t kSignature = 0;        // 2 bytes, "TP"
  static constexpr size_t kReserved = 2;         // 2 bytes, never set by the IDE
  static constexpr size_t kWindowTop = 4;        // int32
  static constexpr size_t kWindowLeft = 8;       // int32
  static constexpr size_t kWindowWidth = 12;     // int32, outer width
  static constexpr size_t kWindowHeight = 16;    // int32, outer height
  static constexpr size_t kSourceCount = 20;     // int32, 0..20
  static constexpr size_t kSourceNames = 24;     // 20 slots of 64 bytes
  static constexpr size_t kSlotSize = 64;
  static constexpr size_t kCaretPositions = 1304;  // 20 int32

  std::array<uint8_t, 2> Signature{};
  std::array<uint8_t, 2> Reserved{};
  int32_t WindowTop = 0;
  int32_t WindowLeft = 0;
  int32_t WindowWidth = 0;
  int32_t WindowHeight = 0;
  int32_t SourceCount = 0;
  // Each slot keeps all 64 bytes: bytes after a name's terminating zero, and
  // slots at or above SourceCount, keep whatever was last held there.
  std::array<std::array<uint8_t, kSlotSize>, MaxSources> SourceNames{};
  std::array<int32_t, MaxSources> CaretPositions{};

  std::array<uint8_t, kSize> encode() const;
  // Overwrites the fields covered by `bytes` (at most kSize of them) with
  // their values; fields beyond a short input keep their values.
  void decodeFrom(std::span<const uint8_t> bytes);

  // The name in slot i, up to its zero byte and never beyond the slot.
  std::string slotName(int i) const;
  // Stores `name` zero-terminated in slot i; the slot's bytes after the zero
  // keep their old values. A name of 64 bytes fills the slot without a zero,
  // as a project file may hold it, so that it is written back as it was
  // read. Longer names are cut to 64 bytes, which no command of the IDE
  // produces (they keep names to 8 characters).
  void setSlotName(int i, const std::string& name);
  // Sets the first four bytes of slot i to zero (the rest keeps its bytes).
  void clearSlot(int i);

  // How many slots a reader looks at: SourceCount limited to 0..MaxSources.
  // A count above 20 is read as 20, so a reader never leaves the tables.
  int usableSourceCount() const;
};

// Reads the project file whole into `rec`. A file shorter than 1384 bytes
// raises IoError 100 after the bytes that could be read are in `rec`; a longer
// file is accepted and the bytes beyond 1384 are ignored.
void readProjectFile(const std::string& path, TProjectRecord& rec);

// Writes the record whole, replacing the file atomically. Raises IoError.
void writeProjectRecord(const std::string& path, const TProjectRecord& rec);

// The same through the file system `files`.
void readProjectFile(FileSystem& files, const Path& path, TProjectRecord& rec);
void writeProjectRecord(FileSystem& files, const Path& path, const TProjectRecord& rec);

}  // namespace tesmo::ide
