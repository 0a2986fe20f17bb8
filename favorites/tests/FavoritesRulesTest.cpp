/*
 * Checks the rules behind the favourites commands as plain functions, with neither a table nor a
 * window: which actions a selection allows, where a drop lands, and how texts, ratings, colours
 * and panel positions are worked out. Most cases sit on a boundary, so a changed comparison shows
 * up here first.
 */
#include "favorites/FavoritesModel.h"
#include "favorites/FavoritesRules.h"

#include <gtest/gtest.h>

namespace velm::favorites {
namespace {

TEST(FavoritesRulesTest, SelectionEnablesByKindAndOwnership) {
  struct Case {
    // In these rows own is 0 for another user's item, then 1 public, 2 protected and 3 private for
    // the user's own; image 1 is the root and 2 a folder.
    int image, own;
    bool admin;
    bool privacy, makePrivateVisible, del, delFolder, delFolderVisible, rename, save;
  } cases[] = {
      // image own admin  privacy mkPriv  del    delF   delFVis rename save
      {1, 0, false, false, false, false, true, true, false, true},   // the root
      {2, 0, false, false, false, false, false, true, false, true},  // another user's folder
      {2, 1, false, true, true, true, true, true, true, true},       // own public folder
      {2, 3, false, true, false, true, true, true, true, true},      // own private folder
      {2, 0, true, true, false, true, true, true, true, true},       // an administrator on another's folder
      {10, 0, false, false, false, false, false, false, false, false},  // another user's link
      {4, 2, false, true, false, true, true, false, true, false},    // own protected link
  };
  for (const Case& c : cases) {
    // The expectations do not stop the loop, so the trace names the row that failed.
    SCOPED_TRACE(testing::Message() << "image " << c.image << " own " << c.own << " admin " << c.admin);
    const SelectionActions a = ActionsForSelection(c.image, c.own, c.admin);
    EXPECT_EQ(a.privacyEnabled, c.privacy);
    EXPECT_EQ(a.makePrivateVisible, c.makePrivateVisible);
    EXPECT_EQ(a.deleteEnabled, c.del);
    EXPECT_EQ(a.deleteFolderEnabled, c.delFolder);
    EXPECT_EQ(a.deleteFolderVisible, c.delFolderVisible);
    EXPECT_EQ(a.renameEnabled, c.rename);
    EXPECT_EQ(a.saveEnabled, c.save);
  }
}

TEST(FavoritesRulesTest, DropsSplitALinkIntoThirdsAndAlwaysGoIntoFolders) {
  // A row from 10 to 40: the top third ends at 20, the bottom third starts after 30.
  struct Case {
    int y;
    bool link;
    int position;
  } cases[] = {{10, true, dpAbove}, {19, true, dpAbove}, {20, true, dpInto}, {30, true, dpInto},
               {31, true, dpBelow}, {40, true, dpBelow}, {10, false, dpInto}, {39, false, dpInto}};
  // The boundary values 20 and 30 both belong to the middle third; a folder answers dpInto even at
  // its top edge.
  for (const Case& c : cases) EXPECT_EQ(DropPositionAt(c.y, 10, 40, c.link), c.position) << c.y;
  // Links hold no children: their middle third puts the items below them.
  EXPECT_EQ(EffectiveDropPosition(dpInto, true), dpBelow);
  EXPECT_EQ(EffectiveDropPosition(dpInto, false), dpInto);
  EXPECT_EQ(EffectiveDropPosition(dpAbove, true), dpAbove);
}

TEST(FavoritesRulesTest, AFolderNeverGoesIntoItsOwnSubtree) {
  // Only Parent is set and Children stays empty, so the check has to climb from the target towards
  // the root.
  FavoriteNode root, a, b, c;
  a.Parent = &root;
  b.Parent = &a;
  c.Parent = &root;
  EXPECT_FALSE(DropKeepsTreeSound(&a, &a));
  // The dragged node comes first: b lies below a, so a would end up inside itself.
  EXPECT_FALSE(DropKeepsTreeSound(&a, &b));
  EXPECT_TRUE(DropKeepsTreeSound(&b, &a));
  EXPECT_TRUE(DropKeepsTreeSound(&a, &c));
}

TEST(FavoritesRulesTest, TextsOfPromptsMenusAndSearch) {
  EXPECT_EQ(DeletePromptName(QString(20, 'x')), QString(20, 'x'));
  // 31 characters are cut to the first 18 plus three dots, while the 20 above stay whole.
  EXPECT_EQ(DeletePromptName(QStringLiteral("abcdefghijklmnopqrstuvwxyz01234")), "abcdefghijklmnopqr...");
  EXPECT_EQ(RatingOfRank(-1), 0);
  // The rating is 5 minus the rank, and rank -1 gives 0, the value for not rated.
  EXPECT_EQ(RatingOfRank(0), 5);
  EXPECT_EQ(RatingOfRank(4), 1);
  EXPECT_EQ(RankCaptions().first(), "1 - excellent");
  // A backslash goes before each %, _ and backslash typed, so they match literally; only the outer
  // % signs are wildcards.
  EXPECT_EQ(ContainsPattern(QStringLiteral("50%_a\\")), "%50\\%\\_a\\\\%");
  EXPECT_EQ(RatingMenuCaption(0), "Rating - not rated");
  EXPECT_EQ(RatingMenuCaption(3), "Rating - 3");
  EXPECT_EQ(AutorefreshMenuCaption(0), "No Autorefresh");
  EXPECT_EQ(AutorefreshMenuCaption(60), "Autorefresh every 60 sec");
  EXPECT_EQ(ColorEntries().size(), 17u);
  EXPECT_EQ(ColorRefToRgb(255), 0xFF0000u);  // "Red" is stored as 0x0000FF
  EXPECT_EQ(RgbToColorRef(0xFF0000u), 255);
  EXPECT_EQ(StatusPanelAt(0, {20, 20, 50}), 0);
  // The widths add up to panels at 0-19, 20-39 and 40-89, so 45 is in the third and 90 is past the
  // last.
  EXPECT_EQ(StatusPanelAt(45, {20, 20, 50}), 2);
  EXPECT_EQ(StatusPanelAt(90, {20, 20, 50}), -1);
}

}  // namespace
}  // namespace velm::favorites
