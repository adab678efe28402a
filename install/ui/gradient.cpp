/*
 * Turns two colours into 256 band colours and paints them as bands of rectangles that fill the
 * parent widget. A colour with the system flag is first looked up by name through a SchemeReader:
 * the registry store's "Control Panel\Colors" value, then the desktop palette. Its "r g b" text
 * goes through ParseColorTriple, and when no usable text comes back the colour's own bits are
 * used. Each setter calls changed(), which rebuilds the palette and the cached QColors and
 * repaints straight away. paintEvent works out the band positions again on each paint from the
 * current width or height.
 */
#include "install/ui/gradient.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <cstring>

#include "platform/registry.h"

namespace tesmo::install {

namespace {

// Indexed by the low bits of a system colour; entry 0 is null, so index 0 names no colour. For
// example kSystemColorFlag + 15 gives "ButtonFace".
const char* const kSchemeNames[25] = {
    nullptr,          "Background",     "ActiveTitle",  "InactiveTitle",   "Menu",
    "Window",         "WindowFrame",    "MenuText",     "WindowText",      "TitleText",
    "ActiveBorder",   "InactiveBorder", "AppWorkspace", "Highlight",       "HighlightText",
    "ButtonFace",     "ButtonShadow",   "GrayText",     "ButtonText",      "InactiveTitleText",
    "ButtonHilight",  "ButtonDkShadow", "ButtonLight",  "InfoText",        "InfoWindow",
};

// The nearest integer to n / 255; 255 is odd, so n / 255 is never halfway.
int roundedDiv255(int n) { return n >= 0 ? (n + 127) / 255 : -((-n + 127) / 255); }

}  // namespace

const char* systemColorName(TColor color) {
  // The whole top byte must equal 0x80. Any other top byte means the colour is not a system
  // colour, and ColorComponents then reads it as plain RGB bits.
  if ((color & 0xFF000000u) != kSystemColorFlag) return nullptr;
  const TColor index = color & 0x00FFFFFFu;
  return index < 25 ? kSchemeNames[index] : nullptr;
}

bool ParseColorTriple(const std::string& text, int& red, int& green, int& blue) {
  red = green = blue = 0;
  // This check runs before any parsing, so a rejected text (tab, minus sign, letter) leaves all
  // three outputs at 0.
  for (char c : text)
    if (c != ' ' && (c < '0' || c > '9')) return false;
  int values[3] = {0, 0, 0};
  size_t pos = 0;
  for (int& v : values) {
    while (pos < text.size() && text[pos] != ' ') {
      v = v * 10 + (text[pos] - '0');
      // Clamping at every digit keeps v from overflowing, so "99999999999999999999" gives 255.
      if (v > 255) v = 255;
      ++pos;
    }
    // Only one blank is skipped, so in "1  3" the second number is empty and reads as 0, and the
    // third is 3.
    if (pos < text.size()) ++pos;  // the blank that ends the number
  }
  red = values[0];
  green = values[1];
  blue = values[2];
  return true;
}

void ColorComponents(TColor color, int& red, int& green, int& blue, const SchemeReader& readScheme) {
  // An empty reader skips the scheme lookup, so the palette tests pass {}.
  if (const char* name = systemColorName(color); name && readScheme) {
    const std::string text = readScheme(name);
    // A rejected triple has already set the outputs to 0, but the lines below overwrite them. A
    // system colour then gets its index as red: kSystemColorFlag + 13 gives (13, 0, 0).
    if (!text.empty() && ParseColorTriple(text, red, green, blue)) return;
  }
  red = int(color & 0xFF);
  green = int(color >> 8 & 0xFF);
  blue = int(color >> 16 & 0xFF);
}

std::array<TColor, 256> BuildPalette(TColor colorStart, TColor colorEnd, bool swap, const SchemeReader& readScheme) {
  int end[3], start[3];
  ColorComponents(colorEnd, end[0], end[1], end[2], readScheme);
  ColorComponents(colorStart, start[0], start[1], start[2], readScheme);
  const int* first = swap ? end : start;
  const int* last = swap ? start : end;
  int step[3], acc[3];
  for (int c = 0; c < 3; ++c) {
    // Fixed point in units of 1/10000. For 100 to 200 the step is round(-1000000 / 255) = -3922.
    // The largest magnitude is 2550000, which fits easily in an int.
    step[c] = roundedDiv255((first[c] - last[c]) * 10000);
    acc[c] = first[c] * 10000;
  }
  std::array<TColor, 256> palette{};
  palette[0] = rgbColor(first[0], first[1], first[2]);
  // Entries 1 to 254 build up rounding error. For 0 to 1 the step is -39, and after 254 steps the
  // accumulator holds 9906, which still gives 0. This is why entry 255 is set exactly.
  for (int i = 1; i <= 254; ++i) {
    for (int c = 0; c < 3; ++c) acc[c] -= step[c];
    // Division truncates, so falling and rising ramps differ. At entry 128, 200 to 100 gives 149,
    // while 100 to 200 gives 150.
    palette[i] = rgbColor(acc[0] / 10000, acc[1] / 10000, acc[2] / 10000);
  }
  palette[255] = rgbColor(last[0], last[1], last[2]);
  return palette;
}

BandGeometry bandGeometry(int extent) {
  BandGeometry g;
  // The step is a single-precision value, as the band arithmetic has always
  // been: the places of the bands follow from its rounding.
  const float s = float(extent) * (1.0f / 255.0f);
  // Rounding the length up by one pixel makes neighbouring bands touch or overlap. For extent 455,
  // s is about 1.784 and the thickness is 2.
  g.thickness = int(s) + 1;
  int p = 0;
  for (int i = 0; i < 256; ++i) {
    // start[i] is stored before p moves on, so start[0] and start[1] are both 0 and start[i] =
    // int((i-1)*s). For extent 455, start[255] = int(254 * 1.784) = 453, and 453 + 2 reaches the
    // edge.
    g.start[i] = p;
    p = int(float(i) * s);
  }
  return g;
}

std::string readDesktopSchemeColor(const std::string& name) {
  struct Role {
    const char* name;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
  };
  // Each name must be spelled exactly as in kSchemeNames, or that system colour falls back to its
  // own bits.
  static const Role roles[] = {
      {"Background", QPalette::Active, QPalette::Dark},
      {"ActiveTitle", QPalette::Active, QPalette::Highlight},
      {"InactiveTitle", QPalette::Inactive, QPalette::Highlight},
      {"Menu", QPalette::Active, QPalette::Window},
      {"Window", QPalette::Active, QPalette::Base},
      {"WindowFrame", QPalette::Active, QPalette::Shadow},
      {"MenuText", QPalette::Active, QPalette::WindowText},
      {"WindowText", QPalette::Active, QPalette::Text},
      {"TitleText", QPalette::Active, QPalette::HighlightedText},
      {"ActiveBorder", QPalette::Active, QPalette::Window},
      {"InactiveBorder", QPalette::Inactive, QPalette::Window},
      {"AppWorkspace", QPalette::Active, QPalette::Mid},
      {"Highlight", QPalette::Active, QPalette::Highlight},
      {"HighlightText", QPalette::Active, QPalette::HighlightedText},
      {"ButtonFace", QPalette::Active, QPalette::Button},
      {"ButtonShadow", QPalette::Active, QPalette::Dark},
      {"GrayText", QPalette::Disabled, QPalette::Text},
      {"ButtonText", QPalette::Active, QPalette::ButtonText},
      {"InactiveTitleText", QPalette::Inactive, QPalette::HighlightedText},
      {"ButtonHilight", QPalette::Active, QPalette::Light},
      {"ButtonDkShadow", QPalette::Active, QPalette::Shadow},
      {"ButtonLight", QPalette::Active, QPalette::Midlight},
      {"InfoText", QPalette::Active, QPalette::ToolTipText},
      {"InfoWindow", QPalette::Active, QPalette::ToolTipBase},
  };
  // With no GUI application there is no palette to read, so every name gives "".
  if (!qGuiApp) return {};
  for (const Role& r : roles) {
    if (name != r.name) continue;
    const QColor c = QGuiApplication::palette().color(r.group, r.role);
    // Single blanks and decimal numbers, so ParseColorTriple accepts the result.
    return std::to_string(c.red()) + " " + std::to_string(c.green()) + " " + std::to_string(c.blue());
  }
  return {};
}

std::string ReadSchemeColor(const std::string& name, FileSystem& fs) {
  RegistryStore store(RegistryStore::defaultPath(), fs);
  TRegistry reg(store);
  reg.setRootKey(RootKey::HKEY_CURRENT_USER);
  if (reg.OpenKeyReadOnly("Control Panel\\Colors")) {
    std::string value = reg.ReadString(name);
    reg.CloseKey();
    // An empty stored value counts as missing and falls through to the desktop palette.
    if (!value.empty()) return value;
  }
  return readDesktopSchemeColor(name);
}

// The default reader calls ReadSchemeColor with its default file system.
TGradient::TGradient(QWidget* parent, SchemeReader readScheme)
    : QWidget(parent), readScheme_(readScheme ? std::move(readScheme)
                            : SchemeReader([](const std::string& name) { return ReadSchemeColor(name); })) {
  // The bands cover every pixel: nothing underneath needs erasing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (parent) {
    setGeometry(parent->rect());
    // The filter keeps the control matching the parent's size. A control without a parent keeps
    // whatever geometry it is given.
    parent->installEventFilter(this);
  }
  // Builds the palette for the default black-to-blue colours before the first paint.
  changed();
}

void TGradient::setColorStart(TColor c) {
  colorStart_ = c;
  changed();
}
void TGradient::setColorEnd(TColor c) {
  colorEnd_ = c;
  changed();
}
void TGradient::setDirection(TGradDirection d) {
  direction_ = d;
  changed();
}
void TGradient::setSwap(bool s) {
  swap_ = s;
  changed();
}

void TGradient::changed() {
  palette_ = BuildPalette(colorStart_, colorEnd_, swap_, readScheme_);
  for (int i = 0; i < 256; ++i)
    brushes_[i] = QColor(int(palette_[i] & 0xFF), int(palette_[i] >> 8 & 0xFF), int(palette_[i] >> 16 & 0xFF));
  // repaint paints synchronously, so a visible control shows the new colours before the setter
  // returns.
  repaint();
}

bool TGradient::eventFilter(QObject* watched, QEvent* event) {
  // Both Resize and Show copy the parent's rect again.
  if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void TGradient::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool across = direction_ == gdLeftRight;
  const int extent = across ? width() : height();
  const int cross = across ? height() : width();
  const BandGeometry g = bandGeometry(extent);
  // Bands are painted in rising order, so each band overwrites the pixel it shares with the band
  // before. Band 1 starts where band 0 does with the same thickness, so palette[0] is never
  // visible.
  for (int i = 0; i < 256; ++i) {
    const QRect band = across ? QRect(g.start[i], 0, g.thickness, cross) : QRect(0, g.start[i], cross, g.thickness);
    painter.fillRect(band, brushes_[i]);
  }
}

}  // namespace tesmo::install
