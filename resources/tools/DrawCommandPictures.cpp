// Draws the program's built-in command pictures: 128 numbered pictures as two
// strips, 16 and 24 pixels high (pictures/commands16.png, commands24.png),
// each number as the picture list (CommandPictureList.cpp) says.
// Build the target draw_command_pictures and run it with the output folder:
//   draw_command_pictures resources/pictures
// Pictures are drawn on a 16-unit grid: one outline colour, one fill colour
// per kind of picture, badges in the lower right corner.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cmath>
#include <cstdio>

#include "resources/CommandPictureList.h"

namespace {

using velm::PictureBadge;
using velm::PictureGlyph;

// Shared by the normal glyph pen and by details such as handles, clock-like strokes and the pencil
// tip, so changing it affects nearly the whole set.
const QColor kOutline(0x33, 0x3b, 0x47);
const QColor kBlue(0x3d, 0x8b, 0xd9), kGreen(0x4c, 0xaf, 0x6e), kAmber(0xe0, 0x9a, 0x2f), kViolet(0x8e, 0x6b, 0xd1),
    kRed(0xd9, 0x4a, 0x3d), kYellow(0xf2, 0xc2, 0x2e), kGrey(0x9a, 0xa3, 0xad);

// Gives the main colour of a glyph; anything not listed falls to blue. Some cases in DrawGlyph,
// such as Stop, Lock, Search and Record, set their own brushes, so changing their colour here has
// no visible effect.
QColor FillOf(PictureGlyph g) {
  switch (g) {
    case PictureGlyph::Go: case PictureGlyph::Check: case PictureGlyph::Refresh: case PictureGlyph::Spider:
    case PictureGlyph::TableColumn: case PictureGlyph::TableRow: return kGreen;
    case PictureGlyph::Star: case PictureGlyph::Folder: case PictureGlyph::Key: case PictureGlyph::Warning:
    case PictureGlyph::Clipboard: case PictureGlyph::Cookie: return kAmber;
    case PictureGlyph::SearchText: case PictureGlyph::PeelPage: case PictureGlyph::PeelPages:
    case PictureGlyph::Funnel: case PictureGlyph::Film: case PictureGlyph::Speaker: case PictureGlyph::Media:
    case PictureGlyph::Eraser:
      return kViolet;
    case PictureGlyph::Pencil: return kYellow;
    case PictureGlyph::Stop: case PictureGlyph::Cross: case PictureGlyph::Advert: return kRed;
    case PictureGlyph::Gear: case PictureGlyph::Printer: case PictureGlyph::Disk: return kGrey;
    default: return kBlue;
  }
}

// The starting pen and brush of one glyph. DrawGlyph returns to them after using special pens, and
// derives lighter or darker shades from the fill.
struct Pens {
  QPen line;
  QBrush fill;
};

// Draws a sheet with its top right corner cut off, using whatever pen and brush are set. For a
// width of 8 the cut is 2.56 units along both edges.
void DrawPageShape(QPainter& p, const QRectF& r) {
  const double fold = r.width() * 0.32;
  p.drawPolygon(QPolygonF({r.topLeft(), {r.right() - fold, r.top()}, {r.right(), r.top() + fold}, r.bottomRight(),
                           r.bottomLeft()}));
}

// Draws one glyph in 16-unit coordinates. Simple outlines fill `path` and break, to be painted by
// the shared call at the end; the others paint directly and return. Pen, brush and font are left
// changed, so the caller has to save and restore the painter around it.
void DrawGlyph(QPainter& p, PictureGlyph g, const Pens& s) {
  using enum PictureGlyph;
  p.setPen(s.line);
  p.setBrush(s.fill);
  QPainterPath path;
  switch (g) {
    case None: return;
    case ArrowLeft: path.addPolygon(QPolygonF({{2, 8}, {8, 2.5}, {8, 5.5}, {14, 5.5}, {14, 10.5}, {8, 10.5}, {8, 13.5}}));
      path.closeSubpath(); break;
    case ArrowRight: path.addPolygon(QPolygonF({{14, 8}, {8, 2.5}, {8, 5.5}, {2, 5.5}, {2, 10.5}, {8, 10.5}, {8, 13.5}}));
      path.closeSubpath(); break;
    case ArrowUp: path.addPolygon(QPolygonF({{8, 2}, {2.5, 8}, {5.5, 8}, {5.5, 14}, {10.5, 14}, {10.5, 8}, {13.5, 8}}));
      path.closeSubpath(); break;
    case ArrowDown: path.addPolygon(QPolygonF({{8, 14}, {2.5, 8}, {5.5, 8}, {5.5, 2}, {10.5, 2}, {10.5, 8}, {13.5, 8}}));
      path.closeSubpath(); break;
    case Go:
      p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF({{12, 8}, {8, 4}, {8, 6.5}, {4.5, 6.5}, {4.5, 9.5}, {8, 9.5}, {8, 12}}));
      return;
    case Refresh: {
      QPen thick = s.line;
      thick.setWidthF(2.2);
      thick.setColor(s.fill.color().darker(130));
      p.setPen(thick);
      p.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
      // arc runs from 60 to 340 degrees, and the 80 degree gap at the right leaves room for the
      // arrowhead at its 60 degree end.
      p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 280 * 16);
      p.setPen(s.line);
      p.setBrush(s.fill);
      p.drawPolygon(QPolygonF({{10, 1.5}, {14, 4.5}, {9.5, 6.5}}));
      return;
    }
    case Stop: {
      QPolygonF oct;
      for (int i = 0; i < 8; ++i) {
        // The half step of 22.5 degrees puts flat sides at the top, bottom, left and right;
        // without it the octagon would stand on a corner.
        const double a = (22.5 + 45 * i) * M_PI / 180;
        oct << QPointF(8 + 6.3 * std::cos(a), 8 + 6.3 * std::sin(a));
      }
      p.setBrush(QColor(0xd9, 0x4a, 0x3d));
      p.drawPolygon(oct);
      p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(5.8, 5.8), QPointF(10.2, 10.2));
      p.drawLine(QPointF(10.2, 5.8), QPointF(5.8, 10.2));
      return;
    }
    case Home: path.addPolygon(QPolygonF({{8, 2}, {14, 8}, {12, 8}, {12, 14}, {4, 14}, {4, 8}, {2, 8}}));
      path.closeSubpath(); break;
    case Star: {
      QPolygonF star;
      for (int i = 0; i < 10; ++i) {
        // Even points are the tips and odd ones the notches between them. Starting at -90 degrees
        // puts the first tip at the top, (8, 2), because y grows downwards.
        const double r = (i % 2) ? 2.8 : 6.5;
        const double a = (-90 + 36 * i) * M_PI / 180;
        star << QPointF(8 + r * std::cos(a), 8.5 + r * std::sin(a));
      }
      path.addPolygon(star);
      path.closeSubpath();
      break;
    }
    case Folder: path.addPolygon(QPolygonF({{1.5, 4}, {6, 4}, {7.5, 5.5}, {14.5, 5.5}, {14.5, 13.5}, {1.5, 13.5}}));
      path.closeSubpath(); break;
    case Page:
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF({{3.5, 1.5}, {10, 1.5}, {12.5, 4}, {12.5, 14.5}, {3.5, 14.5}}));
      // The sheet itself is white, so the fill colour appears only in the text lines.
      p.setPen(QPen(s.fill.color(), 1));
      for (double y : {6.5, 9.0, 11.5}) p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
      return;
    case Gear: {
      QPolygonF gear;
      for (int i = 0; i < 16; ++i) {
        // Sixteen points alternating between two radii give eight teeth.
        const double r = (i % 2) ? 4.8 : 6.6;
        const double a = (22.5 * i) * M_PI / 180;
        gear << QPointF(8 + r * std::cos(a), 8 + r * std::sin(a));
      }
      path.addPolygon(gear);
      path.closeSubpath();
      // A painter path fills by the odd-even rule unless told otherwise, so this inner circle
      // becomes a transparent hole rather than a filled disc.
      path.addEllipse(QPointF(8, 8), 2, 2);
      break;
    }
    case Search:
      p.setBrush(QColor(0xe8, 0xf2, 0xfc));
      p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
      p.setPen(QPen(kOutline, 2.4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(10, 10), QPointF(14, 14));
      return;
    case Printer:
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 1.5, 7, 5));
      // The body is painted over the lower edge of the paper above it, and the printed sheet then
      // over the body; the order makes the paper seem to pass through.
      p.setBrush(s.fill);
      p.drawRoundedRect(QRectF(1.5, 6, 13, 6), 1, 1);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 10, 7, 4.5));
      return;
    case Mail:
      p.setBrush(Qt::white);
      p.drawRect(QRectF(1.5, 3.5, 13, 9));
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(s.fill.color().darker(120), 1.2));
      p.drawPolyline(QPolygonF({{1.8, 4}, {8, 9}, {14.2, 4}}));
      return;
    case Lock:
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(kOutline, 1.6));
      // The upper half of this box ends at y 5.8, where the two short lines carry the shackle down
      // to 7.5. The body starts at 7 and is drawn last, so it hides their ends.
      p.drawArc(QRectF(4.5, 1.8, 7, 8), 0, 180 * 16);
      p.drawLine(QPointF(4.5, 5.8), QPointF(4.5, 7.5));
      p.drawLine(QPointF(11.5, 5.8), QPointF(11.5, 7.5));
      p.setPen(s.line);
      p.setBrush(QColor(0xe0, 0xb0, 0x30));
      p.drawRoundedRect(QRectF(3, 7, 10, 7.5), 1, 1);
      return;
    case Plus: path.addPolygon(QPolygonF({{6, 2}, {10, 2}, {10, 6}, {14, 6}, {14, 10}, {10, 10}, {10, 14}, {6, 14},
                                          {6, 10}, {2, 10}, {2, 6}, {6, 6}}));
      path.closeSubpath(); break;
    case Minus: path.addRect(QRectF(2, 6, 12, 4)); break;
    case Check: path.addPolygon(QPolygonF({{2, 8.5}, {5, 5.5}, {7, 7.5}, {12, 2.5}, {15, 5.5}, {7, 13.5}}));
      path.closeSubpath(); break;
    case Cross: path.addPolygon(QPolygonF({{2.5, 5}, {5, 2.5}, {8, 5.5}, {11, 2.5}, {13.5, 5}, {10.5, 8}, {13.5, 11},
                                           {11, 13.5}, {8, 10.5}, {5, 13.5}, {2.5, 11}, {5.5, 8}}));
      path.closeSubpath(); break;
    case Globe:
      p.drawEllipse(QPointF(8, 8), 6.3, 6.3);
      p.setBrush(Qt::NoBrush);
      // Partly transparent white lets the globe's colour show through the grid lines.
      p.setPen(QPen(QColor(255, 255, 255, 200), 0.9));
      p.drawEllipse(QPointF(8, 8), 2.8, 6.2);
      p.drawLine(QPointF(1.9, 8), QPointF(14.1, 8));
      p.drawLine(QPointF(3, 4.8), QPointF(13, 4.8));
      p.drawLine(QPointF(3, 11.2), QPointF(13, 11.2));
      return;
    case Clock:
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(8, 8), 6.3, 6.3);
      p.setPen(QPen(s.fill.color().darker(140), 1.4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(8, 8), QPointF(8, 4));
      p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
      return;
    case User:
      p.drawEllipse(QPointF(8, 5), 3, 3);
      // Only the top half of the ellipse is used, so the shoulders end in a flat line at y 14,
      // within the picture.
      p.drawChord(QRectF(2.5, 9, 11, 10), 0, 180 * 16);
      return;
    case Trash:
      p.drawRect(QRectF(2.5, 3, 11, 2));
      p.drawPolygon(QPolygonF({{3.5, 5}, {12.5, 5}, {11.5, 14.5}, {4.5, 14.5}}));
      p.setPen(QPen(QColor(255, 255, 255, 190), 0.9));
      for (double x : {6.3, 8.0, 9.7}) p.drawLine(QPointF(x, 6.8), QPointF(x, 12.8));
      return;
    case Disk:
      p.drawRoundedRect(QRectF(2, 2, 12, 12), 1.2, 1.2);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 2, 7, 4.5));
      p.drawRect(QRectF(4, 9, 8, 5));
      return;
    case Window:
    case Tabs:
    case Windows: {
      // The rear window goes first so that the front one, drawn below, overlaps it.
      if (g == Windows) {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 10, 8));
      }
      const QRectF r = g == Windows ? QRectF(1.5, 5.5, 10, 8.5) : QRectF(1.5, 3.5, 13, 10.5);
      if (g == Tabs) {
        p.setBrush(s.fill.color().lighter(130));
        // The tab ends at y 3.5, exactly where the window frame begins, so the two join.
        p.drawRect(QRectF(7.5, 1.5, 5, 2));
      }
      p.setBrush(Qt::white);
      p.drawRect(r);
      p.setBrush(s.fill);
      p.drawRect(QRectF(r.left(), r.top(), r.width(), 2.5));
      return;
    }
    case Picture:
      p.setBrush(Qt::white);
      p.drawRect(QRectF(1.5, 2.5, 13, 11));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xf2, 0xc2, 0x2e));
      p.drawEllipse(QPointF(5, 6), 1.6, 1.6);
      p.setBrush(s.fill);
      p.drawPolygon(QPolygonF({{2, 13}, {6.5, 8}, {9, 10.5}, {11, 8.5}, {14, 13}}));
      return;
    case Spider: {
      p.setPen(QPen(kOutline, 1.1, Qt::SolidLine, Qt::RoundCap));
      for (int side : {-1, 1}) {
        for (double y : {5.5, 8.0, 10.5}) {
          // Each leg runs from the body over a knee to a foot, and side mirrors it. For side 1 and
          // y 5.5 the points are (8, 8.5), (12.5, 3.5) and (14.5, 7.5). The body is drawn
          // afterwards and covers the inner ends.
          p.drawPolyline(QPolygonF({{8.0, 8.5}, {8 + side * 4.5, y - 2}, {8 + side * 6.5, y + 2}}));
        }
      }
      p.setPen(s.line);
      p.drawEllipse(QPointF(8, 9), 3, 3.6);
      p.drawEllipse(QPointF(8, 4.6), 1.8, 1.8);
      return;
    }
    case Info:
    case Question:
      p.drawEllipse(QPointF(8, 8), 6.3, 6.3);
      p.setPen(QPen(Qt::white));
      {
        QFont f = p.font();
        // The size is in grid units and is scaled with the painter: 11 gives 11 pixels in the
        // small strip and 16.5 in the large one.
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(1.7, 1.7, 12.6, 12.6), Qt::AlignCenter, g == Info ? QStringLiteral("i") : QStringLiteral("?"));
      }
      return;
    case Link:
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(s.fill.color().darker(130), 2));
      p.drawRoundedRect(QRectF(1.5, 5, 8, 5), 2.5, 2.5);
      p.drawRoundedRect(QRectF(6.5, 6, 8, 5), 2.5, 2.5);
      return;
    case List:
      for (double y : {3.0, 7.0, 11.0}) {
        p.drawRect(QRectF(2, y, 2.5, 2.5));
        // The half-unit offset centres the 1.5 high bar on its 2.5 high bullet: for y 3 the bullet
        // spans 3 to 5.5 and the bar 3.5 to 5.
        p.drawRect(QRectF(6, y + 0.5, 8, 1.5));
      }
      return;
    case Advert:
      p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1.5, 1.5);
      p.setPen(QPen(Qt::white));
      {
        QFont f = p.font();
        f.setPixelSize(7);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(1.5, 3.5, 13, 9), Qt::AlignCenter, QStringLiteral("AD"));
      }
      return;
      case SearchText:
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(6.5, 6.5), 5, 5);
      p.setPen(QPen(s.fill.color(), 1.1));
      for (double y : {4.8, 6.6, 8.4}) p.drawLine(QPointF(4, y), QPointF(9, y));
      p.setPen(QPen(kOutline, 2.4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(10.3, 10.3), QPointF(14, 14));
      return;
    case Key:
      p.drawEllipse(QPointF(5, 8), 3.5, 3.5);
      p.drawPolygon(QPolygonF({{8, 7}, {14.5, 7}, {14.5, 11}, {12.8, 11}, {12.8, 9}, {11.3, 9}, {11.3, 10.5},
                               {9.8, 10.5}, {9.8, 9}, {8, 9}}));
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(4.2, 8), 1.1, 1.1);
      return;
    case Warning:
      p.drawPolygon(QPolygonF({{8, 1.5}, {15, 14}, {1, 14}}));
      p.setPen(QPen(kOutline, 1.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(8, 5.8), QPointF(8, 9.6));
      // The round cap of the 1.6 wide pen turns this single point into the dot of the exclamation
      // mark.
      p.drawPoint(QPointF(8, 12));
      return;
    case Panel:
      p.setBrush(Qt::white);
      p.drawRect(QRectF(1.5, 2.5, 13, 11));
      p.setBrush(s.fill);
      p.drawRect(QRectF(1.5, 2.5, 13, 2.5));
      p.drawRect(QRectF(1.5, 5, 4.5, 8.5));
      return;
    case Phone:
      path.moveTo(3, 2.5);
      path.lineTo(6, 2.5);
      path.lineTo(7, 5.5);
      path.lineTo(5.3, 6.8);
      path.quadTo(6.6, 9.6, 9.2, 10.7);
      path.lineTo(10.5, 9);
      path.lineTo(13.5, 10);
      path.lineTo(13.5, 13);
      // A single curve from the lower right end back to the start forms the outer back of the
      // receiver.
      path.quadTo(3, 13.5, 3, 2.5);
      path.closeSubpath();
      break;
    case Scissors:
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(kOutline, 1.4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(4, 1.5), QPointF(10.5, 10.5));
      p.drawLine(QPointF(12, 1.5), QPointF(5.5, 10.5));
      p.setPen(s.line);
      p.setBrush(s.fill);
      // The handles come after the blades to cover their lower ends; the small white circles then
      // make them look like rings.
      p.drawEllipse(QPointF(4.2, 12), 2.5, 2.5);
      p.drawEllipse(QPointF(11.8, 12), 2.5, 2.5);
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(4.2, 12), 1, 1);
      p.drawEllipse(QPointF(11.8, 12), 1, 1);
      return;
    case Copy:
      p.setBrush(Qt::white);
      DrawPageShape(p, QRectF(1.5, 1.5, 8, 10));
      // The front sheet is tinted and drawn second, so it stands out from the white one it
      // overlaps.
      p.setBrush(s.fill.color().lighter(160));
      DrawPageShape(p, QRectF(6.5, 4.5, 8, 10));
      p.setPen(QPen(s.fill.color(), 1));
      for (double y : {8.5, 10.5, 12.5}) p.drawLine(QPointF(8, y), QPointF(13, y));
      return;
    case Clipboard:
      p.drawRoundedRect(QRectF(2.5, 2.5, 11, 12), 1.2, 1.2);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 5, 7, 8));
      p.setBrush(kGrey);
      p.drawRoundedRect(QRectF(5.5, 1.2, 5, 2.8), 0.8, 0.8);
      p.setPen(QPen(kBlue, 1));
      for (double y : {7.5, 9.5, 11.5}) p.drawLine(QPointF(6, y), QPointF(10, y));
      return;
    case TableColumn:
    case TableRow: {
      p.setBrush(Qt::white);
      p.drawRect(QRectF(1.5, 2.5, 13, 11));
      // The highlighted band has no outline of its own. It fills 6.2 to 9.8, just inside the grid
      // lines at 6 and 10, which are drawn over it afterwards.
      p.setPen(Qt::NoPen);
      p.setBrush(s.fill);
      if (g == TableColumn) p.drawRect(QRectF(6.2, 3, 3.6, 10));
      else p.drawRect(QRectF(2, 6.2, 12, 3.6));
      p.setPen(QPen(kOutline, 0.8));
      for (double x : {6, 10}) p.drawLine(QPointF(x, 2.5), QPointF(x, 13.5));
      for (double y : {6, 10}) p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
      return;
    }
    case PeelPage:
    case PeelPages:
      if (g == PeelPages) {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5, 1.5, 9.5, 11));
      }
      p.setBrush(Qt::white);
      // The lower right corner is left out of the sheet; the coloured triangle below shares that
      // slanted edge and reads as the corner turned up.
      p.drawPolygon(QPolygonF({{1.5, 4}, {11, 4}, {11, 10}, {7.5, 14.5}, {1.5, 14.5}}));
      p.setBrush(s.fill);
      p.drawPolygon(QPolygonF({{11, 10}, {7.5, 14.5}, {7, 10.5}}));
      return;
    case Funnel:
      path.addPolygon(QPolygonF({{1.5, 2.5}, {14.5, 2.5}, {9.5, 8.5}, {9.5, 14}, {6.5, 12.5}, {6.5, 8.5}}));
      path.closeSubpath();
      break;
    case Cookie:
      p.drawEllipse(QPointF(8, 8), 6.3, 6.3);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x6b, 0x41, 0x1f));
      for (QPointF c : {QPointF(5.5, 5.5), QPointF(10, 6.5), QPointF(7, 10.5), QPointF(10.5, 10.8)})
        p.drawEllipse(c, 1, 1);
      return;
    case Tray:
      p.setBrush(Qt::white);
      p.drawRect(QRectF(1.5, 10.5, 13, 4));
      p.setBrush(s.fill);
      p.drawPolygon(QPolygonF({{8, 9.5}, {4, 5.5}, {6.5, 5.5}, {6.5, 1.5}, {9.5, 1.5}, {9.5, 5.5}, {12, 5.5}}));
      return;
    case Film:
    case Media:
      // The film is only 10 units wide, which leaves the right side free for the note that Media
      // adds.
      p.drawRect(QRectF(1.5, 3, 10, 10));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      for (double y : {4.2, 7.2, 10.2}) {
        p.drawRect(QRectF(2.5, y, 1.5, 1.6));
        p.drawRect(QRectF(9, y, 1.5, 1.6));
      }
      // The note is the only difference between the two glyphs: a stem at x 14 with an oval head
      // at its lower left.
      if (g == Media) {
        p.setPen(QPen(kOutline, 1.2));
        p.drawLine(QPointF(14, 7), QPointF(14, 13));
        p.setBrush(kOutline);
        p.drawEllipse(QPointF(12.6, 13), 1.5, 1.2);
      }
      return;
    case Record:
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(8, 8), 6.3, 6.3);
      p.setBrush(kRed);
      p.drawEllipse(QPointF(8, 8), 3.6, 3.6);
      return;
    case Pencil:
      path.addPolygon(QPolygonF({{2, 14}, {2.8, 10.6}, {11, 2.4}, {13.6, 5}, {5.4, 13.2}}));
      path.closeSubpath();
      // Painted here instead of at the shared call, because the dark tip must lie on top of the
      // body.
      p.drawPath(path);
      p.setBrush(kOutline);
      p.drawPolygon(QPolygonF({{2, 14}, {2.5, 12}, {4, 13.5}}));
      return;
    case Eraser:
      p.drawPolygon(QPolygonF({{1.5, 10}, {8, 3.5}, {14.5, 10}, {10.5, 14}, {5.5, 14}}));
      p.setBrush(Qt::white);
      // The white part's upper corners lie on the body's slanted edges, for example 4.7 + 6.8 =
      // 1.5 + 10, so its border follows the outline. Move both polygons together.
      p.drawPolygon(QPolygonF({{1.5, 10}, {4.7, 6.8}, {11.2, 13.3}, {10.5, 14}, {5.5, 14}}));
      return;
    case Speaker:
      p.drawPolygon(QPolygonF({{2, 6}, {5, 6}, {9, 2.5}, {9, 13.5}, {5, 10}, {2, 10}}));
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(kOutline, 1.1, Qt::SolidLine, Qt::RoundCap));
      // Starting at -60 degrees and spanning 120 centres both sound waves on three o'clock, facing
      // away from the speaker.
      p.drawArc(QRectF(8, 5, 4, 6), -60 * 16, 120 * 16);
      p.drawArc(QRectF(8, 3, 7, 10), -60 * 16, 120 * 16);
      return;
  }
  // Cases that arrive here have not touched the pen or brush, so the outline takes the colours set
  // at the start. A glyph without a case would paint an empty path and leave no mark.
  p.drawPath(path);
}

// Paints the badge over the finished glyph, so it must be called second. The disc spans 8.4 to
// 15.6 on both axes and stays inside the 16-unit cell, and its thin white rim separates it from
// the glyph beneath.
void DrawBadge(QPainter& p, PictureBadge b) {
  using enum PictureBadge;
  if (b == None) return;
  // Off and Block keep this red and differ only in their sign, a cross or a bar.
  QColor colour = kRed;
  if (b == Ask) colour = QColor(0x2f, 0x80, 0xd0);
  if (b == Add || b == Go || b == Check) colour = QColor(0x2e, 0x9a, 0x4f);
  if (b == Like) colour = kViolet;
  p.setPen(QPen(Qt::white, 0.8));
  p.setBrush(colour);
  p.drawEllipse(QPointF(12, 12), 3.6, 3.6);
  p.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap));
  switch (b) {
    case Off:
      p.drawLine(QPointF(10.5, 10.5), QPointF(13.5, 13.5));
      p.drawLine(QPointF(13.5, 10.5), QPointF(10.5, 13.5));
      break;
    case Block: p.drawLine(QPointF(10, 12), QPointF(14, 12)); break;
    case Add:
      p.drawLine(QPointF(10, 12), QPointF(14, 12));
      p.drawLine(QPointF(12, 10), QPointF(12, 14));
      break;
    case Go: p.drawPolyline(QPolygonF({{11, 10}, {13, 12}, {11, 14}})); break;
    case Check: p.drawPolyline(QPolygonF({{10.2, 12}, {11.6, 13.4}, {13.8, 10.6}})); break;
    case Like:
      p.drawLine(QPointF(10.2, 11), QPointF(13.8, 11));
      p.drawLine(QPointF(10.2, 13), QPointF(13.8, 13));
      break;
    case Ask: {
      QFont f = p.font();
      f.setPixelSize(6);
      f.setBold(true);
      p.setFont(f);
      // The text box is the square around the disc, so centring in it centres the mark on the
      // badge.
      p.drawText(QRectF(8.4, 8.4, 7.2, 7.2), Qt::AlignCenter, QStringLiteral("?"));
      break;
    }
    case None: break;
  }
}

// Paints all pictures side by side, number n starting at pixel n * size. The image is 2048 by 16
// pixels for size 16 and 3072 by 24 for size 24. Numbers without a picture keep their cell, empty,
// so the later ones do not shift.
QImage Strip(int size) {
  QImage strip(size * velm::kCommandPictureCount, size, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so it must be cleared before painting; empty cells would
  // otherwise show leftovers.
  strip.fill(Qt::transparent);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  for (int n = 0; n < velm::kCommandPictureCount; ++n) {
    const velm::CommandPicture picture = velm::CommandPictureAt(n);
    // Each picture starts from the same painter state; without the pair of save and restore, the
    // offsets and scales would add up from cell to cell.
    p.save();
    // The shift comes before the scaling so that it counts in pixels. Picture 3 at size 24 starts
    // at 72; in the opposite order the shift would be enlarged by 1.5 to 108.
    p.translate(n * size, 0);
    p.scale(size / 16.0, size / 16.0);
    DrawGlyph(p, picture.glyph,
              Pens{QPen(kOutline, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin), QBrush(FillOf(picture.glyph))});
    DrawBadge(p, picture.badge);
    p.restore();
  }
  return strip;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt needs the application object before fonts can be used, and several glyphs and the Ask badge
  // draw text. It also takes Qt's own options out of argc, so the count is checked only
  // afterwards.
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: draw_command_pictures <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // The second strip is drawn only if the first was saved. Saving does not create the folder, so a
  // missing one ends in exit code 1, while a missing argument gives 2.
  const bool ok = Strip(16).save(folder + "/commands16.png") && Strip(24).save(folder + "/commands24.png");
  return ok ? 0 : 1;
}
