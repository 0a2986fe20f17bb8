// The table layer against the same work written directly on SQLCipher's C
// API, in alternating rounds of one run. Each side builds its own files
// before it is timed, so neither runs straight after the other's writes.
#include "bench/support/BenchPair.h"
#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DayNumber.h"
#include "platform/ads/TableFile.h"
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>
#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace {

// Both sides work from this one password: the layer gets it through AdsEnableEncryption, the raw
// side turns it into a key with KeyForPassword. The two must agree, since either side opens files
// that MakeHistory encrypted with it.
const QString kPassword = QStringLiteral("Nine2Ten");
// Keep this a multiple of 4. USER_ID is i % 4 and the filtered walks expect exactly kRows / 4 rows
// for user 2: 100,000 rows give 25,000, while 100,003 would give 25,001 against an expected
// 25,000. The figures in the benchmark names in main are plain text and don't follow this value.
constexpr int kRows = 100000;
constexpr int kLocates = 10000;

struct SchemaTable {
  const char* file;
  // Fields as AdsCreateTable takes them: name, type and length parted by commas, with a semicolon
  // after each field, the last one included.
  const char* fields;
};
// The letter case of the file names varies on purpose of use: the raw side opens a file by this
// exact spelling, while OpenSchemaAds asks for the lower-case name without its extension. The list
// holds 29 entries, a number repeated as text in main.
const SchemaTable kSchema[] = {
    {"Admin.adt", "ADMIN_PASSWORD,Char,32;HISTORY_DOMAIN_DEPTH,Integer,0;SESSION_TIMEOUT,Time,0;SESSION_ALLOW_UNEXPIRED,Logical,0;"},
    {"AUDIT.ADT", "DBID,AutoInc,0;USER_ID,Integer,0;PATH,Char,250;ACCESS_TIME,TimeStamp,0;ACCESSES,Integer,0;TIME_SPEND,Double,0;MD5,Char,32;"},
    {"DOMAIN.ADT", "DBID,AutoInc,0;DOMAIN,Char,100;ICO,Binary,1;"},
    {"EMAILS_EXCLUDE.ADT", "DBID,AutoInc,0;USER_ID,Integer,0;DATA,Memo,1;"},
    {"ETAR.ADT", "DBID,AutoInc,0;USER_ID,Integer,0;LABEL,Char,30;DELIM_START,Memo,1;DELIM_END,Memo,1;NAME_ORDER,ShortInt,0;"},
    {"EVENT.ADT", "DBID,AutoInc,0;USER_ID,Integer,0;EVENT_ID,Integer,0;EVENT_TIME,TimeStamp,0;EVENT_TEXT,Memo,1;"},
    {"FAVORITES.ADT", "DBID,AutoInc,0;PARENTID,Integer,0;TITLE,Char,100;URL,Char,255;USERID,Integer,0;CREATION_TIME,TimeStamp,0;PRIVATE,ShortInt,0;IS_FOLDER,Logical,0;SPECIALTY,Integer,0;TYPE_ID,ShortInt,0;LAST_USERID,Integer,0;LAST_VISIT_TIME,TimeStamp,0;RATING,ShortInt,0;RESOURCE_URL,Char,255;LOGIN,Logical,0;COLOR,Integer,0;ORDER,Integer,0;AUTO_REFRESH,Integer,0;GRAPHICS,Logical,0;POPUPS,ShortInt,0;NEWPAGE,Logical,0;GUID,Char,10;MULTIMEDIA,ShortInt,0;NO_SCRIPTS,Logical,0;NO_JAVA,Logical,0;NO_RUNACTIVEXCTLS,Logical,0;NO_DLACTIVEXCTLS,Logical,0;NO_CACHE,Logical,0;SILENT,Logical,0;SCRIPT_ERROR_DIALOG,Logical,0;STICKY_TITLE,Logical,0;"},
    {"FAVORITES_LOGIN.ADT", "LINK_ID,Integer,0;METHOD,ShortInt,0;START_URL,Char,255;ACTION,Char,255;DATA,Memo,1;FORM_INDEX,Integer,0;LOGIN,Char,30;LOGIN2,Char,30;PASSWORD,Char,30;LOGIN_NAME,Char,30;LOGIN2_NAME,Char,30;PASSWORD_NAME,Char,30;SUBMIT_TYPE,ShortInt,0;SUBMIT_NAME,Char,30;SUBMIT_VALUE,Char,30;"},
    {"FAVORITES_TYPE.ADT", "DBID,AutoInc,0;LABEL,Char,100;ICON,Binary,1;"},
    {"FAV_ICO.ADT", "FAV_ID,Integer,0;ICO,Binary,1;"},
    {"HISTORY.ADT", "DBID,AutoInc,0;USER_ID,Integer,0;URL,Char,200;LAST_VISITED,TimeStamp,0;VISITED,Integer,0;TIME_SPEND,Integer,0;"},
    {"KS_CRITERIA.ADT", "DBID,AutoInc,0;TREE_ID,Integer,0;LABEL,Char,50;DATA,Memo,1;"},
    {"KS_KEYWORDS.ADT", "TREE_ID,Integer,0;DBID,AutoInc,0;PARENT_ID,Integer,0;ORDER_ID,Integer,0;ALIAS_ROOT,Integer,0;IS_ALIAS,Logical,0;CATONLY,Logical,0;TEXT,Char,40;CASE_SENSITIVE,Logical,0;PROXIMITY,Integer,0;"},
    {"KS_TREE_KEYWORDS.ADT", "DBID,AutoInc,0;USER_ID,Integer,0;LABEL,Char,100;PARENT_ID,Integer,0;IS_FOLDER,Logical,0;"},
    {"linkExclude.adt", "USER_ID,Integer,0;BASE_DOMAIN,Char,40;EXCLUDE_DOMAIN,Char,200;"},
    {"link_detail.ADT", "DBID,AutoInc,0;ELEMENT_ID,Integer,0;VALUE,Char,64;LABEL,Char,64;CHECKED,Logical,0;ELEMENT_NUM,Integer,0;"},
    {"link_element.ADT", "DBID,AutoInc,0;FORM_ID,Integer,0;TYPE,Char,80;TAG,Char,32;VALUE,Memo,1;NAME,Char,80;ELEMENT_NUM,Integer,0;CHECKED,Logical,0;"},
    {"link_form.ADT", "DBID,AutoInc,0;PAGE_ID,Integer,0;METHOD,Char,32;ACTION,Char,127;FORM_NUM,Integer,0;SUBMIT,Logical,0;LINK_ID,Integer,0;"},
    {"link_page.adt", "DBID,AutoInc,0;URL,Char,255;LINK_ID,Integer,0;"},
    {"POPUPS.ADT", "DBID,AutoInc,0;USER_ID,Integer,0;MODE,ShortInt,0;TEXT,Char,100;"},
    {"QK.ADT", "USER_ID,Integer,0;ID,Char,20;GUID,Char,10;URL,Memo,1;DBID,AutoInc,0;PARENT_ID,Integer,0;IS_FOLDER,Logical,0;"},
    {"SCHEDULE.ADT", "USER_ID,Integer,0;DBID,AutoInc,0;PARENT_ID,Integer,0;IS_GROUP,Logical,0;DESCRIPTION,Char,100;DATE_START,Date,0;DATE_END,Date,0;TIME_START,Time,0;TIME_END,Time,0;DATETIME_LAST,TimeStamp,0;URL,Char,200;REPEAT,Logical,0;REPEAT_ON,Integer,0;INTERVAL,Integer,0;INTERVAL_UNIT,ShortInt,0;ENABLED,Logical,0;CHECKSUM,Integer,0;FOLLOWED,Logical,0;DATETIME_NEXT,TimeStamp,0;VISITED,Logical,0;MISSED,Logical,0;"},
    {"SEARCH_FOLDER.ADT", "DBID,AutoInc,0;USER_ID,Integer,0;LABEL,Char,100;DATA,Memo,1;"},
    {"Ju_panel.adt", "DBID,AutoInc,0;NAME,Char,30;HTML,Memo,1;"},
    {"JU_PANEL_ITEM.ADT", "DBID,AutoInc,0;PANEL_ID,Integer,0;SUBJ,Char,100;CONTENT,Memo,1;UPDATED_ID,Integer,0;DELETED,Logical,0;"},
    {"TRACKING.ADT", "DBID,AutoInc,0;URL,Char,250;USER_ID,Integer,0;ACCESS_TIME,TimeStamp,0;REFERRER,Memo,1;"},
    {"users.ADT", "USERID,AutoInc,0;USERNAME,Char,20;PASSWORD,Char,32;ADMIN,Logical,0;EMAIL,Char,30;FIRST,Char,20;LAST,Char,30;TITLE,Char,40;ADVANCED_AUDIT,Logical,0;SESSION,Char,10;SESSION_LASTACCESS,TimeStamp,0;"},
    {"USER_POLICY.ADT", "USER_ID,Integer,0;DAY,Char,168;"},
    {"XRAY.ADT", "DBID,AutoInc,0;USER_ID,Integer,0;SUBDOMAIN,Char,50;"},
};

// Made on first use and deleted with its contents when the program exits normally, so the tables
// built under it last through all rounds.
QTemporaryDir& Dir() {
  static QTemporaryDir d;
  return d;
}

// An existing folder is returned with its files still in it, so a caller that needs an empty table
// has to remove the old one, as MakeHistory does.
QString Folder(const char* name) {
  const QString f = Dir().path() + "/" + name;
  QDir().mkpath(f);
  return f;
}

// Row and done count as success too, so the same check can wrap sqlite3_step. Any other code
// prints the connection's message, or the code's general text when there is no connection, and
// ends the process.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    std::abort();
  }
}

// The caller owns the connection and closes it. The file must exist, because the open flags leave
// out creation.
sqlite3* RawOpen(const QString& path, const QByteArray& key) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
  // The key has to be set before anything reads the file. SQLCipher doesn't test it here: a wrong
  // key shows up at the first statement that touches the database.
  Check(sqlite3_key(db, key.constData(), key.size()), db, "key");
  // This setting belongs to the connection and isn't kept in the file, so it is repeated at each
  // open.
  Check(sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr), db, "sync");
  return db;
}

// DBID is the automatic number, which is why the raw inserts leave it out of their column lists.
const QString kHistoryFields = QStringLiteral("DBID,AutoInc,0;USER_ID,Integer,0;URL,Char,255;LAST_VISITED,TimeStamp,0;TIME_SPEND,Integer,0;");

// A new encrypted HISTORY table in `folder`.
QString MakeHistory(const QString& folder) {
  const QString path = folder + "/HISTORY.ADT";
  // The append pair calls this again for each round in the same folder. Without the removal a
  // round would meet the rows of the one before.
  QFile::remove(path);
  AdsCreateTable(path, ADS_ADT, ADS_ANSI, 9, kHistoryFields);
  TAdsConnection conn;
  conn.SetConnectPath(folder);
  TAdsTable t(&conn);
  t.SetTableName("history");
  t.Open();
  // The password comes first, then AdsEncryptTable works on the open table. The table is declared
  // after its connection, so it is also destroyed before it.
  t.AdsEnableEncryption(kPassword);
  t.AdsEncryptTable();
  return path;
}

// The page number makes each address distinct, while the host repeats after 97 rows: i = 100 gives
// host number 3 and page 100.
QString UrlOf(int i) { return QStringLiteral("http://www.example%1.com/page/%2").arg(i % 97).arg(i); }

// There is no BEGIN here, so SQLite commits each insert by itself, to match a Post per row on the
// layer's side. One transaction around the loop would measure something else. Building the table
// stays outside the timer; opening, keying and preparing are inside it.
double AppendPostRaw() {
  const QString path = MakeHistory(Folder("append_raw"));
  return velm::bench::Seconds([&] {
    sqlite3* db = RawOpen(path, velm::ads::KeyForPassword(kPassword));
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO HISTORY (USER_ID, URL, LAST_VISITED, TIME_SPEND) VALUES (?,?,?,?)", -1,
                             &st, nullptr), db, "prepare");
    const double now = velm::NowDayNumber();
    for (int i = 0; i < kRows; ++i) {
      const QByteArray url = UrlOf(i).toUtf8();
      sqlite3_bind_int(st, 1, i % 4);
      // SQLite must take its own copy of the text, because url is destroyed at the end of each
      // pass.
      sqlite3_bind_text(st, 2, url.constData(), url.size(), SQLITE_TRANSIENT);
      // Day numbers count in days, so 1/1440 is one minute. Each row is a minute older than the
      // last: row 1440 lies one day before now, and the final row about 69 days.
      sqlite3_bind_double(st, 3, now - i / 1440.0);
      sqlite3_bind_int(st, 4, i % 60);
      Check(sqlite3_step(st), db, "insert");
      // A stepped statement has to be reset before new values can be bound to it.
      sqlite3_reset(st);
      // The counterpart of reading DBID after Post in AppendPostAds, so both sides fetch the new
      // row's number.
      benchmark::DoNotOptimize(sqlite3_last_insert_rowid(db));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  });
}

// Writes the same values as AppendPostRaw, with connecting, opening and closing inside the timer
// as there. The fields are looked up by name for each row, so that lookup is part of the measured
// cost.
double AppendPostAds() {
  const QString folder = Folder("append_ads");
  MakeHistory(folder);
  return velm::bench::Seconds([&] {
    TAdsConnection conn;
    conn.SetConnectPath(folder);
    TAdsTable t(&conn);
    t.SetTableName("history");
    t.Open();
    t.AdsEnableEncryption(kPassword);
    const double now = velm::NowDayNumber();
    for (int i = 0; i < kRows; ++i) {
      t.Append();
      t.FieldByName("USER_ID")->SetAsInteger(i % 4);
      t.FieldByName("URL")->SetAsString(UrlOf(i));
      t.FieldByName("LAST_VISITED")->SetAsFloat(now - i / 1440.0);
      t.FieldByName("TIME_SPEND")->SetAsInteger(i % 60);
      t.Post();
      benchmark::DoNotOptimize(t.FieldByName("DBID")->AsInteger());
    }
    t.Close();
  });
}

// One filled table shared by the walk and locate pairs.
QString FilledFolder() {
  // Doubles as the "already built" mark. The timed functions call this before starting their
  // timers, so the first caller's wait for the build isn't counted.
  static QString folder;
  if (folder.isEmpty()) {
    folder = Folder("filled");
    const QString path = MakeHistory(folder);
    sqlite3* db = RawOpen(path, velm::ads::KeyForPassword(kPassword));
    // One transaction for all the rows, unlike AppendPostRaw: this loading isn't measured and just
    // has to be quick.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO HISTORY (USER_ID, URL, LAST_VISITED, TIME_SPEND) VALUES (?,?,?,?)", -1, &st, nullptr);
    for (int i = 0; i < kRows; ++i) {
      const QByteArray url = UrlOf(i).toUtf8();
      sqlite3_bind_int(st, 1, i % 4);
      sqlite3_bind_text(st, 2, url.constData(), url.size(), SQLITE_TRANSIENT);
      // A fixed start instead of the current time gives the same dates in each run, from 45000 up
      // to about 45069.44, one minute apart.
      sqlite3_bind_double(st, 3, 45000 + i / 1440.0);
      sqlite3_bind_int(st, 4, i % 60);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    TAdsConnection conn;
    conn.SetConnectPath(folder);
    TAdsTable t(&conn);
    t.SetTableName("history");
    t.Open();
    t.AdsEnableEncryption(kPassword);
    // Created after the rows are in, so the bulk insert needn't maintain them. LocateAds selects
    // the DBID index by this name, so the two must stay the same.
    t.AdsCreateIndex("", "DBID", "DBID", "", "", 0);
    t.AdsCreateIndex("", "USER_ID", "USER_ID", "", "", 0);
  }
  return folder;
}

// Reads the columns the layer's walk reads and uses each value, so neither side gets away with
// skipping work. Rows are counted inside the timer and the count is tested after it.
double FilteredWalkRaw() {
  const QString path = FilledFolder() + "/HISTORY.ADT";
  int n = 0;
  const double s = velm::bench::Seconds([&] {
    sqlite3* db = RawOpen(path, velm::ads::KeyForPassword(kPassword));
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT rowid, DBID, USER_ID, URL, LAST_VISITED, TIME_SPEND FROM HISTORY WHERE USER_ID=? "
                                 "ORDER BY rowid", -1, &st, nullptr), db, "prepare");
    sqlite3_bind_int(st, 1, 2);
    qint64 sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
      // The text pointer is good just until the next step, so the value is turned into a QString
      // here, which also matches the string AsString hands back. The text is fetched before its
      // byte length, the order SQLite advises, so that the length belongs to the UTF-8 form.
      const QString url = QString::fromUtf8(p, sqlite3_column_bytes(st, 3));
      sum += sqlite3_column_int(st, 1) + sqlite3_column_int(st, 5) + url.size();
      benchmark::DoNotOptimize(sqlite3_column_double(st, 4));
      ++n;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    // Gives the sum a visible use; otherwise the compiler could drop the work that feeds it.
    benchmark::DoNotOptimize(sum);
  });
  // User 2 owns 25,000 of the 100,000 rows. Another count means the two sides did different work,
  // so the timing is refused.
  if (n != kRows / 4) throw velm::bench::Failed("the raw walk missed rows");
  return s;
}

// The filter is set and switched on before Open, and the password follows Open. The loop must then
// see the rows that USER_ID=? selects in FilteredWalkRaw.
double FilteredWalkAds() {
  const QString folder = FilledFolder();
  int n = 0;
  const double s = velm::bench::Seconds([&] {
    TAdsConnection conn;
    conn.SetConnectPath(folder);
    TAdsTable t(&conn);
    t.SetTableName("history");
    t.SetFilter("USER_ID=2");
    t.SetFiltered(true);
    t.Open();
    t.AdsEnableEncryption(kPassword);
    qint64 sum = 0;
    for (t.First(); !t.Eof(); t.Next()) {
      sum += t.FieldByName("DBID")->AsInteger() + t.FieldByName("TIME_SPEND")->AsInteger() +
             t.FieldByName("URL")->AsString().size();
      benchmark::DoNotOptimize(t.FieldByName("LAST_VISITED")->AsFloat());
      ++n;
    }
    t.Close();
    benchmark::DoNotOptimize(sum);
  });
  if (n != kRows / 4) throw velm::bench::Failed("the layer's walk missed rows");
  return s;
}

// The fixed seed makes both locate sides draw the same keys in the same order, though each holds
// its own list. Keys run from 1 to kRows inclusive and may repeat.
std::vector<int> LocateKeys() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(1, kRows);
  std::vector<int> keys(kLocates);
  for (int& k : keys) k = pick(rng);
  return keys;
}

double LocateRaw() {
  const QString path = FilledFolder() + "/HISTORY.ADT";
  // Static, so the keys are drawn once, before the timer of the first round.
  static const std::vector<int> keys = LocateKeys();
  return velm::bench::Seconds([&] {
    sqlite3* db = RawOpen(path, velm::ads::KeyForPassword(kPassword));
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT rowid, DBID, USER_ID, URL, LAST_VISITED, TIME_SPEND FROM HISTORY WHERE DBID=? "
                                 "ORDER BY DBID, rowid LIMIT 1", -1, &st, nullptr), db, "prepare");
    qint64 sum = 0;
    for (int k : keys) {
      sqlite3_bind_int(st, 1, k);
      // A key without a row adds nothing to the sum and isn't an error, as in LocateAds.
      if (sqlite3_step(st) == SQLITE_ROW) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
        sum += QString::fromUtf8(p, sqlite3_column_bytes(st, 3)).size();
      }
      // The step above stops on the found row without running to the end, so the statement is
      // still active; it must be reset before the next key is bound.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    benchmark::DoNotOptimize(sum);
  });
}

// The index is named before Open, and each key goes through Locate on the one open table, where
// the raw side reuses one prepared statement.
double LocateAds() {
  const QString folder = FilledFolder();
  static const std::vector<int> keys = LocateKeys();
  return velm::bench::Seconds([&] {
    TAdsConnection conn;
    conn.SetConnectPath(folder);
    TAdsTable t(&conn);
    t.SetTableName("history");
    t.SetIndexName("DBID");
    t.Open();
    t.AdsEnableEncryption(kPassword);
    qint64 sum = 0;
    for (int k : keys)
      if (t.Locate("DBID", k)) sum += t.FieldByName("URL")->AsString().size();
    t.Close();
    benchmark::DoNotOptimize(sum);
  });
}

// Built on the first call and then shared by both opening sides. Both callers ask for it before
// their timers start.
QString SchemaFolder() {
  static QString folder;
  if (folder.isEmpty()) {
    folder = Folder("schema");
    TAdsConnection conn;
    conn.SetConnectPath(folder);
    for (const SchemaTable& s : kSchema) {
      // Each table goes through the same steps as in MakeHistory: create, open, give the password,
      // encrypt. Its table object ends with the pass, before the next file is made.
      AdsCreateTable(folder + "/" + s.file, ADS_ADT, ADS_ANSI, 9, s.fields);
      TAdsTable t(&conn);
      t.SetTableName(s.file);
      t.Open();
      t.AdsEnableEncryption(kPassword);
      t.AdsEncryptTable();
    }
  }
  return folder;
}

void OpenAllRaw(const QString& folder, bool passphrase) {
  // Worked out once and used for all the tables; with false, as OpenSchemaRaw passes, it is the
  // key from KeyForPassword.
  const QByteArray key = passphrase ? kPassword.toUtf8() : velm::ads::KeyForPassword(kPassword);
  for (const SchemaTable& s : kSchema) {
    sqlite3* db = RawOpen(folder + "/" + s.file, key);
    sqlite3_stmt* st = nullptr;
    // The table inside the file has its own name, which InnerTableName works out from the file
    // name. It is quoted so that SQL takes it literally.
    const QByteArray sql = QByteArray("SELECT rowid, * FROM \"") +
                           velm::ads::InnerTableName(QString::fromLatin1(s.file)).toUtf8() + "\"";
    Check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), db, "prepare");
    // SchemaFolder puts no rows in, so this normally ends at the first step. What is timed is
    // opening, keying and preparing.
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
}

double OpenSchemaRaw() {
  const QString folder = SchemaFolder();
  return velm::bench::Seconds([&] { OpenAllRaw(folder, false); });
}

// One connection serves all 29 tables, and its Connect is timed too, whereas the raw side opens a
// database per table.
double OpenSchemaAds() {
  const QString folder = SchemaFolder();
  return velm::bench::Seconds([&] {
    TAdsConnection conn;
    conn.SetConnectPath(folder);
    conn.Connect();
    for (const SchemaTable& s : kSchema) {
      TAdsTable t(&conn);
      // Lower-casing comes first so that both spellings of the extension are removed: "XRAY.ADT"
      // and "link_page.adt" become "xray" and "link_page".
      t.SetTableName(QString::fromLatin1(s.file).toLower().remove(".adt"));
      t.Open();
      t.AdsEnableEncryption(kPassword);
      t.AdsDisableEncryption();
      t.Close();
    }
  });
}

}  // namespace

// In each pair the layer comes first and the raw side second. Keep that order, as the two are told
// apart by position alone.
int main(int argc, char** argv) {
  velm::bench::PairOptions slow;  // one to ten seconds a side, by the load
  slow.rounds = 3;
  slow.warmups = 0;
  velm::bench::Pair("append_post_100000", AppendPostAds, AppendPostRaw, slow);
  velm::bench::PairOptions options;
  options.rounds = 11;
  velm::bench::Pair("filtered_walk_100000", FilteredWalkAds, FilteredWalkRaw, options);
  velm::bench::Pair("locate_10000", LocateAds, LocateRaw, options);
  // Opening the empty tables gets the most rounds, the walk and locate pairs 11, and the long
  // append pair 3 without warm-ups.
  options.rounds = 21;
  velm::bench::Pair("open_29_tables", OpenSchemaAds, OpenSchemaRaw, options);
  return velm::bench::Main(argc, argv);
}
