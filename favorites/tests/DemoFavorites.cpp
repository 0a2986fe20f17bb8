// Adds a few favourites to a program folder made by admin_demo_folder, for
// trying the favourites sheet by hand: folders, coloured and rated links, a
// log-in link and another user's public link; the first start is marked done.
// They belong to bob (ann may not log in on Sundays); two are ann's public ones.
// Usage: favorites_demo_folder <folder> [log-in page address]
// With an address, a public link "Log-in page" of user 1 points there, to
// try the Login Page Wizard on it.
#include "platform/ads/AdsConnection.h"
#include "platform/ads/AdsTable.h"
#include "platform/registry/Registry.h"
#include "store/Constantsu.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <cstdio>

namespace {

int Add(TAdsTable& t, int parent, const char* title, bool folder, int owner, int privacy, const char* url = "",
        int color = 0, int rating = 0, bool login = false, int order = 0) {
  static int guid = 0;
  t.Append();
  t.FieldByName("PARENTID")->SetAsInteger(parent);
  t.FieldByName("TITLE")->SetAsString(QString::fromUtf8(title));
  t.FieldByName("URL")->SetAsString(QString::fromUtf8(url));
  t.FieldByName("IS_FOLDER")->SetAsBoolean(folder);
  t.FieldByName("USERID")->SetAsInteger(owner);
  t.FieldByName("LAST_USERID")->SetAsInteger(owner);
  t.FieldByName("PRIVATE")->SetAsInteger(privacy);
  t.FieldByName("COLOR")->SetAsInteger(color);
  t.FieldByName("RATING")->SetAsInteger(rating);
  t.FieldByName("LOGIN")->SetAsBoolean(login);
  t.FieldByName("ORDER")->SetAsInteger(order);
  t.FieldByName("TYPE_ID")->SetAsInteger(0);
  t.FieldByName("GUID")->SetAsString(QStringLiteral("demo%1").arg(++guid, 6, 10, QLatin1Char('0')));
  t.FieldByName("CREATION_TIME")->SetAsDateTime(QDateTime::currentDateTime());
  t.FieldByName("LAST_VISIT_TIME")->SetAsDateTime(QDateTime::currentDateTime().addDays(-2));
  t.Post();
  return t.FieldByName("DBID")->AsInteger();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: favorites_demo_folder <program folder>\n");
    return 2;
  }
  const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  TAdsConnection conn;
  conn.SetConnectPath(folder + "/data");
  conn.Connect();
  TAdsTable t(&conn);
  t.SetTableName("favorites");
  OpenEncryptedTable(t);
  const int research = Add(t, 0, "Research", true, 2, 0, "", 0, 0, false, 0);
  const int markets = Add(t, research, "Markets", true, 2, 1, "", 0, 0, false, 0);
  Add(t, markets, "Market data", false, 2, 1, "http://news.example.org/markets", 255, 5, false, 0);
  Add(t, research, "Company wiki", false, 2, 1, "http://wiki.example.org/Research", 39168, 4, true, 1);
  Add(t, research, "Annual reports", false, 2, 0, "http://docs.example.net/reports/2026", 16711680, 3, false, 2);
  Add(t, 0, "Suppliers", true, 2, 1, "", 0, 0, false, 1);
  Add(t, 0, "Shared by Ann", true, 1, 0, "", 0, 0, false, 2);
  Add(t, 0, "Mail", false, 2, 1, "http://mail.example.com/", 10027161, 1, true, 0);
  Add(t, 0, "Maps", false, 2, 0, "http://maps.example.org/", 0, 2, false, 1);
  Add(t, 0, "Book shop (Ann)", false, 1, 0, "http://shop.example.com/books", 39321, 0, false, 2);
  if (argc > 2) Add(t, 0, "Log-in page", false, 1, 0, argv[2], 0, 0, false, 3);
  CloseEncryptedTable(t);
  TRegistry reg;
  if (reg.OpenKey("\\Software\\Quillmarsh\\Velmorant\\Settings", true)) {
    reg.WriteString("first_started", "1");
    reg.WriteString("check_def_browser", "0");
  }
  std::printf("favourites added to %s\n", qPrintable(folder));
  return 0;
}
