#pragma once
// A small list of equally sized images, as the tab tree draws them: switch
// images, icons and child switch glyphs. Other controls may hand in any
// subclass; the tab tree only asks for the size and for one image drawn at a
// point. Being a QObject lets a holder keep a QPointer and learn of removal.

#include <QObject>
#include <QPixmap>
#include <QSize>
#include <vector>

class QPainter;

namespace velm {

class TabImageList : public QObject {
  Q_OBJECT
 public:
  explicit TabImageList(int width, int height, QObject* parent = nullptr);

  int Width() const { return size_.width(); }
  int Height() const { return size_.height(); }
  int Count() const { return static_cast<int>(images_.size()); }

  // Appends an image, scaled to the list's size when it differs; returns its index.
  int Add(const QPixmap& image);
  void Replace(int index, const QPixmap& image);
  // Draws image `index` with its top-left corner at (x, y); an index outside
  // the list draws nothing. A disabled image is drawn faded.
  virtual void Draw(QPainter& canvas, int x, int y, int index, bool enabled = true) const;

 signals:
  void Changed();

 private:
  QPixmap Fit(const QPixmap& image) const;
  QSize size_;
  std::vector<QPixmap> images_;
};

}  // namespace velm
