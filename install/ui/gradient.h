#pragma once
// Gradient: a control that paints a two-colour gradient in 256 bands behind
// the installer's main window.
//
// The 256 band colours are worked out once per property change
// (BuildPalette); painting only fills one rectangle per band, at the places
// bandGeometry gives. Either colour may name a system colour
// (0x80000000 + index), resolved through the user's colour scheme.

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_system.h"

namespace tesmo::install {

// Red in bits 0..7, green in 8..15, blue in 16..23; a value with the top bit
// set names system colour (value & 0xFF).
using TColor = uint32_t;

inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clBlue = 0x00FF0000;
inline constexpr TColor kSystemColorFlag = 0x80000000;

inline constexpr TColor rgbColor(int r, int g, int b) {
  return TColor(r & 0xFF) | TColor(g & 0xFF) << 8 | TColor(b & 0xFF) << 16;
}

enum TGradDirection { gdUpDown = 0, gdLeftRight = 1 };

// Reads one value of the colour scheme by name ("ButtonFace", ...): its
// text, empty when missing.
using SchemeReader = std::function<std::string(const std::string& name)>;

// The scheme value name of a system colour, nullptr for any other colour
// and for the system colour with index 0 or an index above 24.
const char* systemColorName(TColor color);

// Reads "r g b": three decimal numbers separated by single blanks; a number
// ends at the next blank or at the end of the text, two blanks in a row make
// the number between them 0, a missing number is 0, and anything after the
// third number is ignored. Numbers above 255 count as 255, so that a channel
// never spills into its neighbour. Returns false, leaving the outputs 0, when
// the text holds any character other than a digit or a blank: such a value
// is not a colour triple at all.
bool ParseColorTriple(const std::string& text, int& red, int& green, int& blue);

// Resolves a colour into its channels: a system colour through its scheme
// value when that value is a colour triple, anything else (and a system
// colour without a usable scheme value) from the bits of the colour value.
void ColorComponents(TColor color, int& red, int& green, int& blue, const SchemeReader& readScheme);

// The 256 band colours from the first colour (ColorStart, or ColorEnd when
// `swap`) to the last, in steps of 1/10000 of a channel unit; entry 0 is
// exactly the first colour and entry 255 exactly the last.
std::array<TColor, 256> BuildPalette(TColor colorStart, TColor colorEnd, bool swap, const SchemeReader& readScheme);

// Where band i lies along the extent (height for gdUpDown, width for
// gdLeftRight): bands are painted in order, each `thickness` pixels from
// `start[i]`; band 1 covers band 0 and neighbours overlap by at most one
// pixel.
struct BandGeometry {
  int thickness = 0;
  std::array<int, 256> start{};
};
BandGeometry bandGeometry(int extent);

// The user's colour scheme: the value under HKEY_CURRENT_USER
// "Control Panel\Colors" in the registry store when present, otherwise the
// desktop's own colour for that role (the application palette) as "r g b".
// The registry store is read through `fs`.
std::string ReadSchemeColor(const std::string& name, FileSystem& fs = realFileSystem());
// The desktop's colour for a scheme value name (application palette), "" for
// an unknown name or without a GUI application.
std::string readDesktopSchemeColor(const std::string& name);

// The control. It fills its parent's client area and follows its size.
class TGradient : public QWidget {
  Q_OBJECT
 public:
  // `readScheme` resolves system colours; empty means ReadSchemeColor.
  explicit TGradient(QWidget* parent, SchemeReader readScheme = {});

  TColor ColorStart() const { return colorStart_; }
  TColor ColorEnd() const { return colorEnd_; }
  TGradDirection Direction() const { return direction_; }
  bool Swap() const { return swap_; }

  // Each setter stores the value, rebuilds the palette and repaints at once.
  void setColorStart(TColor c);
  void setColorEnd(TColor c);
  void setDirection(TGradDirection d);
  void setSwap(bool s);

  const std::array<TColor, 256>& Palette() const { return palette_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void changed();
  SchemeReader readScheme_;
  TColor colorStart_ = clBlack;
  TColor colorEnd_ = clBlue;
  TGradDirection direction_ = gdUpDown;
  bool swap_ = false;
  std::array<TColor, 256> palette_{};
  std::array<QColor, 256> brushes_{};
};

}  // namespace tesmo::install
