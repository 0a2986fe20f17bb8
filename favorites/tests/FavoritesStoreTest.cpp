/*
 * Checks the favourites store on the fixture's tables: who sees a row, how rows are numbered and
 * named, and what an edit or a failed read does. Rows go in through Add or through a table
 * attached to the store, and come back through the store's queries or a fresh Field read. The
 * store answers for the fixture's user variable, so a test that depends on the viewer sets user
 * first. NodeFlags, MayMove, DrawGuid and SameStoredValue are called directly, with no query of
 * their own in the test.
 */
#include "favorites/tests/FavoritesFixture.h"

#include "platform/ads/DayNumber.h"

#include <QFile>
#include <QSet>
#include <map>

namespace velm::test {
namespace {

using favorites::FavoriteUser;

class FavoritesStoreTest : public FavoritesFixture {};

// Rows of user 1 in every privacy; three users look at them.
TEST_F(FavoritesStoreTest, VisibilityFlagsAndRightsFollowOwnerPrivacyAndAdministrator) {
  const QVariant empty;
  struct Item {
    const char* title;
    bool folder;
    QVariant privacy;
  };
  // A folder and a link for privacy 0, 1, 2 and null, since null must act as 0 for both kinds.
  const std::vector<Item> items = {{"F-pub", true, 0},  {"F-prot", true, 1},  {"F-priv", true, 2}, {"F-null", true, empty},
                                   {"L-pub", false, 0}, {"L-prot", false, 1}, {"L-priv", false, 2}, {"L-null", false, empty}};
  std::map<QString, int> ids;
  for (const Item& i : items) ids[i.title] = Add({0, i.title, i.folder, 1, i.privacy});

  struct Expect {
    FavoriteUser viewer;
    // title -> FavoriteNodeFlags in the tree; absent = not shown.
    std::map<QString, int> flags;
    QSet<QString> itemInfo;
  };
  // A folder counts 4, and the owner's own rows add privacy + 1. For user 1, F-priv gives 4 + 2 +
  // 1 = 7 and L-prot gives 0 + 1 + 1 = 2; null counts as privacy 0, so F-null gives 5. Other
  // viewers get no privacy part, so the administrator sees F-priv as plain 4.
  const std::vector<Expect> table = {
      {{1, false},
       {{"F-pub", 5}, {"F-prot", 6}, {"F-priv", 7}, {"F-null", 5}, {"L-pub", 1}, {"L-prot", 2}, {"L-priv", 3}, {"L-null", 1}},
       {"F-pub", "F-prot", "F-priv", "F-null", "L-pub", "L-prot", "L-priv", "L-null"}},
      {{2, false}, {{"F-pub", 4}, {"F-null", 4}, {"L-pub", 0}, {"L-null", 0}}, {"F-pub", "F-null", "L-pub", "L-null"}},
      {{3, true},
       {{"F-pub", 4}, {"F-prot", 4}, {"F-priv", 4}, {"F-null", 4}, {"L-pub", 0}, {"L-prot", 0}, {"L-priv", 0}, {"L-null", 0}},
       {"F-pub", "F-prot", "F-priv", "F-null", "L-pub", "L-prot", "L-priv", "L-null"}},
  };
  for (const Expect& e : table) {
    // Set before the queries below, because SubItems and ItemInfo take no viewer argument and
    // answer for this one.
    user = e.viewer;
    SCOPED_TRACE(e.viewer.id);
    std::map<QString, int> shown;
    for (const auto& row : store->SubItems(0)) {
      shown[row.title] = favorites::NodeFlags(row.isFolder.toBool(), row.userId, row.privacy, user.id);
      // What the tree shows, the user may also move.
      EXPECT_TRUE(favorites::MayMove(row.userId, row.privacy, user)) << row.title.toStdString();
    }
    // Whole maps are compared, so a row shown by mistake fails just as a missing row or a wrong
    // flag does.
    EXPECT_EQ(shown, e.flags);
    QSet<QString> given;
    for (const auto& [title, id] : ids)
      if (!store->ItemInfo(id).isEmpty()) given.insert(title);
    // ItemInfo must hide the same rows as the tree: a known id does not open a row the viewer may
    // not see.
    EXPECT_EQ(given, e.itemInfo);
  }
  // Another user may not move a row he cannot see.
  EXPECT_FALSE(favorites::MayMove(1, 1, {2, false}));
  EXPECT_FALSE(favorites::MayMove(1, 2, {2, false}));
}

// The folder has two children, yet must come back as one row: a child decides firstChild but must
// not multiply its parent.
TEST_F(FavoritesStoreTest, SubItemsGivesEachItemOnceWithItsFirstChild) {
  const int folder = Add({0, "Folder", true});
  Add({folder, "a", false});
  Add({folder, "b", false});
  const auto rows = store->SubItems(0);
  // Must stop the test on failure, since rows[0] is read next.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_GT(rows[0].firstChild, 0);
  EXPECT_EQ(store->SubItems(folder)[0].firstChild, 0);
  EXPECT_EQ(store->SubItemsCountAll(folder), 2);
}

TEST_F(FavoritesStoreTest, MaxOrderCountsFoldersAndLinksTogether) {
  const int empty = Add({0, "Empty", true});
  const int full = Add({0, "Full", true});
  // The folder inside has order 5 and the link 2, so the highest over both kinds is 5 and the next
  // free place is 6. An empty folder gives 0, which makes its first place 1.
  Add({full, "sub", true, 1, 0, 5});
  Add({full, "link", false, 1, 0, 2});
  EXPECT_EQ(store->MaxFavoriteOrder(empty) + 1, 1);
  EXPECT_EQ(store->MaxFavoriteOrder(full) + 1, 6);
  EXPECT_TRUE(store->IsFavoriteFolder(full));
  EXPECT_TRUE(store->IsFavoriteFolder(99999));  // missing row counts as a folder
}

TEST_F(FavoritesStoreTest, GuidsAreDrawnFromTheAlphabetAndNeverRepeat) {
  // A fixed seed draws the same GUIDs on each run, so a failure can be repeated.
  QRandomGenerator seeded(20261213);
  QSet<QString> seen;
  const QString alphabet = favorites::kGuidAlphabet;
  int redraws = 0;
  for (int i = 0; i < 100000; ++i) {
    // The callback says whether a GUID is taken; true makes DrawGuid draw again, so what it
    // returns is new to the set.
    const QString g = favorites::DrawGuid(seeded, [&](const QString& guid) {
      const bool taken = seen.contains(guid);
      redraws += taken;
      return taken;
    });
    ASSERT_EQ(g.size(), 10);
    for (QChar c : g) ASSERT_TRUE(alphabet.contains(c));
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 100000);

  // A GUID that a row holds is drawn again.
  QRandomGenerator a(7), b(7);
  const QString first = favorites::DrawGuid(a, nullptr);
  const QString second = favorites::DrawGuid(b, [&](const QString& g) { return g == first; });
  EXPECT_NE(second, first);
}

TEST_F(FavoritesStoreTest, PostedRowsGetDefaultsAndAGuidAndAreFoundByIt) {
  QDateTime now(QDate(2026, 12, 14), QTime(9, 20));
  // A clock that stands still lets CREATION_TIME be compared exactly.
  store->Now = [&] { return now; };
  user = {4, false};
  TAdsTable links(&conn);
  links.Name = "tblLinks";
  links.SetTableName("favorites");
  // Attached before it is opened; this ties the table to the store, whose clock, user and GUIDs
  // fill the rows posted below.
  store->AttachTable(&links);
  OpenEncryptedTable(links);
  links.Append();
  links.FieldByName("TITLE")->SetAsString("new");
  links.Post();
  EXPECT_EQ(links.FieldByName("USERID")->AsInteger(), 4);
  EXPECT_EQ(links.FieldByName("LAST_USERID")->AsInteger(), 4);
  // Privacy left unset becomes 2, the value that hides a row from other ordinary users.
  EXPECT_EQ(links.FieldByName("PRIVATE")->AsInteger(), 2);
  EXPECT_EQ(links.FieldByName("TYPE_ID")->AsInteger(), 0);
  EXPECT_EQ(links.FieldByName("CREATION_TIME")->AsDateTime(), now);
  const QString guid = links.FieldByName("GUID")->AsString();
  EXPECT_EQ(guid.size(), 10);
  const int id = links.FieldByName("DBID")->AsInteger();

  links.Append();
  // A GUID set before the post is kept, so only a row without one gets a drawn one.
  links.FieldByName("GUID")->SetAsString("KeepMe0001");
  links.Post();
  EXPECT_EQ(links.FieldByName("GUID")->AsString(), "KeepMe0001");

  EXPECT_EQ(store->FavoriteDbidOfGuid(guid), id);
  // Its own later edits are no conflict: what was posted is what was read.
  ASSERT_TRUE(links.Locate("DBID", id));
  links.Edit();
  links.FieldByName("RATING")->SetAsInteger(4);
  EXPECT_NO_THROW(links.Post());
  links.Edit();
  links.FieldByName("TITLE")->SetAsString("renamed");
  EXPECT_NO_THROW(links.Post());
  // Nine of the ten characters find nothing: the lookup takes whole GUIDs, and 0 means not found.
  EXPECT_EQ(store->FavoriteDbidOfGuid(guid.left(9)), 0);
  EXPECT_EQ(store->FavoriteDbidOfGuid("keepme0001"), 0);  // case counts
  CloseEncryptedTable(links);
}

// A table that cannot be read is an error, never "no rows" or "a folder".
TEST_F(FavoritesStoreTest, AFailedQueryIsAnErrorNotAnAnswer) {
  const int link = Add({0, "L", false, 1, 0, 7});
  // The same calls must work first, so that the errors further down can only come from the missing
  // file.
  ASSERT_EQ(store->MaxFavoriteOrder(0), 7);
  ASSERT_FALSE(store->IsFavoriteFolder(link));
  const QString file = home.dataFolder() + "/FAVORITES.ADT";
  // With the table's file moved aside, the queries have nothing to read.
  ASSERT_TRUE(QFile::rename(file, file + ".aside"));
  EXPECT_ANY_THROW(store->MaxFavoriteOrder(0));
  EXPECT_ANY_THROW(store->IsFavoriteFolder(link));
  EXPECT_ANY_THROW(store->FavoriteDbidOfGuid("ABCDEFGHIJ"));
}

TEST_F(FavoritesStoreTest, AnEditOfARowChangedMeanwhileIsRefusedAndLosesNothing) {
  const int id = Add({0, "Original", false, 1});
  TAdsTable mine(&conn);
  mine.SetTableName("favorites");
  store->AttachTable(&mine);
  OpenEncryptedTable(mine);  // read before the other program writes

  // Not attached to the store, so it writes as another program would.
  TAdsTable theirs(&conn);
  theirs.SetTableName("favorites");
  OpenEncryptedTable(theirs);
  ASSERT_TRUE(theirs.Locate("DBID", id));
  theirs.Edit();
  theirs.FieldByName("TITLE")->SetAsString("Theirs");
  theirs.Post();
  CloseEncryptedTable(theirs);

  ASSERT_TRUE(mine.Locate("DBID", id));
  mine.Edit();
  mine.FieldByName("TITLE")->SetAsString("Mine");
  // The row no longer holds the title that was read when mine was opened, so posting would
  // overwrite Theirs unseen.
  EXPECT_THROW(mine.Post(), favorites::EFavoriteChanged);
  // Drops the refused edit, which is still pending after the failed post.
  mine.Cancel();
  EXPECT_EQ(Field(id, "TITLE").toString(), "Theirs");

  // Read again, the same edit goes through.
  mine.Refresh();
  ASSERT_TRUE(mine.Locate("DBID", id));
  mine.Edit();
  mine.FieldByName("TITLE")->SetAsString("Mine");
  mine.Post();
  EXPECT_EQ(Field(id, "TITLE").toString(), "Mine");
  CloseEncryptedTable(mine);
}

// Values compare as the table stores them: what another program wrote in
// another form of the same value is no change.
TEST(SameStoredValue, ComparesValuesByTheirColumnsType) {
  const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0));
  const struct {
    int type;
    QVariant a, b;
    bool same;
  } cases[] = {
      {ftDateTime, "2024-05-01 12:00:00", ToDayNumber(noon), true},
      {ftDateTime, "2024-05-01 12:00:00", ToDayNumber(noon) + 1.0 / 24, false},
      {ftDateTime, noon, ToDayNumber(noon), true},
      {ftString, "Title  ", "Title", true},
      {ftString, "Title", "title", false},
      {ftBoolean, qint64(1), "True", true},
      {ftBoolean, qint64(0), QVariant(), false},
      {ftInteger, qint64(3), "3", true},
      {ftInteger, qint64(3), qint64(4), false},
      {ftInteger, QVariant(), QVariant(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a.toString().toStdString() + " / " + c.b.toString().toStdString());
    EXPECT_EQ(favorites::SameStoredValue(c.type, c.a, c.b), c.same);
    // Swapped arguments must give the same answer, whichever side holds the stored form.
    EXPECT_EQ(favorites::SameStoredValue(c.type, c.b, c.a), c.same);
  }
}

}  // namespace
}  // namespace velm::test
