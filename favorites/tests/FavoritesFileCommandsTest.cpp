// The favourites file commands as the menu runs them on a started data
// module, their file dialogs answered as a user would: values too long for
// their fields, damaged and deep files, the import's offered file and root
// folder, and the saved file's permissions.
#include <gtest/gtest.h>

#include "favorites/FavImportfrm.h"
#include "favorites/FavSLfrm.h"
#include "favorites/FavoritesCipher.h"
#include "favorites/FavoritesFileRows.h"
#include "favorites/FavoritesFilesPorts.h"
#include "favorites/FavoritesXmlFile.h"
#include "favorites/Install.h"
#include "platform/ads/AdsQuery.h"
#include "store/tests/DataModuleSupport.h"
#include "testsupport/WaitUntil.h"

#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTimer>

namespace velm::test {
namespace {

using namespace velm::favorites;

// Runs `answer` on the first modal dialog of type D that shows within the
// tests' wait limit; the flag returned tells whether one did.
template <class D>
std::shared_ptr<bool> WhenShown(std::function<void(D*)> answer) {
  // Shared, because the timer's handler sets the flag long after this function has returned. Call
  // this before the code that opens the dialog: a modal dialog blocks its caller, and only the
  // event loop it runs lets the timer fire.
  auto shown = std::make_shared<bool>(false);
  auto* poll = new QTimer;
  QElapsedTimer deadline;
  deadline.start();
  // Captured by value, since the locals are gone when the timer fires.
  QObject::connect(poll, &QTimer::timeout, [poll, deadline, answer, shown] {
    // A modal dialog of another type does not match, so several waits can run at once, each for
    // its own dialog.
    D* d = dynamic_cast<D*>(QApplication::activeModalWidget());
    // Past the deadline the poll falls through, cleans up and leaves the flag false.
    if (!d && deadline.elapsed() < velm::test::kWaitLimitMs) return;
    // Stopped before the answer runs: an answer may open a further dialog with its own event loop,
    // where this timer would fire again and answer twice. deleteLater is used because the timer is
    // still inside its own signal.
    poll->stop();
    poll->deleteLater();
    if (!d) return;
    *shown = true;
    answer(d);
  });
  poll->start(5);
  return shown;
}

// Typed into the name box, as the user does: the dialog ignores selectFile
// once that box has the focus, which its activation gives it sooner or later.
void ChooseFile(QFileDialog* d, const QString& path) {
  d->findChild<QLineEdit*>("fileNameEdit")->setText(path);
  // QFileDialog declares accept() protected, so it is called by name through the meta-object.
  QMetaObject::invokeMethod(d, "accept");
}

// Replaces whatever the path held, so a test may write the same name twice.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Starts a data module with ann logged in, so that the commands run through the same ports as in
// the program, with their messages collected in `dialogs.messages`.
class FavoritesFileCommandsTest : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    // The user must exist before DataModuleCreate, which logs her in with the attempt queued
    // below.
    ann = AddUser("ann", "secret");
    favorites::Create();
    favorites::Connect();
    MakeModule();
    login.attempts = {{"ann", "secret"}};
    dm->DataModuleCreate();
    // The tests read rows and settings through `dm`, so a failed log-in ends the set-up here.
    ASSERT_EQ(dm->UserId, ann);
  }

  // Favorites › Load: the open dialog picks `path`; the folder dialog, when
  // the file was read, names the new folder "Loaded".
  bool Load(const QString& path, bool read = true) {
    // Both answers are queued before the command starts, because the command does not return until
    // its dialogs are closed. They wait side by side, each ignoring the other's dialog.
    WhenShown<QFileDialog>([path](QFileDialog* d) { ChooseFile(d, path); });
    // Stays null when `read` is false: the file is expected to be refused before the folder dialog
    // comes up.
    std::shared_ptr<bool> asked;
    if (read)
      asked = WhenShown<TfrmFavLoadDialog>([](TfrmFavLoadDialog* d) {
        d->e->setText(QStringLiteral("Loaded"));
        d->bOk->click();
      });
    const bool loaded = favoritesFilesPort.Get()->LoadFavoritesFromFile(QString(), true);
    // Checked after the command, when the flag is final; a load that never asked for the folder
    // fails here.
    if (asked) EXPECT_TRUE(*asked);
    return loaded;
  }

  // Gives each row as its cells joined by "|", in the order of the select list. An empty value
  // leaves an empty cell, so a folder's title and address read "Bookmarks|".
  QStringList Rows(const QString& sql) {
    TAdsQuery q(dm->AdsConnection1);
    // Both tables get their password up front, so that a query may use either or join them.
    for (const char* t : {"favorites", "favorites_login"})
      q.AdsStmtSetTablePassword(QLatin1String(t), TablePassword(QLatin1String(t)));
    q.SQL.SetText(sql);
    q.Open();
    QStringList rows;
    for (; !q.Eof(); q.Next()) {
      QStringList cells;
      for (int i = 0; i < q.FieldCount(); ++i) cells << q.Fields(i)->AsString();
      rows << cells.join(u'|');
    }
    q.Close();
    return rows;
  }
  int Favorites() { return Rows("select count(*) from favorites").value(0).toInt(); }

  int ann = 0;
};

// Log-in data is attached only when a password is given; otherwise `login` stays null and the item
// is a plain link.
FavoriteFileItem Link(const QString& title, const QString& url, const QString& password = {}) {
  FavoriteFileItem i;
  i.title = title;
  i.url = url;
  if (!password.isEmpty()) {
    i.login = std::make_shared<FavoriteFileLogin>();
    i.login->formIndex = QStringLiteral("0");
    i.login->login = QStringLiteral("ann");
    i.login->password = password;
  }
  return i;
}

TEST_F(FavoritesFileCommandsTest, ValuesTooLongForTheirFieldsAreNeverCutSilently) {
  // The title has 108 characters and is stored with 100. A shortened title still serves, while a
  // cut address or password would be wrong, so those items are skipped instead.
  const QString longTitle = QString(108, u't');
  // On either side of the password's limit: 30 characters must be stored whole and 37 refused.
  const QString fits = QString(30, u'p'), tooLong = QString(37, u'p');
  const std::vector<FavoriteFileItem> items = {
      Link(longTitle, "https://title.example/"), Link("Bank", "https://bank.example/", tooLong),
      Link("Long address", "https://long.example/" + QString(300 - 21, u'a')),
      Link("Just fits", "https://fits.example/" + QString(255 - 21, u'a'), fits)};
  const QString path = home.root() + "/long.xml";
  // Written with the module's own stamp and cipher key, so the load can decipher the passwords and
  // measure their real length.
  WriteFile(path, FavoritesXmlLines(items, MakeFavoritesStamp(clock, dm->fav_cipher_key), dm->fav_cipher_key)
                      .join("\r\n")
                      .toUtf8());
  ASSERT_TRUE(Load(path));
  // Skipped items are named in file order, "Bank" for its password and "Long address" for its
  // address of 300 characters.
  EXPECT_EQ(dialogs.messages, QStringList({"2 items skipped: address or password too long (\"Bank\", \"Long address\")\n"
                                           "1 title shortened"}));
  // The outer join keeps links without a log-in row, with an empty last cell. The folder "Loaded"
  // is filtered out by IS_FOLDER.
  const QStringList loaded = Rows(
      "select f.TITLE, length(f.URL), l.PASSWORD from favorites f left outer join favorites_login l on l.LINK_ID=f.DBID "
      "where f.IS_FOLDER=false order by f.DBID");
  EXPECT_EQ(loaded, QStringList({QString(100, u't') + "|22|", "Just fits|255|" + fits}));
}

// What a load leaves out is named, counted in the singular when one, and
// leaves no folder behind that held nothing else.
TEST_F(FavoritesFileCommandsTest, ALoadNamesWhatItSkippedAndLeavesNoFolderEmptiedByIt) {
  // 21 and 300 characters make 321, well past the 255 that fit.
  const QString tooLong = "https://long.example/" + QString(300, u'a');
  // Vault holds nothing but a link that gets skipped, so it must vanish; the folder below was
  // empty in the file already and must stay.
  FavoriteFileItem vault;
  vault.title = "Vault";
  vault.folder = true;
  vault.children = {Link("Deep", tooLong)};
  FavoriteFileItem empty;
  empty.title = "Empty in the file";
  empty.folder = true;
  const auto write = [&](const QString& name, const std::vector<FavoriteFileItem>& items) {
    const QString path = home.root() + "/" + name;
    WriteFile(path, FavoritesXmlLines(items, MakeFavoritesStamp(clock, dm->fav_cipher_key), dm->fav_cipher_key)
                        .join("\r\n")
                        .toUtf8());
    return path;
  };
  ASSERT_TRUE(Load(write("some.xml", {vault, empty, Link("Kept", "https://kept.example/")})));
  EXPECT_EQ(dialogs.messages, QStringList({"1 item skipped: address or password too long (\"Deep\")"}));
  // Vault is gone, and so is its link. "Empty in the file" comes through although it holds nothing
  // either.
  EXPECT_EQ(Rows("select TITLE from favorites order by DBID"), QStringList({"Loaded", "Empty in the file", "Kept"}));

  // Nothing of the file fits: no folder is made for it.
  dialogs.messages.clear();
  // The load still counts as done and still asks for the folder, which Load checks; only the rows
  // are missing.
  ASSERT_TRUE(Load(write("none.xml", {vault, Link("Also long", tooLong)})));
  EXPECT_EQ(dialogs.messages,
            QStringList({"2 items skipped: address or password too long (\"Deep\", \"Also long\")"}));
  // The three rows of the first load, with no second "Loaded" among them.
  EXPECT_EQ(Favorites(), 3);

  // A file that is no favourites file is named.
  dialogs.messages.clear();
  // This has the outer CONTENT element but no header naming it a favourites file, so it is refused
  // before the folder dialog.
  const QString junk = home.root() + "/junk.xml";
  WriteFile(junk, "<CONTENT>no favourites</CONTENT>");
  EXPECT_FALSE(Load(junk, false));
  EXPECT_EQ(dialogs.messages, QStringList({"Invalid file: " + QDir::toNativeSeparators(junk)}));
}

// The import wizard's counters count what was stored, not what the source held.
TEST_F(FavoritesFileCommandsTest, TheImportCountsOnlyWhatItStored) {
  const QString file = home.root() + "/bookmarks.html";
  // Under the heading lie the folder "Too long" with one link of 321 characters, the folder "Fine"
  // with A, and B beside them.
  WriteFile(file, ("<H1>Bookmarks</H1>\r\n<DL><p>\r\n<DT><H3>Too long</H3>\r\n<DL><p>\r\n"
                   "<DT><A HREF=\"https://long.example/" + QString(300, u'a') + "\">Long</A>\r\n</DL><p>\r\n"
                   "<DT><H3>Fine</H3>\r\n<DL><p>\r\n<DT><A HREF=\"https://a.example/\">A</A>\r\n</DL><p>\r\n"
                   "<DT><A HREF=\"https://b.example/\">B</A>\r\n</DL><p>\r\n").toUtf8());
  const QByteArray savedHome = qgetenv("HOME");
  // HOME points to a folder that does not exist, so the bookmarks of whoever runs the test play no
  // part. It is put back after the import.
  qputenv("HOME", QFile::encodeName(home.root() + "/no-profiles"));
  QString folders, items;
  WhenShown<TfrmFavoritesImport>([&](TfrmFavoritesImport* form) {
    // Queued from inside the wizard's answer and ahead of the clicks, because the click that opens
    // the file dialog does not return until that dialog is closed.
    WhenShown<QFileDialog>([&](QFileDialog* d) { ChooseFile(d, file); });
    form->rgApp->button(1)->click();
    form->bImport->click();
    // The counters are read while the form is still open.
    folders = form->eFolders->text();
    items = form->eItems->text();
    form->bClose->click();
  });
  favoritesImportPort.Get()->ShowFavoritesImport();
  qputenv("HOME", savedHome);
  EXPECT_EQ(dialogs.messages, QStringList({"1 item skipped: address or password too long (\"Long\")"}));
  // The bookmark file's heading is a folder of its own, inside the import's root folder.
  EXPECT_EQ(Rows("select TITLE from favorites where IS_FOLDER=true and PARENTID<>0 order by DBID"),
            QStringList({"Bookmarks", "Fine"}));
  // Bookmarks and Fine. "Too long" lost its only link and is not counted, nor is the root folder.
  EXPECT_EQ(folders, "2");
  // A and B.
  EXPECT_EQ(items, "2");
}

TEST_F(FavoritesFileCommandsTest, DeepCutAndJunkFilesGiveAMessageAndLeaveTheFavoritesAlone) {
  const QByteArray list = "<DT><A HREF=\"https://a.example/\">a</A>\r\n";
  // An inner folder of 100 links and then 50 links beside it. Half of the bytes end among the
  // inner 100, so the cut file leaves two lists open.
  QByteArray whole = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n<H1>Bookmarks</H1>\r\n<DL><p>\r\n<DT><H3>Folder</H3>\r\n<DL><p>\r\n" +
                     list.repeated(100) + "</DL><p>\r\n" + list.repeated(50) + "</DL><p>\r\n";
  QByteArray noise(2 * 1024 * 1024, Qt::Uninitialized);
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  QRandomGenerator random(49);
  for (char& c : noise) c = char(random.bounded(256));
  // A proper header, so that deep.xml is refused for its depth and not as an unknown file.
  const QString xmlHead = "<?xml version=\"1.0\" ?>\r\n<CONTENT><APP><NAME>Velmorant</NAME>\r\n<DATA>favorites</DATA>\r\n"
                          "<FILE_VERSION>1.00</FILE_VERSION></APP>\r\n";
  // The XML nests 10000 folders and the HTML 100000, both properly closed, so only the limit of
  // 100 levels can refuse them. An empty message means that just the ending of the text is
  // checked, as what the reader finds wrong with noise is left open.
  const struct {
    const char* name;
    QByteArray bytes;
    QString message;
  } cases[] = {
      {"deep.xml",
       (xmlHead + QString("<I><TITLE>f</TITLE>\r\n<IS_FOLDER>1</IS_FOLDER>\r\n<SETTINGS>\r\n\r\n</SETTINGS>\r\n").repeated(10000) +
        QString("</I>\r\n").repeated(10000) + "</CONTENT>\r\n")
           .toUtf8(),
       "The file deep.xml nests folders deeper than 100 levels; nothing was loaded."},
      {"deep.html",
       "<H1>x</H1>\r\n<DL><p>\r\n" + QByteArray("<DT><H3>f</H3>\r\n<DL><p>\r\n").repeated(100000) +
           QByteArray("</DL><p>\r\n").repeated(100000) + "</DL><p>\r\n",
       "The file deep.html nests folders deeper than 100 levels; nothing was loaded."},
      {"cut.html", whole.left(whole.size() / 2),
       "The file cut.html ended early (a list is not closed); nothing was loaded."},
      {"junk.html", noise, {}},
  };
  // Taken once: as no case may store anything, it holds for the whole loop.
  const int before = Favorites();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.messages.clear();
    const QString path = home.root() + "/" + c.name;
    WriteFile(path, c.bytes);
    EXPECT_FALSE(Load(path, false));
    // Has to stop the test, since the lines below read element 0.
    ASSERT_EQ(dialogs.messages.size(), 1);
    if (!c.message.isEmpty()) EXPECT_EQ(dialogs.messages[0], c.message);
    else EXPECT_TRUE(dialogs.messages[0].endsWith("nothing was loaded.")) << dialogs.messages[0].toStdString();
    EXPECT_EQ(Favorites(), before);
  }
  // The whole file loads: a folder of 100 links and 50 more beside it.
  dialogs.messages.clear();
  // The same bytes uncut must load, which shows that the cut alone caused the refusal above.
  WriteFile(home.root() + "/whole.html", whole);
  EXPECT_TRUE(Load(home.root() + "/whole.html"));
  EXPECT_EQ(dialogs.messages, QStringList());
  // The folder "Loaded", the file's own "Folder" and 150 links. The file's heading adds no row
  // here, unlike in the import.
  EXPECT_EQ(Favorites(), before + 1 + 1 + 150);
}

TEST_F(FavoritesFileCommandsTest, ImportOffersTheProfilesFileAndNamesTheRootByTheLogInName) {
  // Ann has no names, and her saved session is taken up without the log-in dialog.
  WithTable("users", [&](TAdsTable& t) {
    // This leaves only the lambda; the check of both names further down catches a row that was not
    // changed.
    ASSERT_TRUE(t.Locate("USERID", ann));
    t.Edit();
    t.FieldByName("FIRST")->SetAsString(QString());
    t.Post();
  });
  SetAdmin(3, 30.0 / 1440, true);
  // The first round logs in through the dialog and leaves a saved session; the second has no
  // attempt queued and must start from that session.
  for (bool typed : {true, false}) {
    // The old module is destroyed before the next is made, as it would be between two runs of the
    // program.
    dm.reset();
    MakeModule();
    if (typed) login.attempts = {{"ann", "secret", true}};
    dm->DataModuleCreate();
  }
  ASSERT_EQ(login.shown, 2);  // the first start of the fixture and the typed one
  ASSERT_EQ(dm->UserId, ann);
  ASSERT_TRUE(dm->UserFirst.isEmpty() && dm->UserLast.isEmpty());

  // Laid out like a Firefox profile below HOME, where the import is to find it.
  const QString profile = home.root() + "/profile-home/.mozilla/firefox/abc.default/bookmarks.html";
  WriteFile(profile, "<DL><p>\r\n<DT><A HREF=\"https://stale.example/\">stale</A>\r\n</DL><p>\r\n");
  const QString chosen = home.root() + "/fresh.html";
  // The title is broken over two lines: the line break and the two spaces must become one space.
  WriteFile(chosen, "<H1>Bookmarks</H1>\r\n<DL><p>\r\n<DT><A HREF=\"https://fresh.example/\">A long\r\n  title</A>\r\n</DL><p>\r\n");
  const QByteArray savedHome = qgetenv("HOME");
  qputenv("HOME", QFile::encodeName(home.root() + "/profile-home"));
  QStringList offered;
  WhenShown<TfrmFavoritesImport>([&](TfrmFavoritesImport* form) {
    WhenShown<QFileDialog>([&](QFileDialog* d) {
      // Read before ChooseFile types over the name box, so it holds what the dialog offered by
      // itself.
      offered = d->selectedFiles();
      ChooseFile(d, chosen);
    });
    form->rgApp->button(1)->click();
    form->bImport->click();
    form->bClose->click();
  });
  favoritesImportPort.Get()->ShowFavoritesImport();
  qputenv("HOME", savedHome);
  // The profile's file is offered, not taken: the user chose another.
  EXPECT_EQ(offered, QStringList({profile}));
  // With no first or last name the root folder takes the log-in name. The stale link is absent, so
  // the profile's file was not read in as well.
  EXPECT_EQ(Rows("select TITLE, URL from favorites order by DBID"),
            QStringList({"Imported from NN - ann|", "Bookmarks|", "A long title|https://fresh.example/"}));
}

TEST_F(FavoritesFileCommandsTest, ASavedFileIsReadableByItsOwnerOnly) {
  // One file that does not exist yet and one that group and others may read: a new file must start
  // out narrow, and an old one must be narrowed.
  const QString fresh = home.root() + "/fresh.xml", old = home.root() + "/old.html";
  WriteFile(old, "old");
  ASSERT_TRUE(QFile::setPermissions(old, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                             QFileDevice::ReadOther));
  for (const QString& path : {fresh, old}) {
    SCOPED_TRACE(path.toStdString());
    WhenShown<QFileDialog>([path](QFileDialog* d) {
      // Queued first, because the question whether to replace the file comes up while ChooseFile
      // is still accepting the dialog. Only the old file raises it.
      WhenShown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });  // replace it
      ChooseFile(d, path);
    });
    favoritesFilesPort.Get()->SaveFavoritesToFile(0, "Favorites");
    // Qt reports the current user's rights next to the owner's. Those bits are masked out, which
    // leaves owner, group and others to compare.
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The old content had three bytes, so this also proves that the file was really rewritten.
    EXPECT_GT(QFileInfo(path).size(), 100);
  }
  EXPECT_EQ(dialogs.messages, QStringList());
}

}  // namespace
}  // namespace velm::test
