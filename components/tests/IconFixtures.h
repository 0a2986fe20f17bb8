#pragma once
// Icon files built byte by byte: one 16 × 16 palette image of 4 or 8 bits a
// pixel (318 or 1406 bytes), in the colour given.
#include <QByteArray>
#include <QtEndian>

namespace velm::test {

inline QByteArray MakeIconFile(int bitsPerPixel, quint8 shade) {
  const int colours = 1 << bitsPerPixel;
  const int xorRow = 16 * bitsPerPixel / 8;
  const int imageBytes = 40 + colours * 4 + 16 * xorRow + 16 * 4;
  QByteArray b;
  auto u8 = [&](int v) { b.append(char(v)); };
  auto u16 = [&](int v) { u8(v & 0xff); u8((v >> 8) & 0xff); };
  auto u32 = [&](quint32 v) { u16(int(v & 0xffff)); u16(int(v >> 16)); };
  u16(0); u16(1); u16(1);                                  // icon file, one image
  u8(16); u8(16); u8(colours == 16 ? 16 : 0); u8(0);       // size, colours
  u16(1); u16(bitsPerPixel); u32(quint32(imageBytes)); u32(22);
  u32(40); u32(16); u32(32); u16(1); u16(bitsPerPixel);    // BITMAPINFOHEADER
  u32(0); u32(0); u32(0); u32(0); u32(0); u32(0);
  for (int i = 0; i < colours; ++i) { u8(i == 1 ? shade : 0); u8(i == 1 ? shade : 0); u8(0); u8(0); }
  for (int row = 0; row < 16; ++row)                      // every pixel colour 1
    for (int i = 0; i < xorRow; ++i) u8(bitsPerPixel == 4 ? 0x11 : 0x01);
  for (int row = 0; row < 16; ++row) u32(0);              // fully opaque
  return b;
}

inline QByteArray Int32(qint32 v) {
  const qint32 le = qToLittleEndian(v);
  return QByteArray(reinterpret_cast<const char*>(&le), 4);
}

}  // namespace velm::test
