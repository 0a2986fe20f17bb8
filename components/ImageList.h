#pragma once
// A list of equally sized pictures shared by controls (tab icons, menus,
// tool bars). Controls keep a plain reference and listen to Changed; when the
// list is destroyed they drop the reference (QObject::destroyed).
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QVector>

namespace velm {

class TCustomImageList : public QObject {
  Q_OBJECT
 public:
  explicit TCustomImageList(int width = 16, int height = 16, QObject* owner = nullptr);

  int Width() const { return size_.width(); }
  int Height() const { return size_.height(); }
  QSize Size() const { return size_; }
  int Count() const { return images_.size(); }
  // The picture at index, or a null pixmap outside the list.
  QPixmap Get(int index) const;

  int Add(const QPixmap& image);
  void Replace(int index, const QPixmap& image);
  void Clear();

 signals:
  void Changed();

 private:
  QSize size_;
  QVector<QPixmap> images_;
};

}  // namespace velm
