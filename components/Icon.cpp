/*
 * Loads, stores and encodes icon files, keeping the file's bytes beside the QIcon built from them.
 * LoadFromFile and SetImage both end in LoadFromBytes, so a picture encoded here passes the same
 * directory check and decoding as a file. Assign and Clear set the bytes, the QIcon and the size
 * together, and OnChange is called once they agree.
 */
#include "components/Icon.h"

#include "components/ClassLibraryErrors.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmap>
#include <QtEndian>

namespace velm {

namespace {
constexpr int kHeaderSize = 6;
constexpr int kEntrySize = 16;

quint16 U16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 U32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }

// Checks the directory: every image it names lies inside the bytes.
void CheckDirectory(const QByteArray& bytes) {
  if (bytes.size() < kHeaderSize || U16(bytes, 0) != 0 || U16(bytes, 2) != 1)
    throw EReadError("Invalid icon: not an icon file");
  const int count = U16(bytes, 4);
  if (count == 0) throw EReadError("Invalid icon: the icon file holds no image");
  // Two images, for example, need 6 + 2 * 16 = 38 bytes before their image data.
  if (bytes.size() < kHeaderSize + qint64(count) * kEntrySize)
    throw EReadError(QString("Invalid icon: the directory of %1 images is cut short").arg(count));
  for (int i = 0; i < count; ++i) {
    const int entry = kHeaderSize + i * kEntrySize;
    const quint64 size = U32(bytes, entry + 8);
    const quint64 offset = U32(bytes, entry + 12);
    // Both values have 32 bits and are added in 64, so the sum cannot wrap: offset 0xFFFFFFF0 with
    // size 0x20 would come out as 0x10 in 32 bits and pass.
    if (size == 0 || offset + size > quint64(bytes.size()))
      throw EReadError(QString("Invalid icon: image %1 lies outside the icon file").arg(i));
  }
}
}  // namespace

void TIcon::LoadFromBytes(const QByteArray& bytes) {
  CheckDirectory(bytes);
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  QIcon icon;
  QSize first;
  for (int i = 0; i < reader.imageCount(); ++i) {
    if (!reader.jumpToImage(i)) break;
    const QImage image = reader.read();
    if (image.isNull()) continue;
    // The first image that can be read sets Width and Height; unreadable ones are skipped.
    if (first.isEmpty()) first = image.size();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  if (first.isEmpty()) throw EReadError("Invalid icon: no image of the icon file can be read");
  // Members change after the last throw, which is what leaves the old icon whole on failure.
  data_ = bytes;
  icon_ = icon;
  size_ = first;
  Changed();
}

void TIcon::LoadFromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw EReadError(QString("Resource %1 not found").arg(path));
  LoadFromBytes(file.readAll());
}

void TIcon::SaveToStream(QIODevice& stream) const {
  if (stream.write(data_) != data_.size()) throw EReadError("Stream write error");
}

void TIcon::SetImage(const QImage& image) {
  if (image.isNull()) {
    Clear();
    return;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "ico");
  if (!writer.write(image.convertToFormat(QImage::Format_ARGB32)))
    throw EReadError(QString("The picture cannot be made an icon: %1").arg(writer.errorString()));
  buffer.close();
  LoadFromBytes(bytes);
}

void TIcon::Assign(const TIcon* source) {
  if (!source || source->Empty()) {
    Clear();
    return;
  }
  data_ = source->data_;
  icon_ = source->icon_;
  size_ = source->size_;
  Changed();
}

void TIcon::Clear() {
  if (data_.isEmpty()) return;
  data_.clear();
  icon_ = QIcon();
  // A default QSize holds -1, so an empty icon reports -1 for Width and Height.
  size_ = QSize();
  Changed();
}

void TIcon::Changed() {
  if (OnChange) OnChange(this);
}

}  // namespace velm
