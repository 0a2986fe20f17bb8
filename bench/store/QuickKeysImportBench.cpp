// Import of a quick-keys file of 10,000 keys (in 100 folders) into the
// current user's table through the data module, against inserting the same
// rows with raw SQLCipher in one transaction, in alternating rounds.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <map>

#include "bench/support/BenchPair.h"
#include "bench/support/ProgramHome.h"
#include "bench/support/QuietDialogs.h"
#include "platform/core/ProgramFolder.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"

namespace {

constexpr int kFolders = 100;
constexpr int kKeysPerFolder = 100;
const QString kSession = QStringLiteral("Qk3[x;Z|9~");

using velm::bench::QuietDialogs;

QString KeyId(int f, int k) { return QStringLiteral("k%1-%2").arg(f).arg(k); }
QString KeyUrl(int f, int k) { return QStringLiteral("http://host%1.example/page/%2?a=1&b=2").arg(f).arg(k); }

QString FilePath() { return velm::ProgramFolder() + "/bench_quickkeys.xml"; }

void Prepare() {
  velm::bench::RunChecker(2);
  velm::bench::LogIn({.session = kSession});

  QString text = "<?xml version=\"1.0\"?>\n<CONTENT>\n<APP><NAME>JU</NAME><DATA>aliases</DATA>"
                 "<FILE_VERSION>1.00</FILE_VERSION></APP>\n<ALIASES>\n";
  for (int f = 0; f < kFolders; ++f) {
    text += QStringLiteral("<FOLDER>\n<ID>folder %1</ID>\n<URL></URL>\n<GUID></GUID>\n").arg(f);
    for (int k = 0; k < kKeysPerFolder; ++k)
      text += QStringLiteral("<ALIAS>\n<ID>%1</ID>\n<URL>%2</URL>\n<GUID></GUID>\n</ALIAS>\n")
                  .arg(KeyId(f, k), QString(KeyUrl(f, k)).replace("&", "&amp;"));
    text += "</FOLDER>\n";
  }
  text += "</ALIASES>\n</CONTENT>\n";
  QFile out(FilePath());
  out.open(QIODevice::WriteOnly);
  out.write(text.toUtf8());
}

sqlite3* OpenQk() { return velm::bench::OpenRawTable("qk", {.synchronousNormal = true}); }

void ClearQk() {
  sqlite3* db = OpenQk();
  sqlite3_exec(db, "DELETE FROM QK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  velm::bench::TempProgramHome home;
  QApplication app(argc, argv);
  Prepare();
  QuietDialogs dialogs;
  auto dm = std::make_unique<TdmKestrova>();
  dmKestrova = dm.get();
  dm->Dialogs = &dialogs;
  dm->DataModuleCreate();

  const auto loadQK = [&] {
    if (!dm->LoggedIn) throw velm::bench::Failed("no user was taken up");
    ClearQk();
    dm->tblQK->Refresh();
    const double s = velm::bench::Seconds([&] { dm->LoadQK(FilePath()); });
    if (dm->tblQK->RecordCount() != kFolders * (kKeysPerFolder + 1)) throw velm::bench::Failed("import incomplete");
    return s;
  };
  const auto rawInsert = [] {
    ClearQk();
    return velm::bench::Seconds([] {
      sqlite3* db = OpenQk();
      sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "INSERT INTO QK (USER_ID, ID, GUID, URL, PARENT_ID, IS_FOLDER) VALUES (?,?,?,?,?,?)", -1,
                         &st, nullptr);
      const auto insert = [&](const QString& id, const QString& url, qint64 parent, int folder) {
        const QByteArray idb = id.toUtf8(), urlb = url.toUtf8();
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, 1);
        sqlite3_bind_text(st, 2, idb.constData(), int(idb.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, "", 0, SQLITE_STATIC);
        sqlite3_bind_text(st, 4, urlb.constData(), int(urlb.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 5, parent);
        sqlite3_bind_int(st, 6, folder);
        if (sqlite3_step(st) != SQLITE_DONE) throw velm::bench::Failed(sqlite3_errmsg(db));
        return sqlite3_last_insert_rowid(db);
      };
      for (int f = 0; f < kFolders; ++f) {
        const qint64 folder = insert(QStringLiteral("folder %1").arg(f), QString(), 0, 1);
        for (int k = 0; k < kKeysPerFolder; ++k) insert(KeyId(f, k), KeyUrl(f, k), folder, 0);
      }
      sqlite3_finalize(st);
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    });
  };
  velm::bench::PairOptions options;
  options.rounds = 9;
  velm::bench::Pair("quickkeys_import_10000", loadQK, rawInsert, options);
  const int result = velm::bench::Main(argc, argv);
  dm.reset();
  return result;
}
