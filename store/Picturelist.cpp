/*
 * Keeps square pictures as ARGB images and cuts them out of wider strips. LoadStrip reads a file
 * and hands it to AddStrip, which passes each cell to Add; Add and Replace both store what
 * Prepared returns, so the key colour is already gone when Icon reads a picture.
 */
#include "store/Picturelist.h"

#include <QPainter>
#include <QPixmap>

namespace velm {

QImage PictureList::Prepared(const QImage& picture, QColor transparent) const {
  QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  if (transparent.isValid()) {
    // The key is made opaque, and only fully opaque pixels are compared with it, so a
    // half-transparent pixel of the same colour keeps its value.
    const QRgb key = transparent.rgb() | 0xff000000u;
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        if ((line[x] | 0xff000000u) == key && qAlpha(line[x]) == 255) line[x] = 0;
      }
    }
  }
  return image;
}

void PictureList::Add(const QImage& picture, QColor transparent) { pictures_.append(Prepared(picture, transparent)); }

void PictureList::Replace(int index, const QImage& picture, QColor transparent) {
  if (index >= 0 && index < Count()) pictures_[index] = Prepared(picture, transparent);
}

bool PictureList::AddStrip(const QImage& strip, QColor transparent) {
  if (strip.isNull()) return false;
  // Only whole cells are taken: with size 16, a strip 40 pixels wide gives cells at 0 and 16, and
  // the last 8 columns are dropped.
  for (int x = 0; x + size_ <= strip.width(); x += size_) {
    QImage cell(size_, size_, QImage::Format_ARGB32);
    cell.fill(Qt::transparent);
    QPainter p(&cell);
    // Source mode copies the strip's alpha as it is instead of blending it; rows below a strip
    // that is too low stay transparent.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, strip, x, 0, size_, std::min(size_, strip.height()));
    p.end();
    Add(cell, transparent);
  }
  return true;
}

bool PictureList::LoadStrip(const QString& file, QColor transparent) { return AddStrip(QImage(file), transparent); }

QIcon PictureList::Icon(int index) const {
  if (index < 0 || index >= Count()) return QIcon();
  return QIcon(QPixmap::fromImage(pictures_.at(index)));
}

CommandPictureLists& CommandPictures() {
  // Built once and not deleted, so references to the lists stay valid until the program ends.
  static CommandPictureLists* lists = [] {
    auto* l = new CommandPictureLists;
    // The built-in strips are compiled into the program (resources/pictures).
    l->ilNavigate16.LoadStrip(QStringLiteral(":/velmorant/pictures/commands16.png"), QColor());
    l->ilNavigate24.LoadStrip(QStringLiteral(":/velmorant/pictures/commands24.png"), QColor());
    return l;
  }();
  return *lists;
}

}  // namespace velm
