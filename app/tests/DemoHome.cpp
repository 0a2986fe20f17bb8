// Prepares a program folder for trying Velmorant by hand, as the app tests
// start it: tables made by the checker, one user "tester" (password
// "tester") whose saved session the start takes up without asking, and the
// registry values of a finished first start under $XDG_CONFIG_HOME, two
// tips of the day and a keyword tree "Business" for the Keensight sheet;
// more users, each with his name as password, when named after the folder.
// Usage: app_demo_home <program folder> [<user name>…]
#include "app/tests/PreparedHome.h"

#include <QCoreApplication>
#include <cstdio>
#include <functional>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: app_demo_home <program folder> [<user name>…]\n");
    return 2;
  }
  const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  const int id = velm::test::PrepareLoggedInHome(folder + "/data");
  if (id <= 0) {
    std::fprintf(stderr, "the folder could not be prepared\n");
    return 1;
  }
  // Two tips of the day, one with a link.
  TAdsConnection conn;
  conn.SetConnectPath(folder + "/data");
  conn.Connect();
  for (const char* tip : {"Press <b>Ctrl+Q</b> to edit your <a href=\"http://127.0.0.1:8765/two.html\">Quick Keys</a>.",
                          "Pages opened from a page appear under it in the tab tree."})
    velm::test::EditTable(conn, "ju_panel_item", true, [&](TAdsTable& t) {
      t.FieldByName("PANEL_ID")->SetAsInteger(1);
      t.FieldByName("DELETED")->SetAsBoolean(false);
      t.FieldByName("CONTENT")->SetAsString(QString::fromUtf8(tip));
    });
  // A keyword tree: folders, keywords, an alias and a case-sensitive keyword.
  const auto dbid = [&](const char* table, const std::function<void(TAdsTable&)>& f) {
    TAdsTable t(&conn);
    t.SetTableName(table);
    OpenEncryptedTable(t);
    t.Append();
    f(t);
    t.Post();
    const int key = t.FieldByName("DBID")->AsInteger();
    CloseEncryptedTable(t);
    return key;
  };
  const int tree = dbid("ks_tree_keywords", [&](TAdsTable& t) {
    t.FieldByName("USER_ID")->SetAsInteger(id);
    t.FieldByName("LABEL")->SetAsString("Business");
  });
  const auto row = [&](int parent, const char* text, bool folder = false, bool alias = false, bool exact = false) {
    return dbid("ks_keywords", [&](TAdsTable& t) {
      t.FieldByName("TREE_ID")->SetAsInteger(tree);
      t.FieldByName("PARENT_ID")->SetAsInteger(parent);
      t.FieldByName("TEXT")->SetAsString(QString::fromUtf8(text));
      t.FieldByName("CATONLY")->SetAsBoolean(folder);
      t.FieldByName("IS_ALIAS")->SetAsBoolean(alias);
      t.FieldByName("CASE_SENSITIVE")->SetAsBoolean(exact);
    });
  };
  const int finance = row(0, "Finance", true);
  const int bank = row(finance, "bank");
  row(bank, "banking", false, true);
  row(finance, "bank account");
  row(finance, "loan");
  row(finance, "interest rate");
  const int deals = row(0, "Deals", true);
  row(deals, "merger");
  row(deals, "acquisition");
  row(deals, "IPO", false, false, true);
  const int people = row(0, "People", true);
  row(people, "chief executive");
  row(people, "board");
  // With each user's password, for the log-in dialog: a log-in in the run,
  // or a later start that takes up no saved session.
  std::printf("user tester, password tester, id %d\n", id);
  for (int i = 2; i < argc; ++i) {
    const QString name = QString::fromLocal8Bit(argv[i]);
    const int other = velm::test::EditTable(conn, "users", true, [&](TAdsTable& t) {
      t.FieldByName("USERNAME")->SetAsString(name);
      t.FieldByName("PASSWORD")->SetAsString(velm::test::Md5Of(name));
    });
    std::printf("user %s, password %s, id %d\n", argv[i], argv[i], other);
  }
  return 0;
}
