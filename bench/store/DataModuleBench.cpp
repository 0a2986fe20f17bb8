// Start-up of the data module on a folder of 29 tables (connection, every
// table opened and filtered for nobody, the first user taken up from his
// session) against opening and reading the same 29 files with raw SQLCipher
// in the same run. Prints the ratio at the end.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <map>

#include "checker/CheckRun.h"
#include "checker/Schema.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DayNumber.h"
#include "platform/ads/TableFile.h"
#include "platform/core/ProgramFolder.h"
#include "platform/registry/Registry.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"

namespace {

constexpr int kRows = 2000;  // rows each in favorites, history, events and tracking
const QString kSession = QStringLiteral("Ab3[x;Z|9~");

std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> m;
  return m;
}

class QuietDialogs : public velm::SettingsDialogs {
 public:
  void ShowMessage(QWidget*, const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
};

template <class F>
void Fill(TAdsConnection& conn, const QString& name, int count, F&& row) {
  TAdsTable t(&conn);
  t.SetTableName(name);
  OpenEncryptedTable(t);
  for (int i = 0; i < count; ++i) {
    t.Append();
    row(t, i);
    t.Post();
  }
  CloseEncryptedTable(t);
}

void Prepare() {
  velm::CheckRun run(velm::ProgramFolder());
  run.Run();
  if (run.AnyError()) std::fprintf(stderr, "%s\n", qPrintable(run.ErrorLog().join('\n')));
  TAdsConnection conn;
  conn.SetConnectPath(velm::DataFolder());
  conn.Connect();
  const double now = velm::NowDayNumber();
  {
    // The checker wrote the one administration row; the run takes up saved sessions.
    TAdsTable admin(&conn);
    admin.SetTableName("admin");
    OpenEncryptedTable(admin);
    admin.First();
    if (admin.IsEmpty()) admin.Append(); else admin.Edit();
    admin.FieldByName("HISTORY_DOMAIN_DEPTH")->SetAsInteger(3);
    admin.FieldByName("SESSION_TIMEOUT")->SetAsFloat(1.0 / 48);
    admin.FieldByName("SESSION_ALLOW_UNEXPIRED")->SetAsBoolean(true);
    admin.Post();
    CloseEncryptedTable(admin);
  }
  Fill(conn, "users", 1, [&](TAdsTable& t, int) {
    t.FieldByName("USERNAME")->SetAsString("ann");
    t.FieldByName("SESSION")->SetAsString(kSession);
    t.FieldByName("SESSION_LASTACCESS")->SetAsFloat(now);
  });
  Fill(conn, "favorites", kRows, [](TAdsTable& t, int i) {
    t.FieldByName("PARENTID")->SetAsInteger(i / 20);
    t.FieldByName("TITLE")->SetAsString(QStringLiteral("Favourite %1").arg(i));
    t.FieldByName("URL")->SetAsString(QStringLiteral("http://host%1.example/page").arg(i));
  });
  Fill(conn, "history", kRows, [&](TAdsTable& t, int i) {
    t.FieldByName("USER_ID")->SetAsInteger(i % 2);
    t.FieldByName("URL")->SetAsString(QStringLiteral("http://host%1.example/").arg(i));
    t.FieldByName("LAST_VISITED")->SetAsFloat(now - i % 30);
  });
  Fill(conn, "event", kRows, [&](TAdsTable& t, int i) {
    t.FieldByName("EVENT_ID")->SetAsInteger(1);
    t.FieldByName("EVENT_TIME")->SetAsFloat(now - i / 1440.0);
  });
  Fill(conn, "tracking", kRows, [&](TAdsTable& t, int i) {
    t.FieldByName("URL")->SetAsString(QStringLiteral("http://host%1.example/").arg(i));
    t.FieldByName("ACCESS_TIME")->SetAsFloat(now - i / 1440.0);
  });
  TRegistry reg;
  reg.OpenKey("\\Software\\Quillmarsh\\Velmorant\\Settings", true);
  reg.WriteString("first_started", "1");
  reg.OpenKey("\\Software\\Quillmarsh\\Velmorant", true);
  reg.WriteString("session_id", kSession);
  reg.WriteString("session_unexpired", "1");
}

void BM_DataModuleStart(benchmark::State& state) {
  QuietDialogs dialogs;
  double total = 0;
  for (auto _ : state) {
    auto dm = std::make_unique<TdmKestrova>();
    dmKestrova = dm.get();
    dm->Dialogs = &dialogs;
    QElapsedTimer timer;
    timer.start();
    dm->DataModuleCreate();
    const double s = timer.nsecsElapsed() / 1e9;
    state.SetIterationTime(s);
    total += s;
    if (!dm->LoggedIn) state.SkipWithError("no user was taken up");
    dm.reset();
  }
  Seconds()["data module"] = total / double(state.iterations());
}

void Step(sqlite3* db, const QString& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), sqlite3_errmsg(db));
    std::abort();
  }
  const int columns = sqlite3_column_count(st);
  while (sqlite3_step(st) == SQLITE_ROW)
    for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(sqlite3_column_value(st, c));
  sqlite3_finalize(st);
}

void BM_RawSqlcipherOpen(benchmark::State& state) {
  double total = 0;
  const QString folder = velm::DataFolder();
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    for (const QString& line : TableSchema()) {
      const QString file = velm::TableFileName(line);
      const QString path = folder + "/" + file;
      sqlite3* db = nullptr;
      sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
      const QByteArray key = velm::ads::KeyForPassword(TablePassword(file.toLower().remove(".adt")));
      sqlite3_key(db, key.constData(), int(key.size()));
      Step(db, QStringLiteral("select * from \"%1\"").arg(velm::ads::InnerTableName(path)));
      sqlite3_close(db);
    }
    const double s = timer.nsecsElapsed() / 1e9;
    state.SetIterationTime(s);
    total += s;
  }
  Seconds()["raw sqlcipher"] = total / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_DataModuleStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_RawSqlcipherOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("VELMORANT_HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/share"));
  QApplication app(argc, argv);
  Prepare();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const auto& s = Seconds();
  if (s.count("data module") && s.count("raw sqlcipher"))
    std::printf("data module start / raw sqlcipher open: %.2f (%.1f ms against %.1f ms)\n",
                s.at("data module") / s.at("raw sqlcipher"), s.at("data module") * 1e3,
                s.at("raw sqlcipher") * 1e3);
  return 0;
}
