// The favourites sheet in the main window of a started data module: the
// tree in the side panel, its bar, the "F&avorites" menu, the pop-up menu
// and the tab tree's view of it as a drag source.
#include <gtest/gtest.h>

#include "favorites/FavoritesModel.h"
#include "favorites/Favoritesfrm.h"
#include "favorites/Install.h"
#include "favorites/LinkDetailsfrm.h"
#include "platform/web/WebSetup.h"
#include "shell/Mainfrm.h"
#include "shell/ShellPorts.h"
#include "shell/tests/FakePages.h"
#include "store/tests/DataModuleSupport.h"
#include "testsupport/TestMain.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <unistd.h>

namespace {
const bool kPrepared = velm::test::AddBeforeApplicationHook([] {
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") && geteuid() == 0)
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  velm::web::WebSetupOptions options;
  options.extraResolverRules << velm::web::kOfflineResolverRules;
  velm::web::PrepareBeforeApplication(options);
});
}  // namespace

namespace velm::test {
namespace {

using favorites::FavoriteNode;
using favorites::TfrFavorites;

class FavoritesSheetTest : public DataModuleTest {
 protected:
  void SetUp() override {
    Q_UNUSED(kPrepared);
    DataModuleTest::SetUp();
    ann = AddUser("ann", "secret");
    bob = AddUser("bob", "secret");
    favorites::Create();
    favorites::Connect();
    MakeModule();
    login.attempts = {{"ann", "secret"}};
    dm->DataModuleCreate();
    ASSERT_EQ(dm->UserId, ann);
  }
  void TearDown() override {
    window.reset();
    DataModuleTest::TearDown();
  }
  int Add(int parent, const QString& title, bool folder, int owner, int privacy, const QString& url = {}) {
    dm->tblLinks->Append();
    dm->tblLinks->FieldByName("PARENTID")->SetAsInteger(parent);
    dm->tblLinks->FieldByName("TITLE")->SetAsString(title);
    dm->tblLinks->FieldByName("IS_FOLDER")->SetAsBoolean(folder);
    dm->tblLinks->FieldByName("URL")->SetAsString(url);
    dm->tblLinks->Post();
    const int id = dm->tblLinks->FieldByName("DBID")->AsInteger();
    dm->tblLinks->Edit();
    dm->tblLinks->FieldByName("USERID")->SetAsInteger(owner);
    dm->tblLinks->FieldByName("PRIVATE")->SetAsInteger(privacy);
    dm->tblLinks->Post();
    return id;
  }
  QStringList Captions(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? "-" : a->text());
    return out;
  }
  ScopedTabList tabs;
  std::unique_ptr<TfrmMain> window;
  int ann = 0, bob = 0;
};

TEST_F(FavoritesSheetTest, TheSheetMenusAndDragSourceAreWiredIntoTheMainWindow) {
  const int work = Add(0, "Work", true, ann, 0);
  const int wiki = Add(work, "Wiki", false, ann, 2, "http://wiki.test/");
  Add(0, "Bob's private", true, bob, 2);
  Add(0, "News", false, bob, 0, "http://news.test/");
  window = std::make_unique<TfrmMain>(&tabs.list());
  ASSERT_TRUE(favoritesTreePort.Installed());
  favoritesTreePort.Get()->ResetFavoritesTree();
  TfrFavorites* sheet = favorites::Sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(window->pKestrovaFavorites->isAncestorOf(sheet));
  EXPECT_EQ(favorites::MainTree()->Picture(), "Favorites\n  Work [5]\n    unvisible\n  News [0]\n");

  // The bar carries the sheet's buttons; the page commands save pages as a folder.
  EXPECT_TRUE(window->bmMain->Bars(5)->actions().contains(sheet->A.aFavoritesAdd));
  EXPECT_TRUE(window->aToolsSaveStateFolder->isEnabled());

  // "F&avorites": the fixed entries once, then the level as the tree shows it.
  // It takes the menu bar's place for it, once; the fixed "&Favorites   "
  // sub-menu is its template and is not shown.
  auto* menuBar = window->findChild<QMenuBar*>();
  ASSERT_NE(menuBar, nullptr);
  QMenu* fav = nullptr;
  int favMenus = 0;
  for (QAction* a : menuBar->actions()) {
    if (a->text() == "F&avorites") fav = a->menu(), ++favMenus;
    if (a->menu() && a->menu()->objectName() == "miFavorites") EXPECT_FALSE(a->isVisible());
  }
  ASSERT_NE(fav, nullptr);
  EXPECT_EQ(favMenus, 1);
  EXPECT_EQ(window->miFav, fav);
  for (int i = 0; i < 2; ++i) emit fav->aboutToShow();
  const QStringList expected = {"Add", "-", "Save open pages as folder", "Save marked pages as folder", "-",
                                "Import favorites", "Export favorites to IE", "Load", "Save",
                                "Manage Subscriptions", "Update Subscriptions", "-", "Work", "News"};
  EXPECT_EQ(Captions(fav), expected);
  QAction* news = fav->actions().last();
  EXPECT_EQ(news->toolTip(), "http://news.test/");
  QMenu* workMenu = fav->actions()[12]->menu();
  ASSERT_NE(workMenu, nullptr);
  emit workMenu->aboutToShow();
  EXPECT_EQ(Captions(workMenu), QStringList({"-", "Wiki"}));
  // The favourites files are installed: their commands are there.
  for (QAction* a : {sheet->A.aFavoritesSave, sheet->A.aFavoritesLoad, sheet->A.aFavouritesImport, sheet->A.aFavoritesExport})
    EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();

  // Clicking the folder selects it and enables what its owner may do.
  sheet->treeKF->SelectNode(favorites::MainTree()->Root());
  EXPECT_FALSE(sheet->A.aFavoritesMakePrivate->isVisible());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QRect row = sheet->treeKF->visualRect(sheet->treeKF->Items()->IndexOf(favorites::MainTree()->FindNode(work)));
  QTest::mouseClick(sheet->treeKF->viewport(), Qt::LeftButton, {}, row.center());
  // The tab tree sees the tree as a favourites drag source with its selection.
  EXPECT_TRUE(favoritesTreePort.Get()->IsFavoritesTree(sheet->treeKF));
  EXPECT_EQ(favoritesTreePort.Get()->SelectedKeys(), QStringList({QString::number(work)}));
  EXPECT_TRUE(sheet->A.aFavoritesRename->isEnabled());
  EXPECT_TRUE(sheet->sbFav->Attributes.loaded);
  EXPECT_EQ(sheet->sbFav->Attributes.lastVisit, clock);
  EXPECT_TRUE(sheet->A.aFavoritesDeleteFolder->isVisible());
  EXPECT_TRUE(sheet->A.aFavoritesMakePrivate->isVisible());
  // The pop-up on the root offers the folder "Delete" and no link entries.
  sheet->treeKF->SelectNode(favorites::MainTree()->Root());
  sheet->pmFavoritesPopup(sheet->treeKF, QPoint(0, 0));
  EXPECT_TRUE(sheet->A.aFavoritesDeleteFolder->isVisible());
  EXPECT_FALSE(sheet->A.aFavoritesGo->isVisible());
  sheet->pmFavorites->hide();

  // A new folder from the sheet lands in the table and the tree.
  sheet->AskText = [](const QString&, const QString&, const QString&, bool* ok) {
    *ok = true;
    return QString("  Reading  ");
  };
  sheet->A.aFavoritesNewFolder->trigger();
  EXPECT_NE(favorites::MainTree()->Picture().indexOf("  Reading [7]"), -1);

  // "Properties" opens the folder dialog for a folder and the link dialog for
  // a link; what the link dialog stores shows in the tree.
  const favorites::FavoriteDetailsUi savedUi = favorites::DetailsUi();
  QStringList opened;
  favorites::DetailsUi().exec = [&](QDialog& d) {
    opened << d.windowTitle();
    auto* link = qobject_cast<favorites::TfrmLinkDetails*>(&d);
    if (!link) return int(QDialog::Rejected);
    link->eTitle->setText("Wiki 2");
    link->BitBtn1->click();
    return link->result();
  };
  EXPECT_TRUE(sheet->A.aLinkDetails->isEnabled());
  sheet->treeKF->SelectNode(favorites::MainTree()->FindNode(work));
  sheet->A.aLinkDetails->trigger();
  favorites::MainTree()->FillFavoritesLevel(favorites::MainTree()->FindNode(work));
  sheet->treeKF->SelectNode(favorites::MainTree()->FindNode(wiki));
  sheet->A.aLinkDetails->trigger();
  favorites::DetailsUi() = savedUi;
  EXPECT_EQ(opened, QStringList({"Folder details", "Link properties"}));
  EXPECT_EQ(favorites::MainTree()->FindNode(wiki)->Text, "Wiki 2");
}

// The sheet, its menu and drops on the tab strip open favourites through
// LaunchFavorite; a plain link opens its address.
TEST_F(FavoritesSheetTest, LinksOpenThroughLaunchFavoriteAndSingleClickFollowsTheSetting) {
  const int wiki = Add(0, "Wiki", false, ann, 2, "http://wiki.test/");
  const int work = Add(0, "Work", true, ann, 0);
  Add(work, "Mail", false, ann, 0, "http://mail.test/");
  window = std::make_unique<TfrmMain>(&tabs.list());
  favoritesTreePort.Get()->ResetFavoritesTree();
  TfrFavorites* sheet = favorites::Sheet();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(favoriteLaunchPort.Installed());
  TjuTabList& list = tabs.list();
  const int first = list.ActiveId;  // the window's first, empty page
  ASSERT_NE(first, 0);
  auto urls = [&] {
    QStringList out;
    for (TjuTab* t : list.Items) out << t->URL;
    return out;
  };

  // A click selects; the setting makes it open the link and toggle a folder.
  FavoriteNode* link = favorites::MainTree()->FindNode(wiki);
  FavoriteNode* folder = favorites::MainTree()->FindNode(work);
  sheet->treeKFClick(sheet->treeKF, link, true);
  EXPECT_EQ(urls(), QStringList({""}));
  EXPECT_TRUE(sheet->treeKF->editTriggers() & QAbstractItemView::SelectedClicked);
  dm->fav_singleclick = true;
  window->SetFavoritesTreeHotTrack(true);
  EXPECT_TRUE(sheet->treeKF->HotTrack);
  EXPECT_EQ(sheet->treeKF->editTriggers(), QAbstractItemView::NoEditTriggers);
  sheet->treeKFClick(sheet->treeKF, link, true);
  EXPECT_EQ(urls(), QStringList({"http://wiki.test/"}));
  EXPECT_EQ(list.PageById(first)->FavoriteId, wiki);
  sheet->treeKFClick(sheet->treeKF, folder, true);
  EXPECT_TRUE(sheet->treeKF->isExpanded(sheet->treeKF->Items()->IndexOf(folder)));

  // Dropped on the tab strip: one background page each; a folder opens its links.
  sheet->treeKF->selectionModel()->clearSelection();
  sheet->treeKF->SelectNode(folder);
  window->TabControlDragDrop(window->TabControl, sheet->treeKF, 0, 0);
  EXPECT_EQ(urls(), QStringList({"http://wiki.test/", "", "http://mail.test/"}));
  EXPECT_EQ(list.ActiveId, first);
}

}  // namespace
}  // namespace velm::test
