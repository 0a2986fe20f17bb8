/*
 * Drives the data module's per-user tables: quick keys and their import file, tips, blocked
 * counters and manager windows, history lists and keyword trees. The fixture creates two users,
 * ann and bob; a test seeds rows, logs one of them in with StartAs, acts through the module and
 * then compares the module's filtered view with the rows read straight from the table. Rows of the
 * other user are there to show that nothing crosses over. SwitchTo changes the user while the
 * module keeps running.
 */
#include <gtest/gtest.h>

#include "platform/ads/AdsQuery.h"
#include "store/DataModulePorts.h"
#include "store/QuickKeyFile.h"
#include "store/Xmlu.h"
#include "store/tests/DataModuleSupport.h"
#include "testsupport/WaitUntil.h"

#include <QAction>
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>

namespace velm::test {
namespace {

// The default name, kind and version are the ones LoadQK accepts, so a test gets a refusal by
// changing one of them. `items` goes in as it is, which lets a test pass damaged markup.
QString QuickKeysFile(const QString& items, const QString& name = "JU", const QString& kind = "aliases",
                      const QString& version = "1.00") {
  return "<?xml version=\"1.0\"?>\n<CONTENT>\n<APP><NAME>" + name + "</NAME><DATA>" + kind +
         "</DATA><FILE_VERSION>" + version + "</FILE_VERSION></APP>\n<ALIASES>\n" + items +
         "</ALIASES>\n</CONTENT>\n";
}

// The ID and URL are escaped, so a URL with "&" survives the round trip; the GUID is not. Without
// a GUID the element is still written, but empty.
QString Key(const QString& id, const QString& url, const QString& guid = QString()) {
  return "<ALIAS><ID>" + XmlEscape(id) + "</ID><URL>" + XmlEscape(url) + "</URL><GUID>" + guid + "</GUID></ALIAS>\n";
}

// `inner` is ready-made markup, so folders nest by passing the result of another Folder() call.
// The ID is not escaped and must hold no markup characters.
QString Folder(const QString& id, const QString& inner) { return "<FOLDER><ID>" + id + "</ID>" + inner + "</FOLDER>\n"; }

// It is a QObject as well as a TipView so that a test can pass it to the tip actions as their
// sender.
class FakeTip : public QObject, public TipView {
 public:
  void WriteTipHtml(const QStringList& html) override {
    page = html.join('\n');
    // Counts the pages written, so a test can prove that nothing was shown even where the text
    // would have been the same.
    ++writes;
  }
  int Tag() const override { return tag; }
  void SetTag(int dbid) override { tag = dbid; }
  QString page;
  // Holds the DBID of the tip on show; stepping to the next or previous tip starts from it.
  int tag = 0;
  int writes = 0;
};

class PerUserTablesTest : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    // The users have to exist before StartAs logs in; the returned ids are later compared with the
    // module's UserId and the USER_ID of its rows.
    ann = AddUser("ann", "secret");
    bob = AddUser("bob", "secret");
  }

  TdmKestrova& StartAs(int user) {
    // Scripts a single log-in attempt. An id other than ann's logs in as bob, so the check on
    // UserId below also catches a wrong id passed by a test.
    login.attempts = {{user == ann ? "ann" : "bob", "secret"}};
    Start();
    EXPECT_EQ(dm->UserId, user);
    return *dm;
  }

  // Another user takes over the module's tables, as the log-in does.
  void SwitchTo(int user) {
    // The field and the tables move together, so that the rows shown and the rows added later
    // belong to the same user. User 0 is used for nobody being logged in.
    dm->UserId = user;
    dm->SwitchUserTables(user);
  }

  QString WriteFile(const QString& text) {
    // The running number gives each file of a test its own name, so a later file does not
    // overwrite an earlier one.
    const QString path = home.dataFolder() + "/../quickkeys-" + QString::number(++files) + ".xml";
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    // The file is closed when `f` goes out of scope on return, so the text is flushed before the
    // caller loads it.
    return path;
  }

  struct QkRow {
    int user, parent;
    QString id, guid, url;
    bool folder;
  };
  // Returns the rows of all users, not just those the logged-in user sees, and copies them so that
  // they stay usable after the table is gone.
  std::vector<QkRow> QkRows() {
    std::vector<QkRow> rows;
    WithTable("qk", [&](TAdsTable& t) {
      for (t.First(); !t.Eof(); t.Next())
        rows.push_back({t.FieldByName("USER_ID")->AsInteger(), t.FieldByName("PARENT_ID")->AsInteger(),
                        t.FieldByName("ID")->AsString(), t.FieldByName("GUID")->AsString(),
                        t.FieldByName("URL")->AsString(), t.FieldByName("IS_FOLDER")->AsBoolean()});
    });
    return rows;
  }
  int AddQk(int user, int parent, const QString& id, bool folder, const QString& guid = QString(),
            const QString& url = QString()) {
    int dbid = 0;
    WithTable("qk", [&](TAdsTable& t) {
      t.Append();
      t.FieldByName("USER_ID")->SetAsInteger(user);
      t.FieldByName("PARENT_ID")->SetAsInteger(parent);
      t.FieldByName("ID")->SetAsString(id);
      t.FieldByName("IS_FOLDER")->SetAsBoolean(folder);
      t.FieldByName("GUID")->SetAsString(guid);
      t.FieldByName("URL")->SetAsString(url);
      t.Post();
      // The DBID is not set here but read back after the post; tests pass it on as the parent of
      // further rows.
      dbid = t.FieldByName("DBID")->AsInteger();
    });
    return dbid;
  }
  QStringList Ids() {
    QStringList ids;
    for (const QkRow& r : QkRows()) ids << r.id;
    // Sorted so that a comparison does not depend on the table's row order.
    ids.sort();
    return ids;
  }

  int ann = 0, bob = 0, files = 0;
};

// ---- Quick-keys file ---------------------------------------------------------

// The favourites the user sees, as the favourites store would answer.
class KnownFavorites : public FavoriteLookupPort {
 public:
  QStringList guids;
  // 1 stands for any existing favourite; 0 means the user sees none with this GUID, and the import
  // then skips the key.
  int VisibleFavoriteDbidOfGuid(const QString& guid) override { return guids.contains(guid) ? 1 : 0; }
};

TEST_F(PerUserTablesTest, ImportBuildsTheTreeAndAgainAddsNothingTwice) {
  TdmKestrova& m = StartAs(ann);
  KnownFavorites favorites;
  favorites.guids = {"ABCDEFGHIJ"};
  favoriteLookupPort.Install(&favorites);
  const QString file = WriteFile(QuickKeysFile(
      Key("news", "http://news.example/?a=1&b=2") +
      Folder("Work", Key("mail", "http://mail.example/") + Folder("Deep", Key("wiki", "http://wiki.example/"))) +
      Key("bound", "http://fav.example/", "ABCDEFGHIJ") + Key("stranger", "http://x.example/", "UNKNOWN123") +
      // Command addresses in any form the engine would still read as one.
      Key("run", " ZAZIV://xray/") + Key("run2", QChar(1) + QString("zaziv://xray/")) + Key("run3", "za\tziv://xray/") +
      Key("run4", "Velmorant:about")));
  m.LoadQK(file);
  // The lookup is a local object, so it has to be taken off the port before the test ends. The
  // later imports run without a favourites store and must still leave six rows.
  favoriteLookupPort.Uninstall(&favorites);
  // The four are news, mail, wiki and bound. Work and Deep get rows too but are not counted, which
  // is why six rows follow. The five skipped are stranger and the four run keys.
  EXPECT_TRUE(Log().contains("TdmKestrova::LoadQK: 4 unique items imported.")) << Log().toStdString();
  EXPECT_TRUE(Log().contains("TdmKestrova::LoadQK: 5 items skipped")) << Log().toStdString();
  std::vector<QkRow> rows = QkRows();
  ASSERT_EQ(rows.size(), 6u);
  std::map<QString, QkRow> byId;
  std::map<int, QString> folderOfDbid;
  for (const QkRow& r : rows) {
    EXPECT_EQ(r.user, ann);
    byId[r.id] = r;
  }
  EXPECT_TRUE(byId["Work"].folder);
  // Parent 0 is the top level.
  EXPECT_EQ(byId["Work"].parent, 0);
  EXPECT_EQ(byId["news"].url, "http://news.example/?a=1&b=2");
  EXPECT_EQ(byId["bound"].guid, "ABCDEFGHIJ");
  EXPECT_NE(byId["mail"].parent, 0);
  // mail and Deep both lie in Work, so they share a parent that is not 0; wiki lies one level
  // further down, in Deep, and so has another.
  EXPECT_EQ(byId["mail"].parent, byId["Deep"].parent);
  EXPECT_NE(byId["wiki"].parent, byId["mail"].parent);
  EXPECT_EQ(m.tblQK->RecordCount(), 6);  // the table shows the new rows

  // The same file again: keys are updated in place, folders reused.
  m.LoadQK(file);
  EXPECT_TRUE(Log().contains("TdmKestrova::LoadQK: 0 unique items imported."));
  EXPECT_EQ(QkRows().size(), 6u);
  // A changed URL updates the key where it stands, even when the file moves it.
  m.LoadQK(WriteFile(QuickKeysFile(Key("wiki", "http://wiki2.example/"))));
  for (const QkRow& r : QkRows())
    if (r.id == "wiki") EXPECT_EQ(r.url, "http://wiki2.example/");
  EXPECT_EQ(QkRows().size(), 6u);
}

TEST_F(PerUserTablesTest, RefusedFilesAreLoggedAndImportNothing) {
  TdmKestrova& m = StartAs(ann);
  const QString good = Key("a", "http://a.example/") + Folder("F", Key("b", "http://b.example/"));
  // The message is searched for within the log. The plain "Invalid file" therefore ends in a line
  // break, or it could not be told from "Invalid file (2)" and "(3)".
  struct Case {
    QString text, message;
  };
  // Most cases hold the good items ahead of the fault, so an import that stored rows while still
  // reading would leave a, F and b behind and fail the check for an empty table.
  const Case cases[] = {
      {"junk", "TdmKestrova::LoadQK: Invalid file\n"},
      {QuickKeysFile(good, "Velmorant"), "TdmKestrova::LoadQK: Invalid file (2)"},
      {QuickKeysFile(good, "JU", "favorites"), "TdmKestrova::LoadQK: Invalid file (2)"},
      {QuickKeysFile(good, "JU", "aliases", "1.0"), "TdmKestrova::LoadQK: Unknown version"},
      {QuickKeysFile(good, "JU", "aliases", "1.01"), "TdmKestrova::LoadQK: Unknown version"},
      {QString(QuickKeysFile(good)).replace("ALIASES>", "KEYS>"), "TdmKestrova::LoadQK: Invalid file (3)"},
      // Damaged half-way: tags crossed, a key never closed, the file cut short.
      {QuickKeysFile(good + "<FOLDER><ID>G</ID><ALIAS><ID>c</ID><URL>x</URL></FOLDER></ALIAS>" + Key("d", "http://d/")),
       "TdmKestrova::LoadQK: Damaged file, nothing imported"},
      {QuickKeysFile(good + "<FOLDER><ID>G</ID><ALIAS><ID>c</ID><URL>x</URL></FOLDER>" + Key("d", "http://d/")),
       "TdmKestrova::LoadQK: Invalid file\n"},
      {QuickKeysFile(good + good + good).left(250), "TdmKestrova::LoadQK: Invalid file\n"},
  };
  for (const Case& c : cases) {
    // Starts each case with no log, so a message from the case before cannot satisfy the check.
    QFile::remove(LogFilePath());
    clock = clock.addSecs(61);  // the same notice within a minute would only be counted
    m.LoadQK(WriteFile(c.text));
    EXPECT_TRUE(Log().contains(c.message)) << c.message.toStdString() << "\n" << Log().toStdString();
    EXPECT_FALSE(Log().contains("imported.")) << c.message.toStdString();
    EXPECT_TRUE(QkRows().empty()) << c.message.toStdString();
  }
  QFile::remove(LogFilePath());
  m.LoadQK(home.dataFolder() + "/no-such-file.xml");
  EXPECT_TRUE(Log().contains("TdmKestrova::LoadQK: Cannot read"));
}

TEST(QuickKeyFile, ElementsMustNestInOrder) {
  // Attributes, loose text and a processing instruction do not disturb the nesting.
  EXPECT_TRUE(XmlElementsNest(u"<A><B>x</B><C a=\"1\">y</C></A> text <?pi?>"));
  // The refused forms are, in turn, crossed closing tags, an element left open, a closing tag with
  // nothing open, and a last tag without its ">".
  EXPECT_FALSE(XmlElementsNest(u"<A><B>x</A></B>"));
  EXPECT_FALSE(XmlElementsNest(u"<A><B>x</B>"));
  EXPECT_FALSE(XmlElementsNest(u"</A>"));
  EXPECT_FALSE(XmlElementsNest(u"<A>x</A"));
}

TEST(QuickKeyFile, EveryOneCharacterDamageIsReadOrRefusedWhole) {
  const QString good = QuickKeysFile(Key("a", "http://a/") +
                                     Folder("F", Key("b", "http://b/") + Folder("G", Key("c", "http://c/"))));
  std::vector<QuickKeyItem> items;
  ASSERT_EQ(ParseQuickKeyFile(good, &items), QuickKeyFileStatus::Ok);
  // Two items stand at the top level. The folder comes first in the result although the file lists
  // the key "a" before it, so callers cannot count on file order.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].folder);
  EXPECT_EQ(items[0].children.size(), 2u);
  EXPECT_EQ(items[1].id, "a");
  int refused = 0;
  for (int i = 0; i < good.size(); ++i) {
    // Dropping one character from an ID or URL leaves a readable file, so an Ok status is allowed
    // here. What is ruled out is a refusal that still hands over items.
    const QString damaged = QString(good).remove(i, 1);
    const QuickKeyFileStatus status = ParseQuickKeyFile(damaged, &items);
    if (status != QuickKeyFileStatus::Ok) {
      ++refused;
      // The same vector serves all rounds, so this also proves that a refusal clears what an
      // earlier successful read left in it.
      EXPECT_TRUE(items.empty()) << i;
    }
  }
  // Without at least one refusal the check inside the loop would never have run.
  EXPECT_GT(refused, 0);
}

// ---- Quick-key table -----------------------------------------------------------

TEST_F(PerUserTablesTest, DeletingAFolderRemovesItsSubtreeOnly) {
  // The tree is top > (mid > leaf, key) with "other" beside it, so the delete has to reach two
  // levels down.
  const int top = AddQk(ann, 0, "top", true);
  const int mid = AddQk(ann, top, "mid", true);
  AddQk(ann, mid, "leaf", false);
  AddQk(ann, top, "key", false);
  AddQk(ann, 0, "other", false);
  AddQk(bob, top, "bobs", false);  // another user's row under the same parent id stays
  TdmKestrova& m = StartAs(ann);
  ASSERT_TRUE(m.tblQK->Locate("DBID", top));
  m.tblQK->Delete();
  EXPECT_EQ(Ids(), QStringList({"bobs", "other"}));
  // The module's table shows ann's rows alone, so it counts just "other", while Ids() also sees
  // the row of bob.
  EXPECT_EQ(m.tblQK->RecordCount(), 1);
  EXPECT_TRUE(dialogs.messages.isEmpty());  // folders and unbound keys are not asked about
}

TEST_F(PerUserTablesTest, DeletingABoundKeyAsksFirst) {
  const int bound = AddQk(ann, 0, "bound", false, "ABCDEFGHIJ");
  TdmKestrova& m = StartAs(ann);
  dialogs.confirmAnswer = false;
  ASSERT_TRUE(m.tblQK->Locate("DBID", bound));
  // A refusal leaves Delete by way of EAbort, so callers must expect the exception; the row stays
  // in place.
  EXPECT_THROW(m.tblQK->Delete(), EAbort);
  EXPECT_EQ(dialogs.messages.last(), "This Quick Key is linked to a bookmark. Are you sure you want to delete it?");
  EXPECT_EQ(QkRows().size(), 1u);
  dialogs.confirmAnswer = true;
  // The cursor is still on the key after the refused delete, so no new Locate is needed.
  m.tblQK->Delete();
  EXPECT_TRUE(QkRows().empty());
}

TEST_F(PerUserTablesTest, KeysBoundToFavourites) {
  const int folder = AddQk(ann, 0, "folder", true, "", "");
  AddQk(ann, folder, "plain", false, "", "http://plain/");
  AddQk(ann, 0, "fav", false, "ABCDEFGHIJ", "http://fav/");
  // Nine characters, one short of a GUID, so this key counts as unbound throughout the test.
  AddQk(ann, 0, "short", false, "ABCDEFGHI", "http://short/");
  AddQk(bob, 0, "bobs", false, "KLMNOPQRST", "http://bob/");
  TdmKestrova& m = StartAs(ann);

  struct Image {
    QString id;
    int image;
  };
  // The image is 2 for a folder, 1 for a key with a ten-character GUID and 0 for any other key.
  for (const Image& c : std::vector<Image>{{"folder", 2}, {"plain", 0}, {"fav", 1}, {"short", 0}}) {
    ASSERT_TRUE(m.tblQK->Locate("ID", c.id));
    EXPECT_EQ(m.tblQK->FieldByName("IMAGE_INDEX")->AsInteger(), c.image) << c.id.toStdString();
  }
  // The loop left the cursor on "short", a top-level key. QuickKeyParentId follows the cursor, so
  // it changes with the Locate below.
  EXPECT_EQ(m.QuickKeyParentId, 0);
  ASSERT_TRUE(m.tblQK->Locate("ID", "plain"));
  EXPECT_EQ(m.QuickKeyParentId, folder);

  EXPECT_EQ(m.QuickKeyOfGuid("ABCDEFGHIJ"), "fav");
  // The lookup also moves the table's cursor to the key it found; callers that need their place
  // must keep it themselves.
  EXPECT_EQ(m.tblQK->FieldByName("ID")->AsString(), "fav");
  EXPECT_EQ(m.QuickKeyOfGuid("abcdefghij"), "");   // exact
  EXPECT_EQ(m.QuickKeyOfGuid("ABCDEFGHI"), "");    // 9 characters
  EXPECT_EQ(m.QuickKeyOfGuid("ABCDEFGHIJK"), "");  // 11 characters
  EXPECT_EQ(m.QuickKeyOfGuid("KLMNOPQRST"), "");   // another user's

  // LinkQuickKey gives false when the name is taken by a folder or by a key not bound to this very
  // favourite. A malformed GUID gives true although nothing is stored, so true does not prove that
  // a link exists.
  struct Link {
    QString guid, key;
    bool result;
  };
  const Link links[] = {{"ABCDEFGHIJ", "fav", true},     // already bound to this favourite
                        {"ZZZZZZZZZZ", "fav", false},    // bound to another
                        {"ZZZZZZZZZZ", "plain", false},  // an unbound key
                        {"ZZZZZZZZZZ", "folder", false}, // a folder's name
                        {"short", "anything", true}};    // not a GUID: nothing happens
  for (const Link& l : links) EXPECT_EQ(m.LinkQuickKey(l.guid, l.key, "http://x/"), l.result) << l.key.toStdString();
  // None of the five calls above added a row: four of ann's and one of bob's are still there.
  EXPECT_EQ(QkRows().size(), 5u);
  EXPECT_TRUE(m.LinkQuickKey("ZZZZZZZZZZ", "new", "http://new/"));
  // Puts the cursor on the new key, which is the row the next two checks read.
  EXPECT_EQ(m.QuickKeyOfGuid("ZZZZZZZZZZ"), "new");
  EXPECT_EQ(m.tblQK->FieldByName("USER_ID")->AsInteger(), ann);
  EXPECT_EQ(m.tblQK->FieldByName("URL")->AsString(), "http://new/");

  EXPECT_EQ(m.ExpandQuickKey("plain"), "http://plain/");
  // A bound key expands to a launch address made of its GUID and URL, an unbound one to its bare
  // URL. Input that is not exactly the name of one of the user's keys comes back unchanged, as the
  // next three checks show.
  EXPECT_EQ(m.ExpandQuickKey("fav"), "zaziv://fav/launch?ABCDEFGHIJ:http://fav/");
  EXPECT_EQ(m.ExpandQuickKey("Plain"), "Plain");
  EXPECT_EQ(m.ExpandQuickKey("bobs"), "bobs");
  EXPECT_EQ(m.ExpandQuickKey("http://plain/"), "http://plain/");
}

// ---- Tips ----------------------------------------------------------------------

TEST_F(PerUserTablesTest, TipsStepToBothEndsAndSkipDeletedRows) {
  std::vector<int> visible;
  WithTable("ju_panel_item", [&](TAdsTable& t) {
    // The table may already hold rows, which would upset the list of expected tips. Going back to
    // the first row before each delete keeps the cursor on a row that exists.
    while (!t.IsEmpty()) {
      t.First();
      t.Delete();
    }
    struct Row {
      int panel;
      bool deleted;
    };
    for (const Row r : {Row{1, false}, Row{1, true}, Row{2, false}, Row{1, false}, Row{1, false}}) {
      t.Append();
      t.FieldByName("PANEL_ID")->SetAsInteger(r.panel);
      t.FieldByName("DELETED")->SetAsBoolean(r.deleted);
      t.FieldByName("CONTENT")->SetAsString("tip " + QString::number(t.RecordCount()));
      t.Post();
      // Rows one, four and five pass, so `visible` holds three DBIDs in the order they were added;
      // the steps below are checked against it.
      if (r.panel == 1 && !r.deleted) visible.push_back(t.FieldByName("DBID")->AsInteger());
    }
  });
  TdmKestrova& m = StartAs(ann);
  FakeTip tip;
  // Held by pointer so that the form can be taken away in the middle of the test. `tip` is
  // declared before it and so outlives it.
  auto tipForm = std::make_unique<FakeTipForm>(&tip);

  // The choice is random, so the test checks only that each draw is a visible tip, not which one.
  for (int i = 0; i < 20; ++i) {
    m.aPanelTipRandomExecute(m.aPanelTipRandom);
    EXPECT_NE(std::find(visible.begin(), visible.end(), tip.tag), visible.end());
  }
  EXPECT_TRUE(tip.page.startsWith("<html><head></head><font face=\"Arial, Helvetica, sans-serif\" size=\"2\">\ntip"));
  EXPECT_TRUE(tip.page.endsWith("</body></html>"));

  // Moves the form to the middle tip by hand, as the random draws may have left it on any of the
  // three.
  tip.tag = visible[1];
  m.aPanelTipPreviousExecute(m.aPanelTipPrevious);
  EXPECT_EQ(tip.tag, visible[0]);
  // Reaching the first tip turns Previous off as part of the same step; Next stays on because
  // later tips exist.
  EXPECT_FALSE(m.aPanelTipPrevious->isEnabled());
  EXPECT_TRUE(m.aPanelTipNext->isEnabled());
  m.aPanelTipPreviousExecute(m.aPanelTipPrevious);  // stays on the first
  EXPECT_EQ(tip.tag, visible[0]);

  m.aPanelTipNextExecute(&tip);  // the form itself as the sender
  EXPECT_EQ(tip.tag, visible[1]);
  EXPECT_TRUE(m.aPanelTipPrevious->isEnabled());
  EXPECT_TRUE(m.aPanelTipNext->isEnabled());
  m.aPanelTipNextExecute(m.aPanelTipNext);
  EXPECT_EQ(tip.tag, visible[2]);
  EXPECT_FALSE(m.aPanelTipNext->isEnabled());
  EXPECT_TRUE(m.aPanelTipPrevious->isEnabled());  // the last of several is not the first
  const int writes = tip.writes;
  m.aPanelTipNextExecute(m.aPanelTipNext);  // past the end: nothing shown
  EXPECT_EQ(tip.writes, writes);
  EXPECT_EQ(tip.tag, visible[2]);

  // Without a sender, or without a tip form, nothing happens.
  m.aPanelTipRandomExecute(nullptr);
  EXPECT_EQ(tip.writes, writes);
  tipForm.reset();
  // Goes through the action itself instead of calling the handler, to cover a trigger while no tip
  // form is installed.
  m.aPanelTipRandom->trigger();
  EXPECT_EQ(tip.writes, writes);
}

TEST_F(PerUserTablesTest, NoTipsOrOneTip) {
  WithTable("ju_panel_item", [&](TAdsTable& t) {
    while (!t.IsEmpty()) {
      t.First();
      t.Delete();
    }
    // Rows that are no tips: another panel's, a deleted one.
    for (const auto& [panel, deleted] : {std::pair{2, false}, std::pair{1, true}}) {
      t.Append();
      t.FieldByName("PANEL_ID")->SetAsInteger(panel);
      t.FieldByName("DELETED")->SetAsBoolean(deleted);
      t.FieldByName("CONTENT")->SetAsString("not a tip");
      t.Post();
    }
  });
  TdmKestrova& m = StartAs(ann);
  EXPECT_FALSE(m.HasTips());
  FakeTip tip;
  // Turned on by hand, so that the check below can show that an empty table leaves the actions as
  // they were.
  m.aPanelTipNext->setEnabled(true);
  m.aPanelTipRandomExecute(&tip);
  EXPECT_EQ(tip.writes, 0);
  EXPECT_TRUE(m.aPanelTipNext->isEnabled());

  WithTable("ju_panel_item", [&](TAdsTable& t) {
    t.Append();
    // DELETED is not set for this row, and it still counts as a tip.
    t.FieldByName("PANEL_ID")->SetAsInteger(1);
    t.FieldByName("CONTENT")->SetAsString("only");
    t.Post();
  });
  // The row was posted through WithTable, not through the module's own table, which has to be read
  // again before HasTips() is asked.
  m.tblTip->Refresh();
  EXPECT_TRUE(m.HasTips());
  m.aPanelTipRandomExecute(&tip);
  EXPECT_EQ(tip.writes, 1);
  // A single tip is both the first and the last, so both actions go off.
  EXPECT_FALSE(m.aPanelTipNext->isEnabled());
  EXPECT_FALSE(m.aPanelTipPrevious->isEnabled());
}

// ---- Counters and managers ---------------------------------------------------------

TEST_F(PerUserTablesTest, CountersShowTheirTotalsAndCountAdsFromAnyThread) {
  TdmKestrova& m = StartAs(ann);
  EXPECT_EQ(m.aStatusPopupsBlocked->text(), "0");
  EXPECT_EQ(m.aStatusAdsBlocked->text(), "0");
  // Counting runs no pending event (the engine's window handler counts
  // refusals); the caption and the blink follow on the loop's own turns.
  bool pendingRan = false;
  // This queued call is the probe: if counting ran the event loop itself, the flag would already
  // be set at the check below.
  QMetaObject::invokeMethod(qApp, [&] { pendingRan = true; }, Qt::QueuedConnection);
  m.SetPopupsBlockedCount(m.PopupsBlockedCount + 1);
  m.SetPopupsBlockedCount(m.PopupsBlockedCount + 1);
  EXPECT_FALSE(pendingRan);
  EXPECT_EQ(m.PopupsBlockedCount, 2);
  ASSERT_TRUE(velm::test::WaitUntil([&] { return m.aStatusPopupsBlocked->text() == "2"; }, 60000));
  ASSERT_TRUE(velm::test::WaitUntil([&] { return ActionImageIndex(m.aStatusPopupsBlocked) == 112; }, 60000));

  // 4 threads of 250 calls must give exactly 1000; an update lost between threads would leave a
  // smaller total.
  constexpr int kThreads = 4, kEach = 250;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&m] {
      for (int k = 0; k < kEach; ++k) m.CountAdBlocked();
    });
  // Joining first means that whatever the threads queued for this thread is waiting when the
  // events are processed, so the caption can be compared directly.
  for (auto& t : threads) t.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(m.AdsBlockedCount, kThreads * kEach);
  EXPECT_EQ(m.aStatusAdsBlocked->text(), QString::number(kThreads * kEach));
}

TEST_F(PerUserTablesTest, ManagersOpenOnTheirPagesOnceInstalled) {
  TdmKestrova& m = StartAs(ann);
  // Not installed: nothing happens, nothing fails.
  m.aPopupManagerExecute();
  m.aPagesTreePopupsExecute();
  m.aAdsLogExecute();
  m.aAliasesExecute();
  EXPECT_FALSE(m.aPopupManager->isEnabled());

  QStringList shown;
  // The port is installed from this line on, so the calls above ran without it and the ones below
  // reach the fake.
  FakeBlockingForms blocking;
  blocking.popupManager = [&](int page, const QString* url) {
    shown << "popups " + QString::number(page) + (url ? " " + *url : QString());
  };
  blocking.adsManager = [&](int page) {
    shown << "ads " + QString::number(page);
    // The page is noted before the throw. Both ads calls below must swallow the exception, or the
    // test would end there.
    throw std::runtime_error("swallowed");
  };
  QString selected = "7";
  window.selectedPagesTreeItem = [&](QString* text) {
    *text = selected;
    return !selected.isEmpty();
  };
  window.pageUrl = [](int id, QString* url) {
    // Only page 7 has an address. The selected item's text is read as the page id, so "7" leads
    // here.
    if (id != 7) return false;
    *url = "http://page7/";
    return true;
  };
  m.aStatusPopupsBlocked->trigger();
  m.aPopupLogExecute();
  m.aPagesTreePopupsExecute();
  selected = "x";  // not a number: page 0, none
  m.aPagesTreePopupsExecute();
  selected = "";
  m.aPagesTreePopupsExecute();
  m.aStatusAdsBlocked->trigger();
  m.aAdsLogExecute();
  // In call order: the status action, the log, then the tree item with its page address. The
  // selections "x" and "" add nothing, and both ads calls appear despite the throw.
  EXPECT_EQ(shown, QStringList({"popups 0", "popups 1", "popups 0 http://page7/", "ads 0", "ads 1"}));

  // New rule rows belong to the current user.
  OpenEncryptedTable(m.tblPopups);
  // The user and mode are filled in as soon as the row is appended; the row is cancelled
  // afterwards and so never stored.
  m.tblPopups->Append();
  EXPECT_EQ(m.tblPopups->FieldByName("USER_ID")->AsInteger(), ann);
  EXPECT_EQ(m.tblPopups->FieldByName("MODE")->AsInteger(), 0);
  m.tblPopups->Cancel();
}

// ---- History lists ---------------------------------------------------------------

TEST_F(PerUserTablesTest, HistoryListsFollowTheUser) {
  WithTable("history", [&](TAdsTable& t) {
    for (int i = 0; i < 130; ++i) {
      t.Append();
      t.FieldByName("USER_ID")->SetAsInteger(ann);
      // Padding to three digits makes alphabetical order equal numeric order and lets the number
      // be cut out at position 10 below.
      t.FieldByName("URL")->SetAsString(QString("http://ann%1/").arg(i, 3, 10, QChar('0')));
      // 37 and 130 share no factor, so the 130 rows get each age from 0 to 129 minutes exactly
      // once, in mixed order: row 1 is 37 minutes old, row 4 is 148 - 130 = 18. A list left in
      // insertion order would fail.
      t.FieldByName("LAST_VISITED")->SetAsDateTime(DefaultClock().addSecs(-60 * ((i * 37) % 130)));
      t.Post();
    }
    // One address twice: the recent list keeps both visits and so has three entries, while the
    // list of addresses drops the repeat and has two.
    for (const char* url : {"http://b.example/", "http://a.example/", "http://b.example/"}) {
      t.Append();
      t.FieldByName("USER_ID")->SetAsInteger(bob);
      t.FieldByName("URL")->SetAsString(url);
      t.FieldByName("LAST_VISITED")->SetAsDateTime(DefaultClock());
      t.Post();
    }
  });
  TdmKestrova& m = StartAs(ann);
  m.LoadRecentHistory();
  m.LoadHistoryUrls();
  ASSERT_TRUE(m.RecentHistoryUrls && m.HistoryUrls);
  // The recent list stops at 100 of the 130 rows; the list of addresses has no such limit here.
  ASSERT_EQ(m.RecentHistoryUrls->size(), 100);
  EXPECT_EQ(m.RecentHistoryUrls->first(), "http://ann000/");  // visited last
  for (int i = 0; i < 100; ++i) {
    const int k = (m.RecentHistoryUrls->at(i).mid(10, 3)).toInt();
    // The address at position i must be the one visited i minutes ago.
    EXPECT_EQ((k * 37) % 130, i);  // newest first
  }
  EXPECT_EQ(m.HistoryUrls->size(), 130);
  EXPECT_TRUE(std::is_sorted(m.HistoryUrls->begin(), m.HistoryUrls->end()));

  // Remembered to show that a reload refills the same list object, so a pointer kept elsewhere
  // stays usable after a change of user.
  QStringList* const recent = m.RecentHistoryUrls;
  SwitchTo(bob);
  m.LoadRecentHistory();
  m.LoadHistoryUrls();
  EXPECT_EQ(m.RecentHistoryUrls, recent);  // the same list, rebuilt
  EXPECT_EQ(m.RecentHistoryUrls->size(), 3);
  EXPECT_EQ(*m.HistoryUrls, QStringList({"http://a.example/", "http://b.example/"}));
  SwitchTo(0);
  m.LoadRecentHistory();
  // With no user the list is emptied, not deleted.
  EXPECT_TRUE(m.RecentHistoryUrls->isEmpty());
}

// ---- Keyword trees -----------------------------------------------------------------

TEST_F(PerUserTablesTest, KeywordTreesCascadeAndFollowTheCurrentTree) {
  TdmKestrova& m = StartAs(ann);
  // The new tree becomes the current one after the post, so keywords and criteria added next
  // belong to it without being told.
  const auto addTree = [&](const QString& label) {
    m.tblKSTreeKeywords->Append();
    m.tblKSTreeKeywords->FieldByName("LABEL")->SetAsString(label);
    m.tblKSTreeKeywords->Post();
    EXPECT_EQ(m.tblKSTreeKeywords->FieldByName("USER_ID")->AsInteger(), ann);
    return m.tblKSTreeKeywords->FieldByName("DBID")->AsInteger();
  };
  const auto addKeyword = [&](int parent, const QString& text, bool category, bool alias) {
    // Has to be set before Append, since the new row takes its parent from this field.
    m.KeywordParentId = parent;
    m.tblKSKeywords->Append();
    m.tblKSKeywords->FieldByName("TEXT")->SetAsString(text);
    // Each flag is written only when wanted, so an ordinary keyword is stored with the table's own
    // defaults.
    if (category) m.tblKSKeywords->FieldByName("CATONLY")->SetAsBoolean(true);
    if (alias) m.tblKSKeywords->FieldByName("IS_ALIAS")->SetAsBoolean(true);
    m.tblKSKeywords->Post();
    return m.tblKSKeywords->FieldByName("DBID")->AsInteger();
  };
  const auto addCriteria = [&](const QString& label) {
    m.tblKSCriteria->Append();
    m.tblKSCriteria->FieldByName("LABEL")->SetAsString(label);
    m.tblKSCriteria->Post();
  };
  // Lists each visible keyword as "text:sorting" in table order. It runs the cursor to the end, so
  // a test has to Locate again before it acts on a certain row.
  const auto texts = [&] {
    QStringList l;
    m.tblKSKeywords->Refresh();
    for (m.tblKSKeywords->First(); !m.tblKSKeywords->Eof(); m.tblKSKeywords->Next())
      l << m.tblKSKeywords->FieldByName("TEXT")->AsString() + ":" +
               m.tblKSKeywords->FieldByName("SORTING")->AsString();
    return l.join(' ');
  };

  // No tree exists yet, and the filter on tree 0 keeps the keyword table empty.
  EXPECT_EQ(m.tblKSKeywords->Filter(), "TREE_ID=0");
  const int first = addTree("first");
  EXPECT_EQ(m.tblKSKeywords->Filter(), "TREE_ID=" + QString::number(first));
  const int cat = addKeyword(0, "cat", true, false);
  const int sub = addKeyword(cat, "sub", true, false);
  addKeyword(sub, "deep", false, false);
  addKeyword(cat, "kw", false, false);
  addKeyword(0, "root", false, false);
  addKeyword(0, "alias", true, true);
  addCriteria("crit1");
  // SORTING is worked out by the module: 0 for a category, 1 for a keyword and 2 for an alias,
  // even when the alias is also marked as a category. The rows themselves come in order of their
  // text.
  EXPECT_EQ(texts(), "alias:2 cat:0 deep:1 kw:1 root:1 sub:0");
  EXPECT_EQ(m.tblKSKeywords->FieldByName("TREE_ID")->AsInteger(), first);

  // A new keyword becomes a sibling of the current second-level one.
  ASSERT_TRUE(m.tblKSKeywords->Locate("DBID", sub));
  EXPECT_EQ(m.KeywordParentId, cat);
  m.tblKSKeywords->Append();
  EXPECT_EQ(m.tblKSKeywords->FieldByName("PARENT_ID")->AsInteger(), cat);
  m.tblKSKeywords->Cancel();

  const int second = addTree("second");
  // Adding the second tree moved both detail tables to it, so the rows of the first are out of
  // view but still stored.
  EXPECT_EQ(m.tblKSKeywords->RecordCount(), 0);
  EXPECT_EQ(m.tblKSCriteria->RecordCount(), 0);
  addKeyword(0, "other", false, false);
  addCriteria("crit2");
  ASSERT_TRUE(m.tblKSTreeKeywords->Locate("DBID", first));
  // Moving the cursor in the tree table is enough to bring the first tree's rows back.
  EXPECT_EQ(m.tblKSKeywords->RecordCount(), 6);
  EXPECT_EQ(m.tblKSCriteria->RecordCount(), 1);

  // Deleting a category takes everything below it; the cursor rests on its parent.
  ASSERT_TRUE(m.tblKSKeywords->Locate("DBID", sub));
  m.tblKSKeywords->Delete();
  // "deep" went with "sub", while "kw", a sibling under "cat", stayed.
  EXPECT_EQ(texts(), "alias:2 cat:0 kw:1 root:1");
  ASSERT_TRUE(m.tblKSKeywords->Locate("DBID", cat));
  m.tblKSKeywords->Delete();
  EXPECT_EQ(texts(), "alias:2 root:1");

  // Deleting a tree takes its keywords and criteria; the other tree keeps its own.
  ASSERT_TRUE(m.tblKSTreeKeywords->Locate("DBID", first));
  m.tblKSTreeKeywords->Delete();
  int keywordsLeft = 0, criteriaLeft = 0;
  // Reads the whole table without the module's tree filter, so a row left behind by the deleted
  // tree would be found here.
  WithTable("ks_keywords", [&](TAdsTable& t) {
    for (t.First(); !t.Eof(); t.Next()) {
      EXPECT_EQ(t.FieldByName("TREE_ID")->AsInteger(), second);
      ++keywordsLeft;
    }
  });
  WithTable("ks_criteria", [&](TAdsTable& t) {
    for (t.First(); !t.Eof(); t.Next()) {
      EXPECT_EQ(t.FieldByName("TREE_ID")->AsInteger(), second);
      ++criteriaLeft;
    }
  });
  EXPECT_EQ(keywordsLeft, 1);
  EXPECT_EQ(criteriaLeft, 1);
  // The second tree is the one left, and the keyword filter has moved to it without a Locate.
  EXPECT_EQ(m.tblKSKeywords->Filter(), "TREE_ID=" + QString::number(second));

  // Another user sees none of these trees, keywords or criteria.
  SwitchTo(bob);
  EXPECT_EQ(m.tblKSTreeKeywords->RecordCount(), 0);
  EXPECT_EQ(m.tblKSKeywords->Filter(), "TREE_ID=0");
  EXPECT_EQ(m.tblKSKeywords->RecordCount(), 0);
  EXPECT_EQ(m.tblKSCriteria->RecordCount(), 0);
  SwitchTo(0);
  EXPECT_EQ(m.tblKSKeywords->Filter(), "TREE_ID=0");
}

TEST_F(PerUserTablesTest, DeletingAKeywordPutsTheCursorOnItsParent) {
  TdmKestrova& m = StartAs(ann);
  m.tblKSTreeKeywords->Append();
  // A tree without a label is enough: the keywords below only need a current tree to belong to.
  m.tblKSTreeKeywords->Post();
  m.KeywordParentId = 0;
  m.tblKSKeywords->Append();
  m.tblKSKeywords->FieldByName("TEXT")->SetAsString("m-parent");
  m.tblKSKeywords->Post();
  const int parent = m.tblKSKeywords->FieldByName("DBID")->AsInteger();
  for (const char* text : {"a-child", "z-child"}) {
    m.KeywordParentId = parent;
    m.tblKSKeywords->Append();
    m.tblKSKeywords->FieldByName("TEXT")->SetAsString(text);
    m.tblKSKeywords->Post();
  }
  // The delete acts on the row under the cursor, so the child has to be found first.
  ASSERT_TRUE(m.tblKSKeywords->Locate("TEXT", "z-child"));
  m.tblKSKeywords->Delete();
  // Compared by DBID, which shows that the cursor stands on the parent's own row and not on the
  // other child.
  EXPECT_EQ(m.tblKSKeywords->FieldByName("DBID")->AsInteger(), parent);
}

}  // namespace
}  // namespace velm::test
