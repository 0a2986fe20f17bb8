// Import of a quick-keys file of 10,000 keys (in 100 folders) into the
// current user's table through the data module, against inserting the same
// rows with raw SQLCipher in one transaction, in alternating rounds.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <map>

#include "bench/support/BenchPair.h"
#include "checker/CheckRun.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DayNumber.h"
#include "platform/ads/TableFile.h"
#include "platform/core/ProgramFolder.h"
#include "platform/registry/Registry.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"

namespace {

constexpr int kFolders = 100;
constexpr int kKeysPerFolder = 100;
const QString kSession = QStringLiteral("Qk3[x;Z|9~");

class QuietDialogs : public velm::SettingsDialogs {
 public:
  void ShowMessage(QWidget*, const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
};

QString KeyId(int f, int k) { return QStringLiteral("k%1-%2").arg(f).arg(k); }
QString KeyUrl(int f, int k) { return QStringLiteral("http://host%1.example/page/%2?a=1&b=2").arg(f).arg(k); }

QString FilePath() { return velm::ProgramFolder() + "/bench_quickkeys.xml"; }

void Prepare() {
  velm::CheckRun(velm::ProgramFolder()).Run();  // creates the tables
  velm::CheckRun run(velm::ProgramFolder());
  run.Run();
  if (run.AnyError()) std::fprintf(stderr, "%s\n", qPrintable(run.ErrorLog().join('\n')));
  TAdsConnection conn;
  conn.SetConnectPath(velm::DataFolder());
  conn.Connect();
  TAdsTable users(&conn);
  users.SetTableName("users");
  OpenEncryptedTable(users);
  users.Append();
  users.FieldByName("USERNAME")->SetAsString("ann");
  users.FieldByName("SESSION")->SetAsString(kSession);
  users.FieldByName("SESSION_LASTACCESS")->SetAsFloat(velm::NowDayNumber());
  users.Post();
  CloseEncryptedTable(users);
  TAdsTable admin(&conn);
  admin.SetTableName("admin");
  OpenEncryptedTable(admin);
  admin.First();
  if (admin.IsEmpty()) admin.Append(); else admin.Edit();
  admin.FieldByName("SESSION_TIMEOUT")->SetAsFloat(1.0 / 48);
  admin.FieldByName("SESSION_ALLOW_UNEXPIRED")->SetAsBoolean(true);
  admin.Post();
  CloseEncryptedTable(admin);
  TRegistry reg;
  reg.OpenKey("\\Software\\Quillmarsh\\Velmorant\\Settings", true);
  reg.WriteString("first_started", "1");
  reg.OpenKey("\\Software\\Quillmarsh\\Velmorant", true);
  reg.WriteString("session_id", kSession);
  reg.WriteString("session_unexpired", "1");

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

sqlite3* OpenQk() {
  const QString path = velm::ads::ResolveTableFile(velm::DataFolder(), "qk");
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  const QByteArray key = velm::ads::KeyForPassword(TablePassword("qk"));
  sqlite3_key(db, key.constData(), int(key.size()));
  sqlite3_busy_timeout(db, 15000);
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  return db;
}

void ClearQk() {
  sqlite3* db = OpenQk();
  sqlite3_exec(db, "DELETE FROM QK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("VELMORANT_HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/share"));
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
