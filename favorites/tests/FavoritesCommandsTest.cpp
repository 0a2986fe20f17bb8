/*
 * Runs the favourites commands against real tables and checks both the tree and the stored rows.
 * Rows are put in with Add, ResetFavoritesTree makes the model read them, Node finds a node by its
 * title, and Field and Count read the outcome from the table. Model and commands share one store,
 * so a command's effect shows in the tree, while Count goes past the model and also sees rows that
 * the tree hides. The current user is number 1; rows with owner 2 are another user's.
 */
#include "favorites/FavoritesCommands.h"
#include "favorites/FavoritesModel.h"
#include "favorites/FavoritesRules.h"
#include "favorites/tests/FavoritesFixture.h"

#include "platform/core/Guard.h"

#include <QDir>

#include <stdexcept>

namespace velm::test {
namespace {

using favorites::FavoriteNode;
using favorites::FavoritesCommands;
using favorites::FavoritesModel;

// The commands keep plain pointers to the store and the model, so they are built last. As cmd is
// declared after model it is also destroyed first, which matters because its destructor still
// works on rows that were cut.
class FavoritesCommandsTest : public FavoritesFixture {
 protected:
  void SetUp() override {
    FavoritesFixture::SetUp();
    model = std::make_unique<FavoritesModel>(store.get());
    model->LinkImage = [](int) { return 4; };
    cmd = std::make_unique<FavoritesCommands>(&conn, store.get(), model.get());
  }
  // Looks at one level only, and fills it first when it has not been read yet. Gives the first
  // child with that title, or nullptr, which tests use to show that a node is gone. The node stays
  // owned by its parent, so ask again after a command has changed the tree.
  FavoriteNode* Node(const QString& title, FavoriteNode* under = nullptr) {
    FavoriteNode* parent = under ? under : model->Root();
    if (FavoritesModel::NeedsFill(parent)) model->FillFavoritesLevel(parent);
    for (auto& c : parent->Children)
      if (c->Text == title) return c.get();
    return nullptr;
  }
  // The condition goes into the SQL as it stands, so quotes in it are the caller's business. The
  // table is encrypted and needs its password before the query opens.
  int Count(const QString& where) {
    TAdsQuery q(&conn);
    q.AdsStmtSetTablePassword("favorites", TablePassword("favorites"));
    q.SQL.SetText("select count(*) from favorites where " + where);
    q.Open();
    return q.Fields(0)->AsInteger();
  }
  std::unique_ptr<FavoritesModel> model;
  std::unique_ptr<FavoritesCommands> cmd;
};

TEST_F(FavoritesCommandsTest, DropsPlaceLinksByThirdsAndRefuseCycles) {
  const int f = Add({0, "F", true, 1, 0, 0});
  const int g = Add({f, "G", true, 1, 0, 0});
  Add({0, "A", false, 1, 0, 0});
  Add({0, "B", false, 1, 0, 1});
  Add({0, "C", false, 1, 0, 2});
  Add({0, "Theirs", false, 2, 1, 3});  // another user's protected link
  model->ResetFavoritesTree();
  // C above A, then A below B: the stored order follows the tree.
  EXPECT_EQ(cmd->DropFavorites({Node("C")}, Node("A"), favorites::dpAbove), 1);
  EXPECT_EQ(cmd->DropFavorites({Node("A")}, Node("B"), favorites::dpInto), 1);  // a link's middle goes below it
  // The number in brackets tells kind and privacy: 1 is a public link and 5 a public folder;
  // further down 3 is a private link and 7 a private folder. "unvisible" is the placeholder child
  // of a folder whose level has not been read.
  EXPECT_EQ(model->Picture().toStdString(), "Favorites\n  F [5]\n    unvisible\n  C [1]\n  B [1]\n  A [1]\n");
  // The stored orders were A 0, B 1, C 2; after both drops C has 0 and A has 2, so the level is
  // numbered anew from 0.
  EXPECT_EQ(Field(Node("C")->Data, "ORDER").toInt(), 0);
  EXPECT_EQ(Field(Node("A")->Data, "ORDER").toInt(), 2);
  // A folder never goes into itself or below itself.
  FavoriteNode* folder = Node("F");
  // G lies in F, so this move would cut both off from the root. The result counts moved nodes: 0
  // means nothing was stored.
  EXPECT_EQ(cmd->DropFavorites({folder}, Node("G", folder), favorites::dpInto), 0);
  EXPECT_EQ(cmd->DropFavorites({folder}, folder, favorites::dpInto), 0);
  EXPECT_EQ(Field(f, "PARENTID").toInt(), 0);
  // Into a folder: last member, ORDER = largest + 1.
  user.admin = false;
  model->ResetFavoritesTree();
  EXPECT_EQ(cmd->DropFavorites({Node("B"), Node("C")}, Node("G", Node("F")), favorites::dpInto), 2);
  EXPECT_EQ(Field(g, "ORDER").toInt(), 0);
  EXPECT_EQ(Count(QString("PARENTID=%1").arg(g)), 2);
}

TEST_F(FavoritesCommandsTest, AnotherUsersProtectedRowIsNotMovedByAUser) {
  Add({0, "F", true, 1, 0, 0});
  const int theirs = Add({0, "Theirs", false, 2, 0, 3});
  const int hidden = Add({0, "Hidden", false, 2, 1, 4});
  model->ResetFavoritesTree();
  FavoriteNode fake;  // a node the user cannot see in his tree, as a stale selection would hold it
  fake.Data = hidden;
  fake.Parent = model->Root();
  // The same number that LinkImage gives links in this fixture.
  fake.ImageIndex = 4;
  // One of the two moves: "Theirs" is public (PRIVATE 0) and may be placed by others, "Hidden" is
  // protected (PRIVATE 1) and stays at the root.
  EXPECT_EQ(cmd->DropFavorites({&fake, Node("Theirs")}, Node("F"), favorites::dpInto), 1);
  EXPECT_EQ(Field(hidden, "PARENTID").toInt(), 0);
  EXPECT_NE(Field(theirs, "PARENTID").toInt(), 0);
}

TEST_F(FavoritesCommandsTest, DeleteRefusesAFolderHoldingOthersRowsAndCountsProgress) {
  const int mine = Add({0, "Mine", true, 1, 2, 0});
  for (int i = 0; i < 4; ++i) Add({mine, QString("l%1").arg(i), false, 1, 2, i});
  const int mixed = Add({0, "Mixed", true, 1, 0, 1});
  Add({mixed, "their protected", false, 2, 1, 0});
  model->ResetFavoritesTree();
  const int theirs = Add({0, "Their link", false, 2, 0, 2});
  // "Their link" was stored after the tree was read, so the tree has to be read again before Node
  // can find it.
  model->ResetFavoritesTree();
  // An empty answer means the delete is allowed, other text is the reason against it. "Mixed"
  // belongs to the user, but one protected row of user 2 inside is enough to refuse it.
  EXPECT_EQ(cmd->CheckDelete(Node("Mixed")), "This folder contain non-your items!");
  EXPECT_EQ(cmd->CheckDelete(Node("Mine")), "");
  // Another user's public link is refused as a row, for a user and an administrator alike.
  EXPECT_EQ(cmd->CheckDelete(Node("Their link")), "You can't delete non your item!");
  user.admin = true;
  EXPECT_EQ(cmd->CheckDelete(Node("Their link")), "You can't delete non your item!");
  user.admin = false;
  EXPECT_EQ(Count(QString("DBID=%1").arg(theirs)), 1);

  FavoritesCommands::Progress progress;
  QStringList steps;
  progress.step = [&](const FavoritesCommands::Progress& p) {
    steps << QString("Processed: %1 from %2 (%3)").arg(p.done).arg(p.total).arg(p.done * 100 / p.total);
  };
  cmd->DeleteFavoritesTree(mine, Node("Mine"), progress);
  // The folder counts as a step along with its four links, so the total is 5 and the first step
  // gives 1 * 100 / 5 = 20.
  EXPECT_EQ(steps.first(), "Processed: 1 from 5 (20)");
  EXPECT_EQ(steps.last(), "Processed: 5 from 5 (100)");
  EXPECT_EQ(Count(QString("DBID=%1 or PARENTID=%1").arg(mine)), 0);
  EXPECT_EQ(Node("Mine"), nullptr);

  // The root: what the user may delete goes, others' rows keep their folder.
  FavoritesCommands::Progress all;
  cmd->DeleteFavoritesTree(0, model->Root(), all);
  // What is left is "Mixed", the protected link in it and "Their link". "Mixed" is the user's own,
  // but without it the protected link would have no parent.
  EXPECT_EQ(Count("1=1"), 3);
  EXPECT_EQ(Count(QString("DBID=%1").arg(mixed)), 1);
}

TEST_F(FavoritesCommandsTest, SearchTakesItsTextLiterally) {
  Add({0, "Growth 50%_plan", false, 1, 0, 0, "http://a/"});
  Add({0, "Growth 50 percent", false, 1, 0, 1, "http://b/"});
  Add({0, "It's here", false, 1, 0, 2, "http://c/"});
  Add({0, "other", false, 1, 0, 3, "http://x/50%_/"});
  Add({0, "their private 50%_", false, 2, 2, 4});
  auto titles = [&](const QString& text) {
    QStringList out;
    for (const auto& r : cmd->Search(text)) out << r.title;
    return out;
  };
  // In SQL, % and _ are wildcards: taken as such, "50%_" would also find "Growth 50 percent".
  // "other" is found by its address, and user 2's private link is left out although its title
  // matches.
  EXPECT_EQ(titles("50%_"), QStringList({"Growth 50%_plan", "other"}));
  // An unescaped apostrophe would end the SQL string early. The match also ignores case.
  EXPECT_EQ(titles("it's"), QStringList({"It's here"}));
  FavoritesModel results(store.get());
  results.ResetFavoritesTree();
  // An empty result still gets one node, holding the message, so the user sees more than a bare
  // root.
  cmd->ShowSearch(&results, "nothing like it");
  EXPECT_EQ(results.Picture(), "Favorites\n  No items found.\n");
}

TEST_F(FavoritesCommandsTest, OpenPagesBecomeOneNestedFolderOrNothing) {
  model->ResetFavoritesTree();
  // Five pages in three levels; a pop-up window's page is left out.
  const std::vector<favorites::PageToSave> pages = {
      {1, 0, 0, "A", "http://a/", false}, {2, 1, 0, "B", "http://b/", true}, {3, 2, 0, "C", "http://c/", false},
      {4, 1, 0, "D", "http://d/", true},  {5, 0, 0, "E", "http://e/", false}, {6, 5, 3, "Popup", "http://p/", false}};
  int folder = 0;
  EXPECT_EQ(cmd->SavePagesAsFolder("State", pages, false, &folder), "");
  FavoriteNode* state = Node("State");
  ASSERT_NE(state, nullptr);
  model->FillFavoritesLevel(state);
  model->FillFavoritesLevel(Node("A", state));
  model->FillFavoritesLevel(Node("B", Node("A", state)));
  // The second number of a page names its parent by that page's first number: C has 2, so it goes
  // under B, which has 1 and goes under A. Pages with parent 0 go straight into the new folder.
  EXPECT_EQ(model->Picture().toStdString(), "Favorites\n  State [7]\n    A [3]\n      B [3]\n        C [3]\n      D [3]\n    E [3]\n");
  // Five pages and the folder itself, stored as private rows of the current user.
  EXPECT_EQ(Count("PRIVATE=2 and USERID=1"), 6);
  {
    TAdsTable icons(&conn);
    icons.SetTableName("fav_ico");
    OpenEncryptedTable(icons);
    // One icon row for each saved page; the folder gets none.
    EXPECT_EQ(icons.RecordCount(), 5);
  }
  // Marked pages lie side by side.
  EXPECT_EQ(cmd->SavePagesAsFolder("Marked", pages, true), "");
  // B and D are the marked ones. A, their parent, is not marked, so there is no nesting to keep.
  EXPECT_EQ(Count(QString("PARENTID=(select DBID from favorites where TITLE='Marked')")), 2);
  // A failure half way takes back the folder and the pages stored so far.
  const int before = Count("1=1");
  int calls = 0;
  cmd->SiteIcon = [&](const QString&) -> QImage {
    // The third request for an icon fails, by which time earlier pages have been dealt with, so
    // the equal count below shows that they were undone. The exception itself must still reach the
    // caller.
    if (++calls == 3) throw std::runtime_error("disk full");
    return QImage();
  };
  EXPECT_THROW(cmd->SavePagesAsFolder("Broken", pages, false), std::runtime_error);
  EXPECT_EQ(Count("1=1"), before);
  EXPECT_EQ(cmd->SavePagesAsFolder("  ", pages, false), "Enter a folder name.");
}

TEST_F(FavoritesCommandsTest, AddingALinkValidatesAndMapsTheRank) {
  const int f = Add({0, "F", true, 1, 0, 0});
  Add({f, "Beside", false, 1, 0, 0});
  model->ResetFavoritesTree();
  favorites::NewLink link;
  link.title = "  ";
  link.url = "http://x/";
  EXPECT_EQ(cmd->AddFavorite(nullptr, link), "Empty page name!");
  link.title = "T";
  link.url = " ";
  EXPECT_EQ(cmd->AddFavorite(nullptr, link), "Empty URL!");
  // Just "F" and "Beside": the refused links left no row behind.
  EXPECT_EQ(Count("1=1"), 2);
  struct Case {
    int rank, rating;
  } cases[] = {{-1, 0}, {0, 5}, {4, 1}};
  // The list index runs against the rating: index 0 gives 5 and index 4 gives 1, that is 5 minus
  // the index, while -1, nothing chosen, gives 0.
  for (const Case& c : cases) {
    link.url = "http://x/";
    link.rankIndex = c.rank;
    int dbid = 0;
    EXPECT_EQ(cmd->AddFavorite(nullptr, link, &dbid), "");
    EXPECT_EQ(Field(dbid, "RATING").toInt(), c.rating) << c.rank;
    // With no node selected the link goes to the root.
    EXPECT_EQ(Field(dbid, "PARENTID").toInt(), 0);
  }
  // With a link selected the new link goes beside it, with the icon chosen.
  FavoriteNode* folder = Node("F");
  link.icon = QImage(16, 16, QImage::Format_ARGB32);
  link.icon.fill(Qt::red);
  link.login = true;
  int dbid = 0;
  ASSERT_EQ(cmd->AddFavorite(Node("Beside", folder), link, &dbid), "");
  EXPECT_EQ(Field(dbid, "PARENTID").toInt(), f);
  EXPECT_TRUE(Field(dbid, "LOGIN").toBool());
  EXPECT_EQ(Field(dbid, "GUID").toString().trimmed().size(), 10);
  TAdsTable icons(&conn);
  icons.SetTableName("fav_ico");
  OpenEncryptedTable(icons);
  // The icon lies in its own table and is tied to the link by FAV_ID, the new link's DBID.
  EXPECT_TRUE(icons.Locate("FAV_ID", dbid));
}

TEST_F(FavoritesCommandsTest, CutAndPasteMoveTheLinksThemselves) {
  const int f = Add({0, "F", true, 1, 0, 0});
  const int a = Add({0, "A", false, 1, 1, 0, "http://a/"});
  const int b = Add({0, "B", false, 1, 0, 1, "http://b/"});
  Add({0, "Theirs", false, 2, 0, 2, "http://t/"});
  // A cut row stays in the table until it is pasted or dropped; this callback is how the model
  // knows to leave it out of the tree.
  model->Hidden = [this](int id) { return cmd->IsCut(id); };
  model->ResetFavoritesTree();
  const auto cut = cmd->CutLinks({Node("A"), Node("B"), Node("Theirs")});
  ASSERT_EQ(cut.size(), 2u);  // another user's row is not cut
  // The cut list comes back in reverse, B before A. Pasting follows that list, which is why A ends
  // up with the larger ORDER below.
  EXPECT_EQ(cut[0].title, "B");
  EXPECT_NE(Node("Theirs"), nullptr);
  // Out of the tree, also when the level is read again, until pasted.
  model->ResetFavoritesTree();
  EXPECT_EQ(Node("A"), nullptr);
  const auto back = favorites::DecodeLinks(favorites::EncodeLinks(cut, true));
  EXPECT_EQ(cmd->PasteLinks(Node("F"), back), 2);
  // The same rows, moved: key and privacy kept, last in the folder in record order.
  EXPECT_EQ(Field(a, "PARENTID").toInt(), f);
  EXPECT_EQ(Field(a, "PRIVATE").toInt(), 1);
  EXPECT_GT(Field(a, "ORDER").toInt(), Field(b, "ORDER").toInt());
  EXPECT_EQ(Count(QString("PARENTID=%1").arg(f)), 2);
  // Pasted again: copies; a cut never pasted goes when the clipboard moves on.
  EXPECT_EQ(cmd->PasteLinks(Node("F"), back), 2);
  EXPECT_EQ(Count(QString("PARENTID=%1").arg(f)), 4);
  model->FillFavoritesLevel(Node("F"));
  cmd->CutLinks({Node("A", Node("F"))});
  // Cutting alone deletes nothing. The row goes with the next CopyLinks, when its place on the
  // clipboard is taken.
  EXPECT_EQ(Count(QString("DBID=%1").arg(a)), 1);
  cmd->CopyLinks({Node("Theirs")});
  EXPECT_EQ(Count(QString("DBID=%1").arg(a)), 0);
  // Plain text: one link per address line, private.
  EXPECT_EQ(cmd->PasteAddresses(Node("Theirs"), favorites::AddressLines("www.x.com\nword\nHTTP://y/")), 1);
  EXPECT_EQ(Count("TITLE='www.x.com' and PARENTID=0 and PRIVATE=2"), 1);
  EXPECT_TRUE(cmd->DirectUrl(Node("Theirs")).startsWith("zaziv://fav/launch?"));
}

// The log sink is a plain function, which cannot capture anything, so the lines are collected in a
// global that the test clears first.
QStringList guardLines;
void KeepGuardLine(const QString& line) { guardLines << line; }

// Links cut and never pasted go when the commands end; when that fails the
// rows stay, and the log says why.
TEST_F(FavoritesCommandsTest, CutRowsThatCannotBeDroppedAtTheEndAreLogged) {
  const int a = Add({0, "A", false, 1, 1, 0, "http://a/"});
  model->ResetFavoritesTree();
  ASSERT_EQ(cmd->CutLinks({Node("A")}).size(), 1u);
  QDir data(home.dataFolder());
  QString table;
  // The case of the file name on disk is not relied on; the name as found is kept for renaming it
  // back.
  for (const QString& name : data.entryList(QDir::Files))
    if (name.compare("favorites.adt", Qt::CaseInsensitive) == 0) table = name;
  ASSERT_FALSE(table.isEmpty());
  ASSERT_TRUE(data.rename(table, table + ".away"));
  guardLines.clear();
  SetGuardLogSink(&KeepGuardLine);
  // Runs the destructor, which tries to delete the cut row while its table file is away. The sink
  // must be set before this and removed after it.
  cmd.reset();
  SetGuardLogSink(nullptr);
  // A file that has appeared under the old name must go first, since QDir::rename does not
  // overwrite an existing one.
  ASSERT_TRUE(data.remove(table) || !data.exists(table));
  ASSERT_TRUE(data.rename(table + ".away", table));
  ASSERT_EQ(guardLines.size(), 1) << guardLines.join("\n").toStdString();
  EXPECT_TRUE(guardLines[0].contains(": FavoritesCommands:: Exception:\n")) << guardLines[0].toStdString();
  // With the table back in place the row is still there: a failed clean-up loses nothing.
  EXPECT_EQ(Count(QString("DBID=%1").arg(a)), 1);
}

TEST_F(FavoritesCommandsTest, FolderPrivacyAndRenameFollowOwnership) {
  const int f = Add({0, "F", true, 1, 0, 0});
  Add({f, "their protected", false, 2, 1, 0});
  Add({0, "Theirs", false, 2, 0, 1});
  model->ResetFavoritesTree();
  EXPECT_EQ(cmd->SetPrivacy(Node("F"), favorites::fpPrivate), "This folder contain non-your items!");
  EXPECT_EQ(cmd->SetPrivacy(Node("Theirs"), favorites::fpPrivate), "You can't change non your item!");
  QString text = "New name", message;
  EXPECT_FALSE(cmd->RenameFavorite(Node("Theirs"), text, &message));
  // The text goes in and out: on refusal it is set back to the stored title, so an edit box can
  // show it again.
  EXPECT_EQ(text, "Theirs");
  text = "  G  ";
  EXPECT_TRUE(cmd->RenameFavorite(Node("F"), text, &message));
  FavoriteNode* added = cmd->NewFolder(Node("Theirs"), "  Sub  ");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Text, "Sub");
  // 7 is a private folder, the same as a folder made from open pages.
  EXPECT_EQ(added->StringData, "7");
  EXPECT_EQ(cmd->NewFolder(nullptr, "   "), nullptr);
}

}  // namespace
}  // namespace velm::test
