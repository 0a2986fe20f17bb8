// The address box's completion: the history query over 100,000 rows of 10
// users through the table layer, against the same statement stepped on raw
// SQLCipher in the same run; and the list on screen after the pause (query,
// the list's rows, placed and shown under the box, painted) against the raw
// statement filling a plain list widget.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <sqlcipher/sqlite3.h>

#include <cstdio>

#include "bench/support/BenchPair.h"
#include "bench/support/ProgramHome.h"
#include "components/LookupSource.h"
#include "components/Qenpopuplookupcontrol.h"
#include "platform/ads/AdsConnection.h"
#include "platform/ads/AdsQuery.h"
#include "platform/ads/DayNumber.h"
#include "platform/ads/TableFile.h"
#include "platform/core/ProgramFolder.h"
#include "shell/MainfrmAddressRules.h"
#include "store/Constantsu.h"

namespace {

constexpr int kRows = 100000;
constexpr int kUsers = 10;
constexpr int kHosts = 5000;
// Rows are dealt out by i % kUsers, so this user owns 10,000 of the 100,000. The typed text fits
// hosts 12, 120 to 129 and 1200 to 1299, 111 of 5000, hence about 222 rows.
constexpr int kUser = 3;
const char* const kTyped = "site12";  // about 220 of the user's rows begin so

sqlite3* OpenHistory() { return velm::bench::OpenRawTable(QStringLiteral("history")); }

bool Prepare() {
  if (!velm::bench::RunChecker()) return false;
  sqlite3* db = OpenHistory();
  // One transaction holds every insert; without it each row would be committed on its own, which
  // is far slower.
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO HISTORY (USER_ID, URL, LAST_VISITED, VISITED, TIME_SPEND) VALUES (?,?,?,?,?)", -1,
                     &st, nullptr);
  // The fixed seed and the wraparound of quint32 arithmetic repeat the same number sequence on
  // each run.
  quint32 seed = 4242;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  const double today = velm::ToDayNumber(QDate(2026, 12, 13));
  // The forms a history holds: with "http://www.", with "http://", and bare.
  const char* const forms[] = {"http://www.", "http://", ""};
  for (int i = 0; i < kRows; ++i) {
    const QByteArray url = QByteArray(forms[next() % 3]) + "site" + QByteArray::number(next() % kHosts) +
                           ".example/page" + QByteArray::number(next() % 50);
    // A stepped statement refuses new bindings until it is reset; on the first pass the reset has
    // nothing to do.
    sqlite3_reset(st);
    sqlite3_bind_int(st, 1, 1 + i % kUsers);
    // SQLite must copy this text, because url is destroyed at the end of each pass.
    sqlite3_bind_text(st, 2, url.constData(), int(url.size()), SQLITE_TRANSIENT);
    // The offset is in minutes, 1440 to the day: at most 99,999 / 1440, so visits reach back about
    // 69.4 days.
    sqlite3_bind_double(st, 3, today - double(next() % 100000) / 1440.0);
    sqlite3_bind_int(st, 4, 1 + int(next() % 9));
    sqlite3_bind_int(st, 5, 0);
    if (sqlite3_step(st) != SQLITE_DONE) {
      std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
      return false;
    }
  }
  // The statement goes before the handle, since sqlite3_close refuses to close a connection that
  // still has unfinalized statements.
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return true;
}

// The same statement on a raw handle: opened, keyed, bound, stepped, closed.
QStringList RawCompletion() {
  const velm::CompletionQuery q = velm::HistoryCompletionQuery(kUser, QString::fromLatin1(kTyped));
  QString sql = q.sql;
  // Numbered parameters let the binds below go by position, and a name used twice still shares one
  // slot. The replacement is plain text, so no other part of the SQL may contain these short
  // names.
  sql.replace(QLatin1String(":u"), QLatin1String("?1"))
      .replace(QLatin1String(":a"), QLatin1String("?2"))
      .replace(QLatin1String(":b"), QLatin1String("?3"))
      .replace(QLatin1String(":c"), QLatin1String("?4"));
  QStringList urls;
  sqlite3* db = OpenHistory();
  sqlite3_stmt* st = nullptr;
  const QByteArray text = sql.toUtf8();
  if (sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw velm::bench::Failed("the raw statement was refused");
  }
  sqlite3_bind_int(st, 1, kUser);
  // Slot 1 already holds the user as an integer, so binds[0] is skipped and binds[1] to binds[3]
  // fill slots 2 to 4.
  for (int i = 1; i < 4; ++i) {
    const QByteArray pattern = q.binds[i].toString().toUtf8();
    sqlite3_bind_text(st, i + 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
  }
  while (sqlite3_step(st) == SQLITE_ROW)
    urls << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return urls;
}

}  // namespace

int main(int argc, char** argv) {
  // The platform is chosen while QApplication is constructed, so this has to be set earlier;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Declared first and so destroyed last, after the connection and query below.
  velm::bench::TempProgramHome home;
  QApplication app(argc, argv);
  if (!Prepare()) return 1;

  TAdsConnection conn;
  conn.SetConnectPath(velm::DataFolder());
  conn.Connect();
  TAdsQuery query(&conn);
  query.AdsStmtSetTablePassword(QStringLiteral("history"), TablePassword(QStringLiteral("history")));
  // The raw row count is the reference for both sides of the first pair. Zero stops the run, as
  // two empty results would agree without measuring anything.
  const int expected = int(RawCompletion().size());
  if (expected == 0) {
    std::fprintf(stderr, "the fixture has no matching rows\n");
    return 1;
  }

  velm::bench::Pair(
      "completion_query",
      [&] {
        QStringList urls;
        const double s = velm::bench::Seconds(
            [&] { urls = velm::RunHistoryCompletion(query, kUser, QString::fromLatin1(kTyped)); });
        // The check stands outside the timed part and compares the number of rows, not their text.
        if (urls.size() != expected) throw velm::bench::Failed("the completion missed rows");
        return s;
      },
      [&] {
        QStringList urls;
        const double s = velm::bench::Seconds([&] { urls = RawCompletion(); });
        if (urls.size() != expected) throw velm::bench::Failed("the raw statement missed rows");
        return s;
      });

  // The box and its list as the main window places them.
  QWidget bar;
  // The bar owns the box as its child. The list keeps a plain pointer to it, and is declared after
  // the bar so that it is destroyed first.
  auto* box = new QLineEdit(&bar);
  box->setGeometry(10, 10, 600, 24);
  bar.resize(640, 300);
  bar.show();
  TqenPopupLookupControl list(nullptr);
  velm::MemoryLookupSource source({velm::LookupField{QStringLiteral("URL"), 60}});
  list.SetListFieldName(QStringLiteral("URL"));
  list.SetListSource(&source);
  list.EditHandle = box;
  QListWidget plain;
  plain.setWindowFlags(Qt::ToolTip);
  velm::bench::Pair(
      "list_after_pause",
      [&] {
        // Hiding and handling the pending events come before the clock starts, so each round opens
        // a hidden list and pays nothing for the previous one.
        list.hide();
        QApplication::processEvents();
        return velm::bench::Seconds([&] {
          std::vector<QStringList> rows;
          for (const QString& url : velm::RunHistoryCompletion(query, kUser, QString::fromLatin1(kTyped)))
            rows.push_back({url});
          source.Open(std::move(rows));
          const QRect edit(box->mapToGlobal(QPoint(0, 0)), box->size());
          // QRect::bottom() is the last row inside the rectangle: a 24 pixel box at y 0 gives 23,
          // so one more is the first row below it.
          list.AnchorY = edit.bottom() + 1;
          list.RefreshList();
          list.SetBounds(QRect(edit.left() + 1, edit.bottom() + 1, box->width(), velm::kHistoryListHeight));
          list.show();
          // repaint() paints at once, inside the timed part; update() would only queue the
          // painting for later.
          list.repaint();
        });
      },
      [&] {
        plain.hide();
        QApplication::processEvents();
        return velm::bench::Seconds([&] {
          plain.clear();
          plain.addItems(RawCompletion());
          const QRect edit(box->mapToGlobal(QPoint(0, 0)), box->size());
          plain.setGeometry(edit.left() + 1, edit.bottom() + 1, box->width(), velm::kHistoryListHeight);
          plain.show();
          plain.repaint();
        });
      });
  // The lambdas above hold main's locals by reference, so those must stay alive for as long as a
  // pair may still run.
  return velm::bench::Main(argc, argv);
}
