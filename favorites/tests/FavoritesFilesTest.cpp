// Saving favourites to files and loading them into the tables: round trips
// through both formats, the log-in rule, GUIDs and privacy of loaded rows,
// and a damaged file read whole or refused whole.
#include "favorites/FavoritesCipher.h"
#include "favorites/FavoritesSaveLoad.h"
#include "favorites/tests/FavoritesFixture.h"

#include <QFile>

namespace velm::test {
namespace {

using namespace velm::favorites;

// The icon that MakeTree gives the bank link.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

class FavoritesFilesTest : public FavoritesFixture {
 protected:
  void SetUp() override {
    FavoritesFixture::SetUp();
    // User 1 owns the whole of MakeTree's tree except the link "Theirs".
    user = {1, true};
  }

  // Works on either connection, so a test can save from one set of tables and load into another.
  FavoritesFiles Files(TAdsConnection* c) {
    FavoritesFiles f;
    f.conn = c;
    // Looked up at each call, so a test can change `user` later and the same object acts for the
    // new one.
    f.user = [this] { return user; };
    f.key = QString::fromLatin1(kDefaultLoginCipherKey);
    f.savePasswords = true;
    // A fixed clock: with the real time two saves could differ in their stamp and never compare
    // equal.
    f.now = [] { return QDateTime(QDate(2026, 12, 13), QTime(10, 20, 30)); };
    return f;
  }

  // Returns the new row's DBID, read after Post and before the table closes, or 0 for a table
  // without that field. MakeTree hangs its child rows on the result.
  int Insert(TAdsConnection* c, const char* table, const QVariantMap& values) {
    TAdsTable t(c);
    t.SetTableName(table);
    OpenEncryptedTable(t);
    t.Append();
    for (auto it = values.begin(); it != values.end(); ++it) t.FieldByName(it.key())->SetValue(it.value());
    t.Post();
    TField* id = t.FindField("DBID");
    const int dbid = id ? id->AsInteger() : 0;
    CloseEncryptedTable(t);
    return dbid;
  }
  void Set(int dbid, const QVariantMap& values) {
    TAdsTable t(&conn);
    t.SetTableName("favorites");
    OpenEncryptedTable(t);
    // A wrong id must stop here, or Edit would change whichever row is current.
    ASSERT_TRUE(t.Locate("DBID", dbid));
    t.Edit();
    for (auto it = values.begin(); it != values.end(); ++it) t.FieldByName(it.key())->SetValue(it.value());
    t.Post();
    CloseEncryptedTable(t);
  }
  int Count(TAdsConnection* c, const QString& table) {
    TAdsQuery q(c);
    q.AdsStmtSetTablePassword(table, TablePassword(table));
    q.SQL.SetText("select count(*) from " + table);
    q.Open();
    return q.Fields(0)->AsInteger();
  }

  // A folder tree with everything the files carry: log-in data with a
  // learned form, an icon, page settings, markup and non-Latin titles, a
  // link holding a link, an empty folder and another user's link.
  void MakeTree() {
    // The rows are added to an empty table and so get the ids 1 to 6 in the order written here,
    // which the GUID loop at the end counts on.
    const int research = Add({0, "Research <&>\"'", true, 1, 2, 0});
    const int bank = Add({research, "Bank & Co", false, 1, 1, 1, "https://bank.example/login?a=1&b=\"2\""});
    Set(bank, {{"LOGIN", true}, {"RATING", 4}, {"COLOR", 255}, {"GRAPHICS", false}, {"NO_SCRIPTS", true}, {"STICKY_TITLE", true}});
    Insert(&conn, "favorites_login", {{"LINK_ID", bank}, {"METHOD", 1}, {"START_URL", "https://bank.example/"},
                                      {"FORM_INDEX", 0}, {"LOGIN", "alice0189"}, {"PASSWORD", "p<4&\"ss"},
                                      {"LOGIN_NAME", "user"}, {"PASSWORD_NAME", "pw"}, {"SUBMIT_TYPE", 1}});
    // A learned form hangs together by ids: link, form, element, detail. Each row has to be posted
    // before the next can name it.
    const int form = Insert(&conn, "link_form", {{"LINK_ID", bank}, {"SUBMIT", true}, {"FORM_NUM", 0}, {"PAGE_ID", 0}});
    const int element = Insert(&conn, "link_element", {{"FORM_ID", form}, {"TYPE", "select-one"}, {"TAG", "SELECT"},
                                                       {"ELEMENT_NUM", 3}, {"NAME", "branch"}, {"VALUE", "north"}, {"CHECKED", true}});
    Insert(&conn, "link_detail", {{"ELEMENT_ID", element}, {"ELEMENT_NUM", 3}, {"LABEL", "North <1>"}, {"VALUE", "north"}, {"CHECKED", true}});
    Insert(&conn, "fav_ico", {{"FAV_ID", bank}, {"ICO", kPng}});
    // Order 0 puts this before the bank link, which has order 1 though it was added earlier; files
    // must follow that order and not the ids.
    const int paper = Add({research, "Статья 研究", false, 1, 0, 0, "https://ru.example/статья"});
    Add({paper, "Supplement", false, 1, 0, 0, "https://ru.example/supplement"});
    Add({research, "Empty", true, 1, 2, 1});
    // User 2's link is public (privacy 0), so it goes into user 1's files as well.
    Add({0, "Theirs", false, 2, 0, 2, "https://theirs.example/"});
    // Pads the number to nine digits: row 1 gets "G000000001".
    for (int id = 1; id <= 6; ++id) Set(id, {{"GUID", QString("G%1").arg(id, 9, 10, QChar('0'))}});
  }

  QByteArray Saved(FavoritesFiles& files, FavoritesFileType type, const QString& name) {
    const QString path = home.root() + "/" + name;
    QString error;
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(files.Save(0, type, path, &error)) << error.toStdString();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
};

// Comparing the bytes of a second save covers every field that the file carries without naming
// each one: whatever the load lost or changed would show as a difference.
TEST_F(FavoritesFilesTest, BothFormatsRoundTripByteIdentically) {
  MakeTree();
  for (const auto& [type, name] : {std::pair{FavoritesFileType::Xml, QString("tree.xml")},
                                   std::pair{FavoritesFileType::Html, QString("tree.html")}}) {
    SCOPED_TRACE(name.toStdString());
    FavoritesFiles files = Files(&conn);
    const QByteArray first = Saved(files, type, name);
    // Another installation loads it at its top level and saves it again.
    TempHome other;
    // The second installation has no favourites yet, so the file's GUIDs are free there and can
    // come back unchanged.
    ASSERT_TRUE(CopyCheckedFolder(other.dataFolder()));
    TAdsConnection conn2;
    conn2.SetConnectPath(other.dataFolder());
    conn2.Connect();
    FavoritesFiles files2 = Files(&conn2);
    const ParsedFavoritesFile parsed = files2.Parse(home.root() + "/" + name);
    ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
    // An empty folder name stores the items at the level given, without a folder around them. The
    // 6 are all of MakeTree's rows, the link of user 2 included.
    EXPECT_EQ(files2.Store(0, QString(), parsed), 6);
    const QByteArray second = Saved(files2, type, "again-" + name);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(first.contains("Статья 研究"));
    EXPECT_TRUE(first.contains("Research &lt;&amp;&gt;&quot;'"));
    EXPECT_FALSE(first.contains("alice0189"));  // log-in values are ciphered
  }
}

TEST_F(FavoritesFilesTest, OnlyTheUsersOwnLogInValuesGoIntoAFile) {
  MakeTree();
  // Another user's public link with log-in data: the link may go into the file, but bob's values
  // may not.
  const int theirs = Add({0, "Their bank", false, 2, 0, 5, "https://bank.example/"});
  Set(theirs, {{"LOGIN", true}});
  Insert(&conn, "favorites_login", {{"LINK_ID", theirs}, {"FORM_INDEX", 0}, {"LOGIN", "bob"}, {"PASSWORD", "hunter2"}});
  FavoritesFiles files = Files(&conn);
  // The comma runs Saved first, for the file it writes, and then hands the path to Parse.
  const ParsedFavoritesFile back = files.Parse((Saved(files, FavoritesFileType::Xml, "a.xml"), home.root() + "/a.xml"));
  ASSERT_TRUE(back.ok());
  QStringList values;
  // A std::function, because the lambda has to call itself for the children; links can have
  // children too.
  std::function<void(const std::vector<FavoriteFileItem>&)> walk = [&](const std::vector<FavoriteFileItem>& items) {
    for (const FavoriteFileItem& i : items) {
      if (i.login) values << i.title + "=" + i.login->login + "/" + i.login->login2 + "/" + i.login->password;
      walk(i.children);
    }
  };
  walk(back.items);
  // The empty middle part is the second log-in value, which the bank link never had. For the other
  // user's link each value is replaced by the marker #smart#.
  EXPECT_EQ(values, QStringList({"Bank & Co=alice0189//p<4&\"ss", "Their bank=#smart#/#smart#/#smart#"}));
  // With fav_save_pass off even the user's own values stay out.
  files.savePasswords = false;
  const ParsedFavoritesFile smart = files.Parse((Saved(files, FavoritesFileType::Xml, "b.xml"), home.root() + "/b.xml"));
  // `walk` appends, so the first result has to go.
  values.clear();
  walk(smart.items);
  EXPECT_EQ(values, QStringList({"Bank & Co=#smart#/#smart#/#smart#", "Their bank=#smart#/#smart#/#smart#"}));
}

TEST_F(FavoritesFilesTest, ALoadedFileKeepsFreeGuidsAndItsPrivacyIntoANewFolder) {
  MakeTree();
  FavoritesFiles files = Files(&conn);
  Saved(files, FavoritesFileType::Xml, "tree.xml");
  // The loading user is neither owner of the saved rows; `files` takes up the change by itself.
  user = {3, false};
  const ParsedFavoritesFile parsed = files.Parse(home.root() + "/tree.xml");
  int folder = 0;
  // Returns 6 again: the new folder is handed back through `folder` and not counted.
  EXPECT_EQ(files.Store(0, "Loaded", parsed, &folder), 6);
  ASSERT_GT(folder, 0);
  EXPECT_EQ(Field(folder, "TITLE").toString(), "Loaded");
  EXPECT_EQ(Field(folder, "PRIVATE").toInt(), fpPrivate);
  // Every GUID of the file is taken already: the new rows have their own.
  TAdsQuery q(&conn);
  q.AdsStmtSetTablePassword("favorites", TablePassword("favorites"));
  q.SQL.SetText("select count(distinct GUID), count(*) from favorites");
  q.Open();
  // Six rows from MakeTree, six loaded ones and the folder "Loaded". As many different GUIDs as
  // rows means that no two share one.
  EXPECT_EQ(q.Fields(0)->AsInteger(), 13);
  EXPECT_EQ(q.Fields(1)->AsInteger(), 13);
  q.Close();
  q.SQL.SetText("select TITLE, PRIVATE, USERID, STICKY_TITLE from favorites where USERID=3 order by DBID");
  q.Open();
  QStringList rows;
  // Title, privacy and sticky title; field 2, the user, is skipped because the query already fixes
  // it.
  for (; !q.Eof(); q.Next())
    rows << q.Fields(0)->AsString() + ":" + q.Fields(1)->AsString() + ":" + q.Fields(3)->AsString();
  // The file's privacy comes back (the theirs link was public); sticky titles too.
  EXPECT_EQ(rows, QStringList({"Loaded:2:", "Research <&>\"':2:", "Empty:2:", "Статья 研究:0:", "Supplement:0:",
                               "Bank & Co:1:True", "Theirs:0:"}));
}

TEST_F(FavoritesFilesTest, AnItemWithoutPrivacyLoadsPrivate) {
  // The item below has no privacy element at all.
  const QString path = home.root() + "/p.xml";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<?xml version=\"1.0\" ?>\r\n<CONTENT><APP><NAME>Velmorant</NAME>\r\n<DATA>favorites</DATA>\r\n"
          "<FILE_VERSION>1.00</FILE_VERSION></APP>\r\n<I><TITLE>a</TITLE><IS_FOLDER>0</IS_FOLDER><URL>u</URL>"
          "<SETTINGS></SETTINGS></I>\r\n</CONTENT>\r\n");
  // Closing flushes the text to disk before Parse opens the same path.
  f.close();
  FavoritesFiles files = Files(&conn);
  files.Store(0, QString(), files.Parse(path));
  // Stored without a folder around it in an empty table, the item itself is row 1.
  EXPECT_EQ(Field(1, "PRIVATE").toInt(), fpPrivate);
}

// Deleting any one character of a small file either leaves a file that is
// read in full (a value changed) or one that is refused with nothing stored.
TEST_F(FavoritesFilesTest, EveryOneCharacterDeletionIsReadWholeOrRefusedWhole) {
  const int folder = Add({0, "F", true, 1, 2, 0});
  const int link = Add({folder, "Login <page>", false, 1, 2, 0, "https://a.example/?x=1&y=2"});
  Set(link, {{"LOGIN", true}, {"RATING", 3}});
  Insert(&conn, "favorites_login", {{"LINK_ID", link}, {"FORM_INDEX", 0}, {"LOGIN", "me"}, {"PASSWORD", "0<9"}});
  FavoritesFiles files = Files(&conn);
  QString text = QString::fromUtf8(Saved(files, FavoritesFileType::Xml, "small.xml"));
  // Each character costs a parse and perhaps a load, so the file has to stay small.
  ASSERT_LT(text.size(), 1000);
  // The loads go into separate tables, so the rows that were saved are not counted with them.
  TempHome other;
  ASSERT_TRUE(CopyCheckedFolder(other.dataFolder()));
  TAdsConnection conn2;
  conn2.SetConnectPath(other.dataFolder());
  conn2.Connect();
  FavoritesFiles target = Files(&conn2);
  const QString path = other.root() + "/cut.xml";
  int whole = 0, refused = 0;
  for (int i = 0; i < text.size(); ++i) {
    // Starts from the full text each time, so exactly one character is missing. Cutting the
    // decoded text, not its bytes, keeps the file valid UTF-8.
    QString cut = text;
    cut.remove(i, 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(cut.toUtf8());
    f.close();
    // Counted anew each round, because accepted loads pile up in the target.
    const int before = Count(&conn2, "favorites");
    const ParsedFavoritesFile parsed = target.Parse(path);
    if (parsed.ok()) target.Store(0, "Loaded", parsed);
    const int added = Count(&conn2, "favorites") - before;
    if (parsed.ok()) {
      ++whole;
      // The folder "Loaded", "F" and the link in it. One or two rows would mean that a damaged
      // file was read in part.
      EXPECT_EQ(added, 3) << "deleting character " << i << " ('" << text.mid(i, 1).toStdString() << "') read a part";
    } else {
      ++refused;
      EXPECT_EQ(added, 0) << "deleting character " << i << " stored rows of a refused file";
    }
  }
  // Both outcomes must occur; if every file were refused, or none, the loop would have tested only
  // one of its two rules.
  EXPECT_GT(whole, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace velm::test
