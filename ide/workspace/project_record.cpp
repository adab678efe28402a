/*
 * Converts a TProjectRecord to and from its fixed 1384-byte little-endian image, and moves that
 * image between the record and a file, on disk or through a FileSystem. encode writes every byte
 * of the image from the fields, so encoding after a decode gives back the decoded bytes.
 * decodeFrom lays its input over the current encoding, so a short input changes only the bytes it
 * covers. The readers decode whatever bytes the read left behind, even when it throws, and then
 * rethrow.
 */
#include "ide/workspace/project_record.h"

#include <algorithm>
#include <cstring>

#include "platform/file_io.h"
#include "platform/le_codec.h"

namespace tesmo::ide {

std::array<uint8_t, TProjectRecord::kSize> TProjectRecord::encode() const {
  // The buffer starts zeroed, but the fields together cover all 1384 bytes (4 header bytes, 5
  // ints, 20×64 name bytes, 20 ints), so no zero survives.
  std::array<uint8_t, kSize> b{};
  std::span<uint8_t> s(b);
  std::copy(Signature.begin(), Signature.end(), b.begin() + kSignature);
  std::copy(Reserved.begin(), Reserved.end(), b.begin() + kReserved);
  le::putI32(s, kWindowTop, WindowTop);
  le::putI32(s, kWindowLeft, WindowLeft);
  le::putI32(s, kWindowWidth, WindowWidth);
  le::putI32(s, kWindowHeight, WindowHeight);
  le::putI32(s, kSourceCount, SourceCount);
  for (int i = 0; i < MaxSources; ++i) {
    std::copy(SourceNames[i].begin(), SourceNames[i].end(), b.begin() + kSourceNames + i * kSlotSize);
    le::putI32(s, kCaretPositions + 4 * i, CaretPositions[i]);
  }
  return b;
}

void TProjectRecord::decodeFrom(std::span<const uint8_t> bytes) {
  // Lay the read bytes over the current encoding, then decode every field;
  // fields the input did not reach keep their values.
  auto b = encode();
  // Example: a 5-byte input replaces Signature, Reserved and only the low byte of WindowTop; its
  // other three bytes come from the current value.
  std::copy_n(bytes.begin(), std::min(bytes.size(), kSize), b.begin());
  std::span<const uint8_t> s(b);
  std::copy_n(b.begin() + kSignature, 2, Signature.begin());
  std::copy_n(b.begin() + kReserved, 2, Reserved.begin());
  WindowTop = le::getI32(s, kWindowTop);
  WindowLeft = le::getI32(s, kWindowLeft);
  WindowWidth = le::getI32(s, kWindowWidth);
  WindowHeight = le::getI32(s, kWindowHeight);
  SourceCount = le::getI32(s, kSourceCount);
  for (int i = 0; i < MaxSources; ++i) {
    std::copy_n(b.begin() + kSourceNames + i * kSlotSize, kSlotSize, SourceNames[i].begin());
    CaretPositions[i] = le::getI32(s, kCaretPositions + 4 * i);
  }
}

std::string TProjectRecord::slotName(int i) const {
  return le::getZString(SourceNames[i], 0, kSlotSize);
}

void TProjectRecord::setSlotName(int i, const std::string& name) {
  // A name of exactly 64 bytes fills the slot and gets no terminating zero; i must be below
  // MaxSources.
  size_t n = std::min(name.size(), kSlotSize);
  std::memcpy(SourceNames[i].data(), name.data(), n);
  if (n < kSlotSize) SourceNames[i][n] = 0;
}

// A zero first byte is enough to make slotName return an empty string.
void TProjectRecord::clearSlot(int i) { std::fill_n(SourceNames[i].begin(), 4, uint8_t(0)); }

int TProjectRecord::usableSourceCount() const { return std::clamp(SourceCount, 0, MaxSources); }

void readProjectFile(const std::string& path, TProjectRecord& rec) {
  std::vector<uint8_t> bytes;
  try {
    readBlock(path, TProjectRecord::kSize, bytes);
  } catch (...) {
    rec.decodeFrom(bytes);
    throw;
  }
  rec.decodeFrom(bytes);
}

void writeProjectRecord(const std::string& path, const TProjectRecord& rec) {
  auto b = rec.encode();
  writeFileAtomic(path, b.data(), b.size());
}

void readProjectFile(FileSystem& files, const Path& path, TProjectRecord& rec) {
  std::vector<uint8_t> bytes;
  try {
    files.readBlock(path, TProjectRecord::kSize, bytes);
  } catch (...) {
    rec.decodeFrom(bytes);
    throw;
  }
  rec.decodeFrom(bytes);
}

void writeProjectRecord(FileSystem& files, const Path& path, const TProjectRecord& rec) {
  auto b = rec.encode();
  files.writeAtomic(path, b.data(), b.size());
}

}  // namespace tesmo::ide
