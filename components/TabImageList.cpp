/*
 * Keeps pixmaps of one common size, scaling them on the way in, and signals after each addition or
 * replacement.
 */
#include "components/TabImageList.h"

#include <QPainter>

namespace velm {

TabImageList::TabImageList(int width, int height, QObject* parent)
    : QObject(parent), size_(width, height) {}

QPixmap TabImageList::Fit(const QPixmap& image) const {
  if (image.size() == size_) return image;
  // The aspect ratio is given up so that the result has exactly the list's size.
  return image.scaled(size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

int TabImageList::Add(const QPixmap& image) {
  images_.push_back(Fit(image));
  emit Changed();
  return Count() - 1;
}

void TabImageList::Replace(int index, const QPixmap& image) {
  if (index < 0 || index >= Count()) return;
  images_[static_cast<size_t>(index)] = Fit(image);
  emit Changed();
}

void TabImageList::Draw(QPainter& canvas, int x, int y, int index, bool enabled) const {
  if (index < 0 || index >= Count()) return;
  const qreal opacity = canvas.opacity();
  // Multiplies the painter's own opacity, so 0.5 becomes 0.2; the old value is put back
  // afterwards.
  if (!enabled) canvas.setOpacity(opacity * 0.4);
  canvas.drawPixmap(x, y, images_[static_cast<size_t>(index)]);
  canvas.setOpacity(opacity);
}

}  // namespace velm
