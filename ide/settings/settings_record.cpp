/*
 * Converts the settings record between its fields and its fixed 36-byte layout: a 20-byte
 * zero-terminated font name, two little-endian int32 values and eight Boolean bytes at the offsets
 * named in the header. encode() and decode() cover the whole record, and decodeFrom() lays a
 * possibly short read over the current values. The font-name helpers keep the name zero-terminated
 * inside its 20 bytes, and defaultSettings() builds the record of a first start.
 */
#include "ide/settings/settings_record.h"

#include <algorithm>
#include <cstring>

#include "platform/le_codec.h"

namespace tesmo::ide {

std::array<uint8_t, TIdeSettings::kSize> TIdeSettings::encode() const {
  // The 20 name bytes, 4 size bytes, 8 Boolean bytes and 4 interrupt bytes fill all 36 bytes, so
  // every byte is set below.
  std::array<uint8_t, kSize> b{};
  std::copy(FontName.begin(), FontName.end(), b.begin() + kFontName);
  le::putI32(b, kFontSize, FontSize);
  b[kMinimizeWhileRunning] = MinimizeWhileRunning ? 1 : 0;
  b[kAutoSaveAll] = AutoSaveAll ? 1 : 0;
  b[kCompileForDebugger] = CompileForDebugger ? 1 : 0;
  b[kCloseCompileWindow] = CloseCompileWindow ? 1 : 0;
  b[kRunExecuterOnSuccess] = RunExecuterOnSuccess ? 1 : 0;
  b[kSimulationMode] = SimulationMode ? 1 : 0;
  b[kSetCardInterrupt] = SetCardInterrupt ? 1 : 0;
  b[kSilenceCompression] = SilenceCompression ? 1 : 0;
  le::putI32(b, kCardInterrupt, CardInterrupt);
  return b;
}

void TIdeSettings::decode(std::span<const uint8_t, kSize> b) {
  // All 20 name bytes are copied, including anything after the terminating zero.
  std::copy_n(b.begin() + kFontName, kFontNameSize, FontName.begin());
  FontSize = le::getI32(b, kFontSize);
  MinimizeWhileRunning = b[kMinimizeWhileRunning] != 0;
  AutoSaveAll = b[kAutoSaveAll] != 0;
  CompileForDebugger = b[kCompileForDebugger] != 0;
  CloseCompileWindow = b[kCloseCompileWindow] != 0;
  RunExecuterOnSuccess = b[kRunExecuterOnSuccess] != 0;
  SimulationMode = b[kSimulationMode] != 0;
  SetCardInterrupt = b[kSetCardInterrupt] != 0;
  SilenceCompression = b[kSilenceCompression] != 0;
  CardInterrupt = le::getI32(b, kCardInterrupt);
}

void TIdeSettings::decodeFrom(std::span<const uint8_t> bytes) {
  // Encoding the current fields first makes the bytes past the end of a short read keep their
  // values: 27 bytes, for example, replace the name, the size and the first three Booleans, and
  // leave the other five Booleans and the interrupt as they were.
  auto b = encode();
  // A Boolean that was read keeps its byte, so that a 2 still reads as true.
  std::copy_n(bytes.begin(), std::min(bytes.size(), kSize), b.begin());
  decode(b);
}

// Stops at the first zero, or after 20 bytes if there is none.
std::string TIdeSettings::fontName() const { return le::getZString(FontName, 0, kFontNameSize); }

void TIdeSettings::setFontName(const std::string& name) {
  // At most 19 characters are copied, so the zero at index n always fits; the bytes after that
  // zero are left as they were.
  size_t n = std::min(name.size(), kFontNameSize - 1);
  std::memcpy(FontName.data(), name.data(), n);
  FontName[n] = 0;
}

TIdeSettings defaultSettings() {
  TIdeSettings s;
  s.setFontName("Courier New");
  s.FontSize = 10;
  s.AutoSaveAll = true;
  s.CompileForDebugger = true;
  s.SimulationMode = true;
  s.CardInterrupt = 5;
  return s;
}

}  // namespace tesmo::ide
