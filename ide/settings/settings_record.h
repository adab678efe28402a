#pragma once
// The settings file "TesmoIDE.pfs": one fixed record of 36 bytes beside the
// IDE's program file.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tesmo::ide {

struct TIdeSettings {
  static constexpr size_t kSize = 36;
  static constexpr size_t kFontName = 0;  // 20 bytes, zero-terminated, at most 19 characters
  static constexpr size_t kFontNameSize = 20;
  static constexpr size_t kFontSize = 20;              // int32, points
  static constexpr size_t kMinimizeWhileRunning = 24;  // CheckBox5
  static constexpr size_t kAutoSaveAll = 25;           // CheckBox6
  static constexpr size_t kCompileForDebugger = 26;    // CheckBox1
  static constexpr size_t kCloseCompileWindow = 27;    // CheckBox2
  static constexpr size_t kRunExecuterOnSuccess = 28;  // CheckBox3
  static constexpr size_t kSimulationMode = 29;        // CheckBox4
  static constexpr size_t kSetCardInterrupt = 30;      // CheckBox7
  static constexpr size_t kSilenceCompression = 31;    // CheckBox8
  static constexpr size_t kCardInterrupt = 32;         // int32, SpinEdit1

  // All 20 bytes are kept: bytes after the name's zero keep what the
  // in-memory record held there.
  std::array<uint8_t, kFontNameSize> FontName{};
  int32_t FontSize = 0;
  bool MinimizeWhileRunning = false;
  bool AutoSaveAll = false;
  bool CompileForDebugger = false;
  bool CloseCompileWindow = false;
  bool RunExecuterOnSuccess = false;
  bool SimulationMode = false;
  bool SetCardInterrupt = false;
  bool SilenceCompression = false;
  int32_t CardInterrupt = 0;

  std::array<uint8_t, kSize> encode() const;  // Booleans written as 0 or 1
  void decode(std::span<const uint8_t, kSize> bytes);  // any non-zero byte is true
  // Overwrites the fields covered by `bytes` (at most kSize of them), as a
  // short read leaves them; the bytes beyond keep their values.
  void decodeFrom(std::span<const uint8_t> bytes);

  std::string fontName() const;
  // Stores the name zero-terminated. A name of 20 characters or more does not
  // fit and is cut to 19; the font dialog only offers installed names, and a
  // cut name falls back to a fixed-pitch font when it is applied.
  void setFontName(const std::string& name);
};

// The defaults of a first start: "Courier New" 10, debugger, simulation and
// auto-save on, interrupt 5.
TIdeSettings defaultSettings();

}  // namespace tesmo::ide
