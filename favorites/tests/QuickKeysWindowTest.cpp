// The favourites installed on a started data module: the wiring, the Quick
// Keys window and its file.
#include <gtest/gtest.h>

#include "favorites/Aliasesfrm.h"
#include "favorites/FavoritesModel.h"
#include "favorites/FavoritesStore.h"
#include "favorites/Icondm.h"
#include "favorites/Install.h"
#include "platform/ads/DataSet.h"
#include "store/DataModulePorts.h"
#include "store/QuickKeyFile.h"
#include "shell/SiteIconPort.h"
#include "store/tests/DataModuleSupport.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace velm::test {
namespace {

using favorites::TfrmAliases;

// Save and open both answer with `file`, so a test that sets it once writes and then reads the
// same path. The messages checked below are collected by the base class.
class FileDialogs : public RecordingDialogs {
 public:
  QString file;
  QString SaveFileName(QWidget*) override { return file; }
  QString OpenFileName(QWidget*) override { return file; }
};

class QuickKeysWindowTest : public DataModuleTest {
 protected:
  // The user and the queued log-in attempt must exist before DataModuleCreate, because ann has to
  // be logged in when it returns. The dialogs are set before that call too. The fatal assertion at
  // the end keeps a test body from running without her.
  void SetUp() override {
    DataModuleTest::SetUp();
    ann = AddUser("ann", "secret");
    favorites::Create();
    favorites::Connect();
    MakeModule();
    dm->Dialogs = &files;
    login.attempts = {{"ann", "secret"}};
    dm->DataModuleCreate();
    ASSERT_EQ(dm->UserId, ann);
  }

  // The user's quick keys as "ID>parent ID" lines, sorted.
  QStringList Keys() {
    // PARENT_ID holds the DBID of another row, so a first pass maps DBIDs to names and a second
    // one builds the lines; a parent may stand after its child in the table. A parent that is not
    // in the map gives an empty name, so a top-level key "news" reads "news>".
    QMap<int, QString> names;
    TDataSet* t = dm->tblQK;
    for (int r = 0; r < t->RecordCount(); ++r)
      names[t->RowValue(r, t->FieldByName("DBID")->Index()).toInt()] = t->RowValue(r, t->FieldByName("ID")->Index()).toString();
    QStringList lines;
    for (int r = 0; r < t->RecordCount(); ++r)
      lines << t->RowValue(r, t->FieldByName("ID")->Index()).toString() + ">" +
                   names.value(t->RowValue(r, t->FieldByName("PARENT_ID")->Index()).toInt());
    lines.sort();
    return lines;
  }
  // Returns the DBID of the new row, read after Post. The table still stands on that row, and the
  // tests rely on this when they read its GUID next.
  int AddFavorite(const QString& title, const QString& url) {
    dm->tblLinks->Append();
    dm->tblLinks->FieldByName("PARENTID")->SetAsInteger(0);
    dm->tblLinks->FieldByName("TITLE")->SetAsString(title);
    dm->tblLinks->FieldByName("URL")->SetAsString(url);
    dm->tblLinks->Post();
    return dm->tblLinks->FieldByName("DBID")->AsInteger();
  }
  FileDialogs files;
  int ann = 0;
};

TEST_F(QuickKeysWindowTest, TheFavouritesAreInstalledOnTheStartedModule) {
  EXPECT_NE(qobject_cast<TdmIcon*>(dm->dmIcon), nullptr);
  EXPECT_EQ(siteIconPort.Get(), qobject_cast<TdmIcon*>(dm->dmIcon));
  EXPECT_TRUE(favoriteLookupPort.Installed());
  EXPECT_TRUE(quickKeysFormPort.Installed());
  EXPECT_TRUE(dm->aAliases->isEnabled());
  ASSERT_NE(favorites::Store(), nullptr);
  ASSERT_NE(favorites::MainTree(), nullptr);
  // Rows posted through the module's tables get the store's defaults and a GUID.
  const int id = AddFavorite("Shop", "http://shop.test/");
  const QString guid = dm->tblLinks->FieldByName("GUID")->AsString();
  EXPECT_EQ(guid.size(), 10);
  EXPECT_EQ(dm->tblLinks->FieldByName("USERID")->AsInteger(), ann);
  EXPECT_EQ(favoriteLookupPort.Get()->VisibleFavoriteDbidOfGuid(guid), id);
  // A key bound to it expands to the favourite's launch link.
  ASSERT_TRUE(dm->LinkQuickKey(guid, "shop", "http://shop.test/"));
  // The key was given a plain address, but being bound to a favourite it expands to a link that
  // carries the GUID first and the address after it.
  EXPECT_EQ(dm->ExpandQuickKey("shop"), "zaziv://fav/launch?" + guid + ":http://shop.test/");
  // The main tree shows it.
  favorites::MainTree()->ResetFavoritesTree();
  EXPECT_EQ(favorites::MainTree()->Picture(), "Favorites\n  Shop [3]\n");
  // The module is destroyed inside the test so that the state after it can be checked: the icon
  // port must be empty and the store gone.
  dm.reset();
  dmKestrova = nullptr;
  EXPECT_FALSE(siteIconPort.Installed());
  EXPECT_EQ(favorites::Store(), nullptr);
}

TEST_F(QuickKeysWindowTest, AddRefusesEmptyAndDuplicateKeysAndDropsGoIntoFoldersOnly) {
  TfrmAliases form(dm.get());
  form.eShortcut->setText("  news ");
  form.eURL->setText("http://news.test/");
  form.bAdd->click();
  EXPECT_EQ(form.eShortcut->text(), "news");
  // The first click left the trimmed "news" in the edit, so this one tries to add the same key
  // again and gets the duplicate message. The blank text afterwards gets the other one.
  form.bAdd->click();
  form.eShortcut->setText("   ");
  form.bAdd->click();
  EXPECT_EQ(files.messages, QStringList({favorites::kShortcutExists, favorites::kSpecifyShortcut}));
  form.bAddFolder->click();
  EXPECT_EQ(Keys(), QStringList({"new folder>", "news>"}));

  // DropOn takes DBIDs, the dragged row first and the target second. Of the three drops only the
  // key onto the folder may change a parent; a folder dropped on itself would become its own
  // parent.
  const int folder = dm->tblQK->LookupValue("ID", "new folder", "DBID").toInt();
  const int key = dm->tblQK->LookupValue("ID", "news", "DBID").toInt();
  EXPECT_FALSE(form.DropOn(folder, key));   // a key takes no drop
  EXPECT_TRUE(form.DropOn(key, folder));
  EXPECT_FALSE(form.DropOn(folder, folder));
  EXPECT_EQ(Keys(), QStringList({"new folder>", "news>new folder"}));

  // A new key goes beside the current row, inside the folder here.
  form.SelectRow(key);
  form.eShortcut->setText("mail");
  form.bAdd->click();
  EXPECT_EQ(Keys(), QStringList({"mail>new folder", "new folder>", "news>new folder"}));
}

TEST_F(QuickKeysWindowTest, SavedKeysComeBackUnchangedAndUnsafeOnesAreSkipped) {
  const int fav = AddFavorite("Shop", "http://shop.test/");
  const QString guid = dm->tblLinks->FieldByName("GUID")->AsString();
  ASSERT_TRUE(dm->LinkQuickKey(guid, "shop", "http://shop.test/"));
  {
    TfrmAliases form(dm.get());
    form.bAddFolder->click();
    form.eShortcut->setText("odd");
    // The characters & and < have a meaning in XML, so they must be escaped on saving for the file
    // to load again.
    form.eURL->setText("http://q.test/?a=1&b=<2>");
    form.bAdd->click();
    files.file = home.root() + "/keys.xml";
    form.bSave->click();
    // Three rows exist by now, but the message counts the two keys, "shop" and "odd", and not the
    // folder.
    EXPECT_EQ(files.messages.last(), "2" + QString(favorites::kItemsSaved));
    form.bLoad->click();
    // Both keys are still in the table, so loading the file just saved imports nothing new.
    EXPECT_EQ(files.messages.last(), "0" + QString(favorites::kUniqueItemsImported));
  }
  EXPECT_EQ(dm->ExpandQuickKey("odd"), "http://q.test/?a=1&b=<2>");
  EXPECT_EQ(dm->ExpandQuickKey("shop"), "zaziv://fav/launch?" + guid + ":http://shop.test/");
  EXPECT_GT(fav, 0);

  // Keys bound to a favourite nobody has, or standing for a command, stay out.
  QFile f(files.file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QString text = QString::fromUtf8(f.readAll());
  f.close();
  // The entries go in front of the two saved keys. On loading, "ghost" and "cmd" are skipped,
  // "fresh" is imported and the two known keys enter neither count, hence 1 imported and 2
  // skipped. The made-up GUID has ten characters like a real one.
  text.replace("<ALIASES>", "<ALIASES>\r\n<ALIAS><ID>ghost</ID><URL>http://g.test/</URL><GUID>NoSuchOne1</GUID></ALIAS>"
                            "<ALIAS><ID>cmd</ID><URL>zaziv://xray/</URL><GUID></GUID></ALIAS>"
                            "<ALIAS><ID>fresh</ID><URL>http://fresh.test/</URL><GUID></GUID></ALIAS>");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.toUtf8());
  f.close();
  TfrmAliases form(dm.get());
  form.bLoad->click();
  EXPECT_TRUE(files.messages.last().startsWith("1" + QString(favorites::kUniqueItemsImported))) << files.messages.last().toStdString();
  EXPECT_TRUE(files.messages.last().contains("2 items skipped"));
  // A key that is not known expands to itself, so getting the name back shows that it was not
  // stored.
  EXPECT_EQ(dm->ExpandQuickKey("ghost"), "ghost");
  EXPECT_EQ(dm->ExpandQuickKey("cmd"), "cmd");
  EXPECT_EQ(dm->ExpandQuickKey("fresh"), "http://fresh.test/");
}

// Folders nested 100,000 deep: refused with a message, nothing imported, no crash.
TEST_F(QuickKeysWindowTest, ADeepFileIsRefusedWithAMessage) {
  // The tags are balanced, with a single key in the innermost folder, so it is the depth that gets
  // the file refused and not broken markup.
  QString items;
  for (int i = 0; i < 100000; ++i) items += "<FOLDER><ID>f</ID>";
  items += "<ALIAS><ID>deep</ID><URL>http://deep.test/</URL><GUID></GUID></ALIAS>";
  for (int i = 0; i < 100000; ++i) items += "</FOLDER>";
  files.file = home.root() + "/deep.xml";
  QFile f(files.file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(("<?xml version=\"1.0\"?>\n<CONTENT>\n<APP><NAME>JU</NAME><DATA>aliases</DATA>"
           "<FILE_VERSION>1.00</FILE_VERSION></APP>\n<ALIASES>\n" + items + "</ALIASES>\n</CONTENT>\n").toUtf8());
  f.close();
  TfrmAliases form(dm.get());
  form.bLoad->click();
  EXPECT_EQ(files.messages.last(), kQuickKeysTooDeep);
  // No rows at all: the outer folders must not be left behind either when the file is refused.
  EXPECT_EQ(dm->tblQK->RecordCount(), 0);
  EXPECT_EQ(dm->ExpandQuickKey("deep"), "deep");
}

}  // namespace
}  // namespace velm::test
