/*
 * Paints the program's icons in code: iconImage draws one square image from a table row of fill
 * colour, label and shape, and icon packs the 16, 32 and 48 pixel images into one QIcon.
 */
#include "artwork/icons.h"

#include <QPainter>

namespace tesmo {

QImage iconImage(IconId id, int size) {
  struct Look {
    QColor fill;
    const char* text;
    bool page;
  };
  static const Look looks[] = {
      {QColor(0x1c, 0x4f, 0xa0), "T", false},
      {QColor(0x2e, 0x7d, 0x32), "PRG", true},
      {QColor(0x8d, 0x6e, 0x00), "TBJ", true},
      {QColor(0xb7, 0x1c, 0x1c), "TPJ", true},
  };
  // The enum value indexes the table directly, so rows must keep the enum's order.
  const Look& look = looks[int(id)];
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Shapes use a 48-unit grid: at size 16, s is 1/3, so a page body is about 10.7 by 14 pixels.
  const qreal s = size / 48.0;
  QRectF body = look.page ? QRectF(8 * s, 3 * s, 32 * s, 42 * s) : QRectF(3 * s, 3 * s, 42 * s, 42 * s);
  p.setPen(QPen(QColor(0x20, 0x20, 0x20), 2 * s));
  p.setBrush(look.fill);
  p.drawRoundedRect(body, 3 * s, 3 * s);
  QFont f("Sans Serif");
  f.setBold(true);
  f.setPixelSize(int((look.page ? 11 : 26) * s));
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(body, Qt::AlignCenter, look.text);
  return img;
}

QIcon icon(IconId id) {
  QIcon i;
  for (int size : {16, 32, 48}) i.addPixmap(QPixmap::fromImage(iconImage(id, size)));
  return i;
}

}  // namespace tesmo
