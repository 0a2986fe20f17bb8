// libFuzzer target: the rows of a table file of any bytes salvaged into a
// fresh table. Whatever the file holds, the copy ends without a crash; a
// file that is no table is refused with an error.
#include "platform/ads/AdsTable.h"
#include "platform/ads/TableSalvage.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

const char kPassword[] = "fuzz";

// An empty encrypted table, made once and copied for every input.
QString Template(const QTemporaryDir& dir) {
  const QString path = dir.filePath("TEMPLATE.ADT");
  if (QFile::exists(path)) return path;
  AdsCreateTable(path, ADS_ADT, ADS_ANSI, 9, "DBID,AutoInc,0;URL,Char,50;N,Integer,0;NOTE,Memo,0;");
  TAdsConnection conn;
  conn.SetConnectPath(dir.path());
  TAdsTable table(&conn);
  table.SetTableName("TEMPLATE.ADT");
  table.Open();
  table.AdsEnableEncryption(kPassword);
  table.AdsEncryptTable();
  table.Close();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  static const QString empty = Template(dir);
  const QString from = dir.filePath("FROM.ADT");
  const QString into = dir.filePath("INTO.ADT");
  for (const QString& path : {from, into})
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + suffix);
  QFile file(from);
  if (!file.open(QIODevice::WriteOnly)) return 0;
  file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  file.close();
  QFile::copy(empty, into);
  try {
    velm::ads::SalvageRows(from, into, kPassword);
  } catch (const std::exception&) {
    // A file that is no table, or no longer reads at all, is refused.
  }
  return 0;
}
