// The gradient's palette and band arithmetic, and the control painting them.
#include "install/ui/gradient.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <map>

#include "platform/registry.h"
#include "platform/scoped_xdg_home.h"

namespace tesmo::install {
namespace {

// Channel extractors that follow the TColor layout: red in bits 0 to 7, blue in bits 16 to 23.
int red(TColor c) { return int(c & 0xFF); }
int blue(TColor c) { return int(c >> 16 & 0xFF); }

// The map is captured by value, so the reader outlives its argument. A missing name returns empty
// text, as SchemeReader's contract requires.
SchemeReader scheme(std::map<std::string, std::string> values) {
  return [values](const std::string& name) {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  };
}

// Black to blue: the step is round(-2550000 / 255) = -10000 exactly, so entry i is blue i with no
// rounding drift.
TEST(GradientPalette, DefaultBlackToBlueCountsUpOneStepPerEntry) {
  const auto p = BuildPalette(clBlack, clBlue, false, {});
  EXPECT_EQ(p[0], clBlack);
  for (int i = 1; i <= 254; ++i) ASSERT_EQ(p[i], rgbColor(0, 0, i)) << i;
  EXPECT_EQ(p[255], clBlue);
}

// With swap, blue comes first and the step is +10000, so entry 1 is blue 254.
TEST(GradientPalette, SwapTradesTheEnds) {
  const auto p = BuildPalette(clBlack, clBlue, true, {});
  EXPECT_EQ(p[0], clBlue);
  EXPECT_EQ(p[1], rgbColor(0, 0, 254));
  EXPECT_EQ(p[254], rgbColor(0, 0, 1));
  EXPECT_EQ(p[255], clBlack);
}

// Entries follow acc -= round((F-L)*10000/255) with truncating division, so
// a small difference stays at F almost to the end; the last entry is exact.
TEST(GradientPalette, ChannelArithmeticTable) {
  struct Case {
    TColor start, end;
    int index;
    TColor expected;
  } cases[] = {
      {rgbColor(10, 20, 30), rgbColor(10, 20, 30), 0, rgbColor(10, 20, 30)},
      {rgbColor(10, 20, 30), rgbColor(10, 20, 30), 128, rgbColor(10, 20, 30)},
      {rgbColor(10, 20, 30), rgbColor(10, 20, 30), 255, rgbColor(10, 20, 30)},
      // 0 -> 1: step round(-39.2) = -39; 254 * 39 = 9906 < 10000.
      {rgbColor(0, 0, 0), rgbColor(1, 0, 0), 254, rgbColor(0, 0, 0)},
      {rgbColor(0, 0, 0), rgbColor(1, 0, 0), 255, rgbColor(1, 0, 0)},
      // 255 -> 0: step 10000 exactly.
      {rgbColor(255, 255, 255), rgbColor(0, 0, 0), 1, rgbColor(254, 254, 254)},
      {rgbColor(255, 255, 255), rgbColor(0, 0, 0), 200, rgbColor(55, 55, 55)},
      // 100 -> 200: step round(-3921.57) = -3922; entry 128: 100 + 128*3922/10000 = 150.2.
      {rgbColor(100, 0, 0), rgbColor(200, 0, 0), 128, rgbColor(150, 0, 0)},
      // 200 -> 100: step 3922; 2000000 - 128*3922 = 1497984 -> 149.
      {rgbColor(200, 0, 0), rgbColor(100, 0, 0), 128, rgbColor(149, 0, 0)},
      // 1 -> 0: step 39, 10000 - 39 = 9961 -> 0 already at entry 1.
      {rgbColor(1, 0, 0), rgbColor(0, 0, 0), 1, rgbColor(0, 0, 0)},
  };
  // Each case builds an unswapped palette and checks one entry against the hand-computed value in
  // the table above.
  for (const Case& c : cases) {
    const auto p = BuildPalette(c.start, c.end, false, {});
    EXPECT_EQ(p[c.index], c.expected) << std::hex << c.start << "->" << c.end << " [" << std::dec << c.index << "]";
  }
}

TEST(GradientPalette, EveryEntryStaysWithinItsEnds) {
  const TColor colors[] = {rgbColor(0, 0, 0), rgbColor(255, 255, 255), rgbColor(1, 254, 128), rgbColor(77, 3, 200)};
  for (TColor a : colors)
    for (TColor b : colors) {
      const auto p = BuildPalette(a, b, false, {});
      for (int i = 0; i < 256; ++i) {
        ASSERT_GE(red(p[i]), std::min(red(a), red(b)));
        ASSERT_LE(red(p[i]), std::max(red(a), red(b)));
        ASSERT_GE(blue(p[i]), std::min(blue(a), blue(b)));
        ASSERT_LE(blue(p[i]), std::max(blue(a), blue(b)));
        // rgbColor masks each channel to 8 bits, so no entry can carry the system flag.
        ASSERT_EQ(p[i] >> 24, 0u);
      }
    }
}

TEST(GradientColors, ParseColorTripleTable) {
  struct Case {
    const char* text;
    bool ok;
    int r, g, b;
  } cases[] = {
      {"255 255 0", true, 255, 255, 0},
      {"0 128 255", true, 0, 128, 255},
      {"7", true, 7, 0, 0},
      {"1  3", true, 1, 0, 3},  // two blanks: the number between them is 0
      {"", true, 0, 0, 0},
      {"1 2 3 4", true, 1, 2, 3},
      {"999 1000 65536", true, 255, 255, 255},
      {"99999999999999999999 0 0", true, 255, 0, 0},
      {"12 a 3", false, 0, 0, 0},
      {"-1 0 0", false, 0, 0, 0},
      {"1\t2\t3", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The outputs start at -1, so the test sees that ParseColorTriple writes 0 even when it fails.
    int r = -1, g = -1, b = -1;
    EXPECT_EQ(ParseColorTriple(c.text, r, g, b), c.ok) << c.text;
    EXPECT_EQ(r, c.r) << c.text;
    EXPECT_EQ(g, c.g) << c.text;
    EXPECT_EQ(b, c.b) << c.text;
  }
}

TEST(GradientColors, ColorComponentsResolvesSystemColoursThroughTheScheme) {
  // One usable value, one value that is not a triple, and one empty value. Each system colour
  // checked below falls back to its index bits unless its text parses.
  const SchemeReader read = scheme({{"ButtonFace", "255 255 0"}, {"Highlight", "garbage"}, {"Menu", ""}});
  struct Case {
    TColor color;
    int r, g, b;
  } cases[] = {
      {kSystemColorFlag + 15, 255, 255, 0},  // ButtonFace from the scheme
      {kSystemColorFlag + 13, 13, 0, 0},     // unusable scheme text: the value's bits
      {kSystemColorFlag + 4, 4, 0, 0},       // empty scheme text
      {kSystemColorFlag + 1, 1, 0, 0},       // missing value
      {kSystemColorFlag + 0, 0, 0, 0},       // index 0 is no scheme colour
      {kSystemColorFlag + 25, 25, 0, 0},     // past the table
      {rgbColor(1, 2, 3), 1, 2, 3},
  };
  for (const Case& c : cases) {
    int r, g, b;
    ColorComponents(c.color, r, g, b, read);
    EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(c.r, c.g, c.b)) << std::hex << c.color;
  }
  EXPECT_STREQ(systemColorName(kSystemColorFlag + 24), "InfoWindow");
  EXPECT_STREQ(systemColorName(kSystemColorFlag + 20), "ButtonHilight");
  // 0x15 lacks the flag, so it gets no name, even though index 21 with the flag set names a
  // colour.
  EXPECT_EQ(systemColorName(0x15), nullptr);
}

TEST(GradientColors, PaletteOfASystemColourUsesItsSchemeValue) {
  const auto p = BuildPalette(kSystemColorFlag + 15, clBlack, false, scheme({{"ButtonFace", "255 255 0"}}));
  // Entry 0 is exactly the colour resolved from the scheme, not the raw value kSystemColorFlag +
  // 15.
  EXPECT_EQ(p[0], rgbColor(255, 255, 0));
  EXPECT_EQ(p[255], clBlack);
}

// The scheme comes from the registry store's "Control Panel\\Colors" when
// the value is there, and from the desktop's palette otherwise.
TEST(GradientColors, SchemeValuesFromTheStoreThenTheDesktop) {
  // The test relies on this store and ReadSchemeColor's RegistryStore::defaultPath() store
  // resolving to the same place under the scoped home.
  ScopedXdgHome home;
  RegistryStore store;
  ASSERT_TRUE(store.createKey(RootKey::HKEY_CURRENT_USER, "Control Panel\\Colors"));
  store.writeString(RootKey::HKEY_CURRENT_USER, "Control Panel\\Colors", "ButtonFace", "1 2 3");
  EXPECT_EQ(ReadSchemeColor("ButtonFace"), "1 2 3");
  // The expected text is built from the live palette, so the check holds under any desktop theme.
  const QColor h = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
  EXPECT_EQ(ReadSchemeColor("Highlight"),
            std::to_string(h.red()) + " " + std::to_string(h.green()) + " " + std::to_string(h.blue()));
  // The name is neither in the store nor in the role table, so both sources come up empty.
  EXPECT_EQ(ReadSchemeColor("NoSuchColour"), "");
}

TEST(GradientBands, GeometryTable) {
  struct Case {
    // For extent 632, s is about 2.478, the thickness is 3 and start[255] = int(629.5) = 629. For
    // extent 0, s is 0 and every band starts at 0 with thickness 1.
    int extent, thickness, start1, start2, start255;
  } cases[] = {
      {455, 2, 0, 1, 453},  // s ~ 1.784: band 255 starts at int(254 * s)
      {632, 3, 0, 2, 629},  // s ~ 2.478
      {0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const BandGeometry g = bandGeometry(c.extent);
    EXPECT_EQ(g.thickness, c.thickness) << c.extent;
    EXPECT_EQ(g.start[0], 0);
    EXPECT_EQ(g.start[1], c.start1) << c.extent;
    EXPECT_EQ(g.start[2], c.start2) << c.extent;
    EXPECT_EQ(g.start[255], c.start255) << c.extent;
  }
}

// No gaps from band 1 on, overlaps of at most one pixel, and the last band
// reaches the far edge.
TEST(GradientBands, BandsCoverTheExtentWithoutGaps) {
  // Extents below 255 give s < 1 and a thickness of 1.
  for (int extent : {1, 2, 100, 254, 255, 256, 455, 632, 1000, 4096}) {
    const BandGeometry g = bandGeometry(extent);
    // The loop starts at band 2 because bands 0 and 1 share the same start.
    for (int i = 2; i < 256; ++i) {
      const int prevEnd = g.start[i - 1] + g.thickness;
      ASSERT_LE(g.start[i], prevEnd) << extent << " band " << i;
      ASSERT_GE(g.start[i], prevEnd - 1) << extent << " band " << i;
    }
    // The last band reaches the far edge and overshoots it by at most one pixel.
    EXPECT_GE(g.start[255] + g.thickness, extent) << extent;
    EXPECT_LE(g.start[255] + g.thickness, extent + 1) << extent;
  }
}

// grab() renders the widget offscreen through paintEvent, so this works before the parent is
// shown.
QColor pixel(TGradient& w, int x, int y) { return w.grab().toImage().pixelColor(x, y); }

TEST(GradientControl, FillsItsParentAndPaintsTheBands) {
  QWidget parent;
  parent.resize(632, 455);
  // Passing an empty-map reader keeps the control away from the registry store.
  TGradient g(&parent, scheme({}));
  EXPECT_EQ(g.geometry(), QRect(0, 0, 632, 455));
  // Rows 0 and 1 hold band 0 and then band 1, and band 1 is painted last. Band 255 covers rows 453
  // and 454.
  EXPECT_EQ(pixel(g, 10, 0), QColor(0, 0, 1));    // band 1 covers band 0
  EXPECT_EQ(pixel(g, 10, 454), QColor(0, 0, 255));
  // Band 2 covers rows 1 and 2, and band 3 starts at row 3.
  EXPECT_EQ(pixel(g, 10, 2), QColor(0, 0, 2));  // band 2 at int(1 * 1.784) = 1, 2 px high
  EXPECT_EQ(pixel(g, 10, 3), QColor(0, 0, 3));  // band 3 at int(2 * 1.784) = 3

  g.setSwap(true);
  EXPECT_EQ(pixel(g, 10, 0), QColor(0, 0, 254));
  EXPECT_EQ(pixel(g, 10, 454), QColor(0, 0, 0));

  g.setSwap(false);
  g.setDirection(gdLeftRight);
  // Across 632 pixels, band 255 covers columns 629 to 631. Band 254 starts at int(253 * 2.478) =
  // 627, so column 628 keeps blue 254 and column 629 is overwritten.
  EXPECT_EQ(pixel(g, 631, 200), QColor(0, 0, 255));
  EXPECT_EQ(pixel(g, 629, 200), QColor(0, 0, 255));
  EXPECT_EQ(pixel(g, 628, 200), QColor(0, 0, 254));

  parent.show();
  parent.resize(300, 100);
  // Once the parent is shown, its Resize event goes through the control's event filter, which
  // takes on the new rect.
  EXPECT_EQ(g.geometry(), QRect(0, 0, 300, 100));
}

// A property change repaints at once: a visible control has the new colours
// before any event is processed.
TEST(GradientControl, PropertyChangeRepaintsAtOnce) {
  QWidget parent;
  parent.resize(200, 255);
  TGradient g(&parent, scheme({}));
  parent.show();
  // Waiting for the window to be exposed gives repaint a surface to paint on, so it delivers a
  // Paint event.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  int paints = 0;
  // Counts Paint events without consuming them, since the filter returns false.
  struct Counter : QObject {
    int* n;
    explicit Counter(int* c) : n(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*n;
      return false;
    }
  } counter(&paints);
  g.installEventFilter(&counter);
  g.setColorStart(rgbColor(255, 0, 0));
  // Exactly one paint, delivered inside the setter, with no event loop run in between.
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(g.Palette()[0], rgbColor(255, 0, 0));
  g.setColorEnd(rgbColor(0, 255, 0));
  EXPECT_EQ(paints, 2);
  EXPECT_EQ(g.Palette()[255], rgbColor(0, 255, 0));
}

}  // namespace
}  // namespace tesmo::install
