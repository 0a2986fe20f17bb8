/*
 * Keeps pictures by index and emits Changed once the list has been altered.
 */
#include "components/ImageList.h"

namespace velm {

TCustomImageList::TCustomImageList(int width, int height, QObject* owner)
    : QObject(owner), size_(width, height) {}

QPixmap TCustomImageList::Get(int index) const {
  if (index < 0 || index >= images_.size()) return {};
  return images_[index];
}

int TCustomImageList::Add(const QPixmap& image) {
  // A picture of another size is stretched to the list's size, so 32 x 16 becomes 16 x 16 in a
  // default list; a null pixmap is stored as it is and still takes an index.
  images_.push_back(image.size() == size_ || image.isNull()
                        ? image
                        : image.scaled(size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  emit Changed();
  return images_.size() - 1;
}

void TCustomImageList::Replace(int index, const QPixmap& image) {
  if (index < 0 || index >= images_.size()) return;
  images_[index] = image;
  emit Changed();
}

void TCustomImageList::Clear() {
  if (images_.isEmpty()) return;
  images_.clear();
  emit Changed();
}

}  // namespace velm
