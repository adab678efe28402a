/*
 * Paints each tool picture with QPainter into a transparent 16-by-16 pixmap and wraps it in an
 * icon; drawPicture picks the strokes for each picture and shares the page and folder shapes among
 * them.
 */
#include "ide/workspace/tool_button_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tesmo::ide {

namespace {

constexpr int kSize = 16;

const QColor kInk(0x20, 0x20, 0x20);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kFolder(0xe8, 0xc0, 0x48);
const QColor kBlue(0x1c, 0x4f, 0xa0);
const QColor kGreen(0x2e, 0x7d, 0x32);
const QColor kRed(0xb7, 0x1c, 0x1c);

// A sheet of paper with a folded corner, 10 by 13 pixels from (x, y).
void drawPage(QPainter& p, int x, int y) {
  QPainterPath sheet;
  sheet.moveTo(x, y);
  // The top edge stops 3 pixels short, so the corner is cut by a diagonal down to (x+10, y+3).
  sheet.lineTo(x + 7, y);
  sheet.lineTo(x + 10, y + 3);
  sheet.lineTo(x + 10, y + 13);
  sheet.lineTo(x, y + 13);
  sheet.closeSubpath();
  p.setPen(kInk);
  p.setBrush(kPaper);
  p.drawPath(sheet);
  p.drawLine(x + 7, y, x + 7, y + 3);
  p.drawLine(x + 7, y + 3, x + 10, y + 3);
}

void drawFolder(QPainter& p) {
  p.setPen(kInk);
  p.setBrush(kFolder);
  p.drawRect(1, 4, 13, 9);
  // A rectangle of height 1 above the body forms the folder's tab.
  p.drawRect(1, 3, 5, 1);
}

void drawPicture(QPainter& p, ToolPicture picture) {
  switch (picture) {
    case ToolPicture::Open:
      drawFolder(p);
      // A lighter, slanted front flap laid over the folder shows it open.
      p.setBrush(kFolder.lighter(120));
      p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
      break;
    case ToolPicture::Save:
      p.setPen(kInk);
      p.setBrush(kBlue);
      p.drawRect(1, 1, 13, 13);
      p.setBrush(kPaper);
      // A white label at the top and a grey shutter at the bottom, both on the blue body.
      p.drawRect(4, 1, 7, 5);
      p.fillRect(4, 9, 7, 5, QColor(0xc0, 0xc0, 0xc0));
      break;
    case ToolPicture::LoadSource:
      drawPage(p, 4, 1);
      // A green arrow coming from the left points into the page.
      p.setPen(QPen(kGreen, 2));
      p.drawLine(1, 10, 7, 10);
      p.drawLine(5, 8, 7, 10);
      p.drawLine(5, 12, 7, 10);
      break;
    case ToolPicture::RemoveSource:
      drawPage(p, 2, 1);
      p.setPen(QPen(kRed, 2));
      p.drawLine(8, 8, 14, 14);
      p.drawLine(14, 8, 8, 14);
      break;
    case ToolPicture::NewSource:
      drawPage(p, 3, 1);
      p.setPen(kInk);
      // Text lines at y = 6, 8 and 10; the next step, 12, is past the bound.
      for (int y = 6; y <= 11; y += 2) p.drawLine(5, y, 10, y);
      break;
    case ToolPicture::Compile:
      p.setPen(kInk);
      p.setBrush(kGreen);
      p.drawPolygon(QPolygon({QPoint(4, 2), QPoint(13, 8), QPoint(4, 14)}));
      break;
    case ToolPicture::Search:
      p.setPen(QPen(kInk, 2));
      p.setBrush(kPaper);
      p.drawEllipse(2, 2, 8, 8);
      p.drawLine(9, 9, 14, 14);
      break;
    case ToolPicture::Replace:
      // A blue arrow pointing right above a green one pointing left.
      p.setPen(QPen(kBlue, 2));
      p.drawLine(2, 5, 12, 5);
      p.drawLine(10, 3, 12, 5);
      p.drawLine(10, 7, 12, 5);
      p.setPen(QPen(kGreen, 2));
      p.drawLine(4, 11, 14, 11);
      p.drawLine(4, 11, 6, 9);
      p.drawLine(4, 11, 6, 13);
      break;
  }
}

}  // namespace

QIcon toolButtonIcon(ToolPicture picture) {
  QPixmap pixmap(kSize, kSize);
  // Filled transparent first, since a new pixmap's contents are undefined and only the strokes
  // should show.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  drawPicture(p, picture);
  // The painter is ended before the pixmap is handed to the icon.
  p.end();
  return QIcon(pixmap);
}

}  // namespace tesmo::ide
