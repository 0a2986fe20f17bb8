// libFuzzer target: dropped ".url" and ".desktop" files and the file group
// descriptor block, on any bytes.
#include "components/Qendropurltarget.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
  QString name;
  (void)velm::UrlOfInternetShortcut(lines);
  (void)velm::UrlOfDesktopLink(lines, &name);
  (void)velm::FirstNameOfFileGroupDescriptor(bytes);
  return 0;
}
