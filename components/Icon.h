#pragma once
// An icon kept in the icon-file format (directory, entries, images): loading
// checks the directory against the bytes that arrived, saving writes the
// same bytes back, and an icon made from a picture is encoded as an icon file.
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <functional>

class QIODevice;

namespace velm {

class TIcon : public QObject {
 public:
  TIcon() = default;
  TIcon(const TIcon&) = delete;
  TIcon& operator=(const TIcon&) = delete;

  bool Empty() const { return data_.isEmpty(); }
  int Width() const { return size_.width(); }
  int Height() const { return size_.height(); }
  // The icon-file bytes; empty for an empty icon.
  const QByteArray& Data() const { return data_; }
  QIcon ToQIcon() const { return icon_; }

  // Raises velm::EReadError for bytes that are not an icon file; the icon is
  // unchanged then.
  void LoadFromBytes(const QByteArray& bytes);
  void LoadFromFile(const QString& path);
  void SaveToStream(QIODevice& stream) const;
  void SetImage(const QImage& image);
  void Assign(const TIcon* source);  // none: the icon becomes empty
  void Clear();

  std::function<void(QObject* Sender)> OnChange;

 private:
  void Changed();

  QByteArray data_;
  QIcon icon_;
  QSize size_;
};

}  // namespace velm
