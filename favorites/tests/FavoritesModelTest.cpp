/*
 * Runs the favourites tree model against rows in a copied data folder and checks the outcome from
 * three sides: the text picture of the tree, the calls its observers hear and the ORDER values
 * stored in the table. The fixture supplies the store and writes rows directly to the table, and
 * the model takes them up when a level is filled or the tree is reset. Where only a later step
 * matters, the recorder is attached after the first load, so its log holds that step alone.
 */
#include "favorites/FavoritesModel.h"
#include "favorites/tests/FavoritesFixture.h"
#include "platform/ads/AdsQuery.h"

namespace velm::test {
namespace {

using favorites::FavoriteNode;
using favorites::FavoritesModel;

// Records what observers hear, one line per call.
class Recorder : public favorites::FavoritesObserver {
 public:
  QStringList log;
  // The root has no parent, so its own arrival is logged with "-" in place of a name.
  static QString Name(FavoriteNode* n) { return n ? n->Text : QStringLiteral("-"); }
  // Both ends of a range are inclusive: 2..2 is the single node at index 2.
  void NodesWillBeAdded(FavoriteNode* p, int a, int b) override { log << QString("will add %1 %2..%3").arg(Name(p)).arg(a).arg(b); }
  void NodesAdded(FavoriteNode* p, int a, int b) override { log << QString("added %1 %2..%3").arg(Name(p)).arg(a).arg(b); }
  void NodesWillBeRemoved(FavoriteNode* p, int a, int b) override { log << QString("will remove %1 %2..%3").arg(Name(p)).arg(a).arg(b); }
  void NodesRemoved(FavoriteNode* p, int a, int b) override { log << QString("removed %1 %2..%3").arg(Name(p)).arg(a).arg(b); }
  // The two numbers are the old and the new index under the same parent.
  void NodeWillMove(FavoriteNode* p, int a, int b) override { log << QString("will move %1 %2->%3").arg(Name(p)).arg(a).arg(b); }
  void NodeMoved(FavoriteNode* p, int a, int b) override { log << QString("moved %1 %2->%3").arg(Name(p)).arg(a).arg(b); }
  void NodeChanged(FavoriteNode* n) override { log << "changed " + Name(n); }
};

class FavoritesModelTest : public FavoritesFixture {
 protected:
  void SetUp() override {
    // Must run first: it creates the store whose pointer the model is given.
    FavoritesFixture::SetUp();
    model = std::make_unique<FavoritesModel>(store.get());
  }
  FavoriteNode* Child(const QString& title) {
    // Searches the top level only and takes the first match, so titles there must differ within a
    // test.
    for (auto& c : model->Root()->Children)
      if (c->Text == title) return c.get();
    return nullptr;
  }
  // As a member of the derived class it is destroyed before the store it was given.
  std::unique_ptr<FavoritesModel> model;
};

TEST_F(FavoritesModelTest, LevelsShowFoldersThenLinksInOrderWithPlaceholders) {
  const int two = Add({0, "F2 two children", true, 1, 0, 2});
  Add({two, "x", false});
  Add({two, "y", false});
  Add({0, "F3", true, 1, 0, 3});
  // ORDER sorts only within a kind: with 9 this folder comes after F3, yet before the links with 0
  // and 1.
  Add({0, "F1 private", true, 1, 2, 9});
  Add({0, "L2", false, 1, 1, 1});
  Add({0, "L1 other's public", false, 2, 0, 0});
  // The current user is 1, so of user 2's rows the one with privacy 0 shows and this one with 2
  // does not.
  Add({0, "hidden other's private", false, 2, 2, 0});
  model->LinkImage = [](int) { return 4; };
  model->ResetFavoritesTree();
  // The bracket holds 0 for another user's row or 1 plus the privacy for an own one, and 4 more
  // for a folder: F1 gives 1 + 2 + 4 = 7, L2 gives 1 + 1 = 2. The 4 from LinkImage is kept apart,
  // in ImageIndex. F3 is empty and so has no placeholder.
  EXPECT_EQ(model->Picture(),
            "Favorites\n"
            "  F2 two children [5]\n"
            "    unvisible\n"
            "  F3 [5]\n"
            "  F1 private [7]\n"
            "  L1 other's public [0]\n"
            "  L2 [2]\n");
  FavoriteNode* folder = Child("F2 two children");
  EXPECT_TRUE(FavoritesModel::NeedsFill(folder));
  // Filling replaces the placeholder, which leaves x and y and not three children.
  model->FillFavoritesLevel(folder);
  EXPECT_EQ(folder->Children.size(), 2u);
  EXPECT_EQ(folder->Children[0]->ImageIndex, 4);
}

// Read again, a loaded level keeps the nodes of rows still there (with their
// own loaded levels), drops rows gone, takes new ones and follows the order.
TEST_F(FavoritesModelTest, AReloadedLevelKeepsTheNodesOfRowsStillThere) {
  const int f = Add({0, "F", true, 1, 0, 0});
  Add({f, "x", false});
  const int a = Add({0, "A", false, 1, 0, 1});
  const int b = Add({0, "B", false, 1, 0, 2});
  const int c = Add({0, "C", false, 1, 0, 3});
  model->ResetFavoritesTree();
  FavoriteNode* folder = Child("F");
  FavoriteNode* linkA = Child("A");
  // Loads x now, so that the picture after the reload can prove this level survived.
  model->FillFavoritesLevel(folder);
  // Another program: B deleted, A renamed, C first, D added, F emptied of nothing.
  TAdsQuery q(&conn);
  q.AdsStmtSetTablePassword("favorites", TablePassword("favorites"));
  // C drops to 0 and so passes A, which keeps 1; F also has 0 but stays ahead as a folder.
  q.ExecSQLBatch({"delete from favorites where DBID=:b", "update favorites set TITLE='A2' where DBID=:a",
                  "update favorites set \"ORDER\"=0 where DBID=:c"},
                 {{"a", a}, {"b", b}, {"c", c}});
  Add({0, "D", false, 1, 0, 9});
  Recorder rec;
  model->AddObserver(&rec);
  model->FillFavoritesLevel(model->Root());
  EXPECT_EQ(model->Picture(), "Favorites\n  F [5]\n    x [1]\n  C [1]\n  A2 [1]\n  D [1]\n");
  EXPECT_EQ(Child("F"), folder);
  EXPECT_EQ(Child("A2"), linkA);
  // Each index counts in the list as it stands at that moment: F A B C loses B at 2, C then moves
  // from 2 to 1, A is renamed in place and D lands at 3.
  EXPECT_EQ(rec.log, QStringList({"will remove Favorites 2..2", "removed Favorites 2..2", "will move Favorites 2->1",
                                  "moved Favorites 2->1", "changed A2", "will add Favorites 3..3", "added Favorites 3..3"}));
}

TEST_F(FavoritesModelTest, AFreshRootCarriesItsPlaceholderAndAnnouncesEachLevel) {
  Add({0, "only", false});
  Recorder rec;
  model->AddObserver(&rec);
  model->ResetFavoritesTree();
  // The root arrives with its placeholder already inside, so the first fill removes 0..0 before it
  // adds the real row at the same index.
  EXPECT_EQ(rec.log, QStringList({"will add - 0..0", "added - 0..0", "will remove Favorites 0..0",
                                  "removed Favorites 0..0", "will add Favorites 0..0", "added Favorites 0..0"}));
  EXPECT_EQ(model->Root()->ImageIndex, 1);
  EXPECT_TRUE(model->Root()->StringData.isEmpty());
}

TEST_F(FavoritesModelTest, CtrlDownAndUpSwapWithASiblingOfTheSameKind) {
  Add({0, "Folder", true, 1, 0, 0});
  const int a = Add({0, "A", false, 1, 0, 0});
  const int b = Add({0, "B", false, 1, 0, 1});
  const int c = Add({0, "C", false, 1, 0, 2});
  model->ResetFavoritesTree();
  Recorder rec;
  model->AddObserver(&rec);

  EXPECT_TRUE(model->MoveSelectedFavorites({Child("B")}, true));
  EXPECT_EQ(model->Picture(), "Favorites\n  Folder [5]\n  A [1]\n  C [1]\n  B [1]\n");
  // B going down is announced as its neighbour going up: C moves from index 3 to 2, where the
  // folder holds index 0.
  EXPECT_EQ(rec.log, QStringList({"will move Favorites 3->2", "moved Favorites 3->2"}));
  // The stored order says the same, and a fresh tree shows it.
  EXPECT_EQ(Field(a, "ORDER").toInt(), 0);
  EXPECT_EQ(Field(c, "ORDER").toInt(), 1);
  EXPECT_EQ(Field(b, "ORDER").toInt(), 2);
  model->ResetFavoritesTree();
  EXPECT_EQ(model->Picture(), "Favorites\n  Folder [5]\n  A [1]\n  C [1]\n  B [1]\n");

  // The first link does not pass the last folder; the last link has no next.
  EXPECT_FALSE(model->MoveSelectedFavorites({Child("A")}, false));
  EXPECT_FALSE(model->MoveSelectedFavorites({Child("B")}, true));
  // The root has no siblings to swap with.
  EXPECT_FALSE(model->MoveSelectedFavorites({model->Root()}, true));

  // Two selected move together, walked from the far end.
  EXPECT_TRUE(model->MoveSelectedFavorites({Child("C"), Child("B")}, false));
  // C passes A first, then B does. In the other order B would pass C and C would pass back,
  // leaving A, C, B.
  EXPECT_EQ(model->Picture(), "Favorites\n  Folder [5]\n  C [1]\n  B [1]\n  A [1]\n");
  model->ResetFavoritesTree();
  EXPECT_EQ(model->Picture(), "Favorites\n  Folder [5]\n  C [1]\n  B [1]\n  A [1]\n");
}

TEST_F(FavoritesModelTest, RenumberPlacesBeforeOrAfterAndLeavesUntypedRowsAlone) {
  const int a = Add({0, "A", false, 1, 0, 10});
  const int b = Add({0, "B", false, 1, 0, 20});
  const int c = Add({0, "C", false, 1, 0, 30});
  // Puts C before A and numbers the whole row from 0, so 10, 20, 30 become 1, 2 and 0 for A, B and
  // C.
  EXPECT_TRUE(store->RenumberFavoriteOrder(c, a, false, 0, true));
  EXPECT_EQ(QList<int>({Field(c, "ORDER").toInt(), Field(a, "ORDER").toInt(), Field(b, "ORDER").toInt()}),
            QList<int>({0, 1, 2}));
  // A reference that is not in the folder leaves the moved row at -1.
  EXPECT_TRUE(store->RenumberFavoriteOrder(b, 424242, false, 0, false));
  // The call returned true all the same, so its result does not tell whether the reference was
  // found.
  EXPECT_EQ(Field(b, "ORDER").toInt(), -1);
}

}  // namespace
}  // namespace velm::test
