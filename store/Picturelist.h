#pragma once
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

namespace velm {

// A numbered list of square pictures of one size (the command pictures,
// 16 or 24 pixels). Pictures are kept with their transparent parts already
// cut out.
class PictureList {
 public:
  explicit PictureList(int size) : size_(size) {}

  int Size() const { return size_; }
  int Count() const { return int(pictures_.size()); }
  void Clear() { pictures_.clear(); }
  void Assign(const PictureList& other) { pictures_ = other.pictures_; }
  // Adds or replaces a picture of exactly Size() pixels; pixels of the
  // transparent colour become transparent.
  void Add(const QImage& picture, QColor transparent = QColor());
  void Replace(int index, const QImage& picture, QColor transparent);
  // Cuts a strip of Size()-wide pictures into the list (after its pictures).
  // False when the file cannot be read.
  bool LoadStrip(const QString& file, QColor transparent);
  bool AddStrip(const QImage& strip, QColor transparent);
  const QImage& Picture(int index) const { return pictures_.at(index); }
  QIcon Icon(int index) const;  // an empty icon for a number outside the list

 private:
  QImage Prepared(const QImage& picture, QColor transparent) const;

  int size_;
  QList<QImage> pictures_;
};

// The program's picture lists: the built-in sets (128 pictures each) and the
// two working pairs that skins are loaded into.
struct CommandPictureLists {
  PictureList ilNavigate16{16};
  PictureList ilNavigate24{24};
  PictureList il16temp{16};
  PictureList il24temp{24};
  PictureList il16temp2{16};
  PictureList il24temp2{24};
};

inline constexpr int kCommandPictureCount = 128;

// The one instance, the built-in sets read from the program's resources on
// first use.
CommandPictureLists& CommandPictures();

}  // namespace velm
