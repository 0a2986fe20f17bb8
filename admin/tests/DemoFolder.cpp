// Prepares a program folder for trying the console by hand: the checker's
// run creates the tables, then a few users, permitted hours, events,
// tracking and audit rows are written. Usage: admin_demo_folder <folder>
#include "admin/Admin_maindm.h"
#include "checker/CheckRun.h"
#include "platform/ads/AdsTable.h"
#include "store/Constantsu.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {

// Opens the table, appends and posts one row, then closes it again, so each call stands alone and
// no table stays open between rows. The map's keys must be field names of that table.
void Add(TAdsConnection& conn, const QString& table, const QVariantMap& values) {
  TAdsTable t(&conn);
  t.SetTableName(table);
  OpenEncryptedTable(t);
  t.Append();
  for (auto it = values.begin(); it != values.end(); ++it) t.FieldByName(it.key())->SetValue(it.value());
  t.Post();
  CloseEncryptedTable(t);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: admin_demo_folder <program folder>\n");
    return 2;
  }
  const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(folder);
  velm::CheckRun run(folder);
  run.Run();
  // The tables come from this run, so a critical error ends here with code 1, before anything
  // connects or writes rows.
  if (run.CriticalError()) {
    std::fprintf(stderr, "%s\n", qPrintable(run.ErrorLog().join('\n')));
    return 1;
  }
  TAdsConnection conn;
  conn.SetConnectPath(folder + "/data");
  conn.Connect();
  const QString pw = velm::admin::PasswordDigest("secret1");
  const struct {
    const char *name, *first, *last, *title, *email;
    bool admin, audit;
  } users[] = {{"ann", "Ann", "Archer", "Research lead", "ann@example.org", true, true},
               {"bob", "Bob", "Baker", "Analyst", "bob@example.org", false, true},
               {"cy", "Cy", "Cole", "Intern", "cy@example.org", false, false}};
  for (const auto& u : users)
    Add(conn, "users", {{"USERNAME", u.name}, {"PASSWORD", pw}, {"FIRST", u.first}, {"LAST", u.last},
                        {"TITLE", u.title}, {"EMAIL", u.email}, {"ADMIN", u.admin}, {"ADVANCED_AUDIT", u.audit}});
  // Ann may not log in at night (22:00-6:00) nor on Sunday; Saturday afternoon half-hours.
  QString mask(168, 'A');
  // Hour h of day d sits at index d * 24 + h, which gives the 168 characters; day 0 is Sunday and
  // day 6 Saturday.
  for (int day = 0; day < 7; ++day)
    for (int h : {0, 1, 2, 3, 4, 5, 22, 23}) mask[day * 24 + h] = 'P';
  mask.replace(0, 24, QString(24, 'P'));
  // Indexes 157 to 161, the hours from 13:00 to 18:00. None of them was set to 'P' above, so the
  // night hours stay as they are.
  for (int h = 13; h < 18; ++h) mask[6 * 24 + h] = 'M';
  // The users rows carry no id, so 1 here counts on ann having got that number as the first row
  // added.
  Add(conn, "user_policy", {{"USER_ID", 1}, {"DAY", mask}});
  const QDateTime now = QDateTime::currentDateTime();
  int n = 0;
  // The braces are evaluated left to right, so USER_ID reads n before EVENT_TIME raises it. The
  // first row has user 0 and lies five hours back; the tenth (n = 9) has user 1 and lies three and
  // a half hours back.
  for (int id : {100, 101, 103, 1, 1, 105, 102, 101, 103, 102})
    Add(conn, "event", {{"USER_ID", n < 1 ? 0 : 1}, {"EVENT_ID", id}, {"EVENT_TIME", now.addSecs(-3600 * 5 + 600 * n++)},
                        {"EVENT_TEXT", id == 105 ? "outside the permitted hours" : ""}});
  Add(conn, "tracking", {{"USER_ID", 1}, {"URL", "http://news.example.org/markets/today"},
                         {"REFERRER", "http://search.example.com/?q=markets"}, {"ACCESS_TIME", now.addSecs(-1200)}});
  const char* paths[] = {"news.example.org/markets", "wiki.example.org/Research", "mail.example.com",
                         "docs.example.net/reports/2026", "shop.example.com/books", "maps.example.org"};
  int i = 0;
  for (const char* p : paths) {
    for (int user : {1, 2}) {
      // The remainders spread the figures without randomness: i = 4 gives 3 + 28 % 23 = 8 accesses
      // and 0.02 * (1 + 20 % 11) = 0.2 for TIME_SPEND, five minutes ago.
      Add(conn, "audit", {{"USER_ID", user}, {"PATH", p}, {"ACCESS_TIME", now.addSecs(-60 * (i + 1))},
                          {"ACCESSES", 3 + (i * 7) % 23}, {"TIME_SPEND", 0.02 * (1 + (i * 5) % 11)}});
      ++i;
    }
  }
  std::printf("prepared %s (users ann, bob, cy; password \"secret1\")\n", qPrintable(folder));
  return 0;
}
