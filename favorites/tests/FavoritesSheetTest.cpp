// The favourites sheet in the main window of a started data module: the
// tree in the side panel, its bar, the "F&avorites" menu, the pop-up menu
// and the tab tree's view of it as a drag source.
#include <gtest/gtest.h>

#include "favorites/AddFavoritefrm.h"
#include "favorites/FavSLfrm.h"
#include "favorites/FavoritesModel.h"
#include "favorites/FavoritesSaveLoad.h"
#include "favorites/Favoritesfrm.h"
#include "favorites/FolderDetailsfrm.h"
#include "favorites/Icondm.h"
#include "favorites/Install.h"
#include "favorites/LinkDetailsfrm.h"
#include "components/TabImageList.h"
#include "platform/ads/AdsQuery.h"
#include "shell/Statefoldersavefrm.h"
#include "platform/web/WebSetup.h"
#include "shell/Mainfrm.h"
#include "shell/ShellPorts.h"
#include "shell/tests/FakePages.h"
#include "store/tests/DataModuleSupport.h"
#include "testsupport/TestMain.h"
#include "testsupport/WaitUntil.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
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

// Answers the modal dialogs a command opens, one step per dialog, in order.
class ModalAnswers : public QObject {
 public:
  explicit ModalAnswers(std::vector<std::function<void(QWidget*)>> steps) : steps_(std::move(steps)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || w == last_ || steps_.empty()) return;
      last_ = w;
      auto step = std::move(steps_.front());
      steps_.erase(steps_.begin());
      step(w);
    });
    timer_.start(10);
  }
  bool Done() const { return steps_.empty(); }

 private:
  std::vector<std::function<void(QWidget*)>> steps_;
  QPointer<QWidget> last_;
  QTimer timer_;
};

// A 16 x 16 icon of one colour; its top-left pixel, the transparent one, differs.
QImage Icon(QColor color) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(color);
  image.setPixel(0, 0, qRgb(255, 255, 255));
  return image;
}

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
  TfrFavorites* ShowSheet() {
    window = std::make_unique<TfrmMain>(&tabs.list());
    favoritesTreePort.Get()->ResetFavoritesTree();
    return favorites::Sheet();
  }
  FavoriteNode* Child(FavoriteNode* parent, const QString& title) {
    for (auto& c : parent->Children)
      if (c->Text == title) return c.get();
    return nullptr;
  }
  // The colour in the middle of a tree image.
  QColor Shown(int index) {
    QImage out(16, 16, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter p(&out);
    qobject_cast<TdmIcon*>(dm->dmIcon)->ilTree->Draw(p, 0, 0, index);
    p.end();
    return out.pixelColor(8, 8);
  }
  // Another program writes the row through a connection of its own.
  void OtherProgramSets(int dbid, const QString& field, const QVariant& value) {
    TAdsConnection other;
    other.SetConnectPath(home.dataFolder());
    other.Connect();
    TAdsQuery q(&other);
    q.AdsStmtSetTablePassword("favorites", TablePassword("favorites"));
    q.ExecSQLBatch({"update favorites set " + field + "=:v where DBID=:id"}, {{"v", value}, {"id", dbid}});
  }
  QVariant Stored(int dbid, const QString& field) {
    TAdsQuery q(dm->AdsConnection1);
    q.AdsStmtSetTablePassword("favorites", TablePassword("favorites"));
    q.SQL.SetText("select " + field + " from favorites where DBID=:id");
    q.ParamByName("id")->SetAsInteger(dbid);
    q.Open();
    const QVariant v = q.IsEmpty() ? QVariant() : q.Fields(0)->Value();
    q.Close();
    return v;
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

// The icon a favourite gets shows at once, whichever command stored it: the
// Add dialog, "Save open pages as folder" and a file loaded with "Load".
TEST_F(FavoritesSheetTest, IconsShowAtOnceWhicheverCommandStoredThem) {
  const int work = Add(0, "Work", true, ann, 2);
  TfrFavorites* sheet = ShowSheet();
  ASSERT_NE(sheet, nullptr);
  favorites::FavoritesModel* tree = favorites::MainTree();

  sheet->treeKF->SelectNode(tree->FindNode(work));
  ModalAnswers add({[](QWidget* w) {
    auto* d = qobject_cast<favorites::TfrmAddFavorite*>(w);
    ASSERT_NE(d, nullptr);
    d->eTitle->setText("Shop");
    d->eURL->setText("http://shop.test/");
    d->SetIcon(Icon(Qt::red));
    d->bAdd->click();
  }});
  sheet->A.aFavoritesAdd->trigger();
  ASSERT_TRUE(add.Done());
  FavoriteNode* shop = Child(tree->FindNode(work), "Shop");
  ASSERT_NE(shop, nullptr);
  EXPECT_GE(shop->ImageIndex, 10);
  EXPECT_EQ(Shown(shop->ImageIndex), QColor(Qt::red));

  // An open page whose site icon the loader has stored.
  qobject_cast<TdmIcon*>(dm->dmIcon)->StoreIcon("news.test", QString(), Icon(Qt::blue));
  const int page = tabs.list().AddPage(0, "http://news.test/today", "News today", velm::kPageOrdinary);
  ASSERT_NE(page, 0);
  ModalAnswers save({[](QWidget* w) {
    auto* d = qobject_cast<TfrmStateFolderSave*>(w);
    ASSERT_NE(d, nullptr);
    d->eFolder->setText("Session");
    d->accept();
  }});
  sheet->A.aToolsSaveStateFolder->trigger();
  ASSERT_TRUE(save.Done());
  FavoriteNode* session = Child(tree->Root(), "Session");
  ASSERT_NE(session, nullptr);
  sheet->treeKF->expand(sheet->treeKF->Items()->IndexOf(session));
  session = Child(tree->Root(), "Session");
  FavoriteNode* news = session ? Child(session, "News today") : nullptr;
  ASSERT_NE(news, nullptr) << tree->Picture().toStdString();
  EXPECT_EQ(Shown(news->ImageIndex), QColor(Qt::blue));

  // A file holding the link with its icon, loaded into the top level.
  favorites::FavoritesFiles files;
  files.conn = dm->AdsConnection1;
  files.user = [this] { return favorites::FavoriteUser{ann, false}; };
  files.key = dm->fav_cipher_key;
  files.now = [this] { return dm->Now(); };
  const QString path = home.root() + "/work.xml";
  QString error;
  ASSERT_TRUE(files.Save(work, favorites::FavoritesFileType::Xml, path, &error)) << error.toStdString();
  sheet->treeKF->SelectNode(tree->Root());
  ModalAnswers load({[&](QWidget* w) {
                       auto* d = qobject_cast<QFileDialog*>(w);
                       ASSERT_NE(d, nullptr);
                       d->selectFile(path);
                       QMetaObject::invokeMethod(d, "accept");
                     },
                     [](QWidget* w) {
                       auto* d = qobject_cast<favorites::TfrmFavLoadDialog*>(w);
                       ASSERT_NE(d, nullptr);
                       d->e->setText("Loaded");
                       d->bOk->click();
                     }});
  sheet->A.aFavoritesLoad->trigger();
  ASSERT_TRUE(load.Done());
  FavoriteNode* loaded = Child(tree->Root(), "Loaded");
  ASSERT_NE(loaded, nullptr) << tree->Picture().toStdString();
  sheet->treeKF->expand(sheet->treeKF->Items()->IndexOf(loaded));
  loaded = Child(tree->Root(), "Loaded");
  FavoriteNode* copy = loaded ? Child(loaded, "Shop") : nullptr;
  ASSERT_NE(copy, nullptr) << tree->Picture().toStdString();
  EXPECT_NE(copy->Data, shop->Data);
  EXPECT_EQ(Shown(copy->ImageIndex), QColor(Qt::red));
}

// Each expansion reads the level again: a folder reopened after another user
// added to it shows the new row.
TEST_F(FavoritesSheetTest, AReopenedFolderShowsWhatAnotherUserAdded) {
  const int shared = Add(0, "Shared", true, bob, 0);
  Add(shared, "First", false, bob, 0, "http://first.test/");
  TfrFavorites* sheet = ShowSheet();
  ASSERT_NE(sheet, nullptr);
  favorites::FavoritesModel* tree = favorites::MainTree();
  const auto index = [&] { return sheet->treeKF->Items()->IndexOf(tree->FindNode(shared)); };
  sheet->treeKF->expand(index());
  EXPECT_EQ(tree->Picture(), "Favorites\n  Shared [4]\n    First [0]\n");
  sheet->treeKF->collapse(index());
  Add(shared, "Second", false, bob, 0, "http://second.test/");  // bob's program, meanwhile
  sheet->treeKF->expand(index());
  EXPECT_EQ(tree->Picture(), "Favorites\n  Shared [4]\n    First [0]\n    Second [0]\n");
  EXPECT_TRUE(sheet->treeKF->isExpanded(index()));
}

// A row changed by another program after a dialog or command read it is not
// overwritten: the write is refused with a message, the other program's
// change stays, and the dialog comes back with what the user typed.
TEST_F(FavoritesSheetTest, AnEditOfARowChangedMeanwhileIsRefusedAndLosesNothing) {
  const int folder = Add(0, "Folder", true, ann, 2);
  const int link = Add(folder, "Link", false, ann, 2, "http://link.test/");
  TfrFavorites* sheet = ShowSheet();
  ASSERT_NE(sheet, nullptr);
  favorites::FavoritesModel* tree = favorites::MainTree();
  sheet->treeKF->expand(sheet->treeKF->Items()->IndexOf(tree->FindNode(folder)));
  QStringList messages;
  sheet->Message = [&](const QString& m) { messages << m; };
  const favorites::FavoriteDetailsUi savedUi = favorites::DetailsUi();
  favorites::DetailsUi().message = [&](QWidget*, const QString& m) { messages << m; };
  const QString refusal = favorites::kMsgChangedMeanwhile;

  // The link dialog: another program renames the link while it is open; the
  // user only rates it.
  QStringList ratingsShown;
  int shows = 0;
  favorites::DetailsUi().exec = [&](QDialog& d) {
    auto* dialog = qobject_cast<favorites::TfrmLinkDetails*>(&d);
    if (!dialog) return int(QDialog::Rejected);
    ratingsShown << dialog->cbRating->currentText();
    if (++shows > 1) return int(QDialog::Rejected);
    OtherProgramSets(link, "TITLE", "Renamed elsewhere");
    dialog->cbRating->setCurrentIndex(1);  // "5 - excellent"
    dialog->BitBtn1->click();
    return dialog->result();
  };
  sheet->treeKF->SelectNode(tree->FindNode(link));
  sheet->A.aLinkDetails->trigger();
  EXPECT_EQ(messages, QStringList({refusal}));
  EXPECT_EQ(ratingsShown, QStringList({" Not rated", "5 - excellent"}));  // shown again with the user's choice
  EXPECT_EQ(Stored(link, "TITLE").toString(), "Renamed elsewhere");
  EXPECT_EQ(Stored(link, "RATING").toInt(), 0);

  // The folder dialog with its subtree: nothing below is written either.
  messages.clear();
  shows = 0;
  favorites::DetailsUi().exec = [&](QDialog& d) {
    if (auto* dialog = qobject_cast<favorites::TfrmFolderDetails*>(&d)) {
      if (++shows > 1) return int(QDialog::Rejected);
      OtherProgramSets(folder, "COLOR", 255);
      dialog->cbPopups->setCurrentIndex(1);
      dialog->BitBtn1->click();
      return dialog->result();
    }
    auto* confirm = qobject_cast<favorites::TfrmRadioDialog*>(&d);
    if (!confirm) return int(QDialog::Rejected);
    confirm->rb1->setChecked(true);
    return int(QDialog::Accepted);
  };
  sheet->treeKF->SelectNode(tree->FindNode(folder));
  sheet->A.aLinkDetails->trigger();
  EXPECT_EQ(messages, QStringList({refusal}));
  EXPECT_EQ(Stored(folder, "COLOR").toInt(), 255);
  EXPECT_EQ(Stored(folder, "POPUPS").toInt(), 0);
  EXPECT_EQ(Stored(link, "POPUPS").toInt(), 0);
  favorites::DetailsUi() = savedUi;

  // The rating command stores against the row as its menu read it.
  messages.clear();
  sheet->treeKF->SelectNode(tree->FindNode(link));
  sheet->pmFavoritesPopup(sheet->treeKF, QPoint(0, 0));
  sheet->pmFavorites->hide();
  OtherProgramSets(link, "TITLE", "Renamed again");
  QAction* excellent = nullptr;
  for (QAction* a : sheet->pmFavorites->actions())
    if (a->menu())
      for (QAction* r : a->menu()->actions())
        if (r->text().contains("excellent")) excellent = r;
  ASSERT_NE(excellent, nullptr);
  excellent->trigger();
  EXPECT_EQ(messages, QStringList({refusal}));
  EXPECT_EQ(Stored(link, "RATING").toInt(), 0);
  EXPECT_EQ(Stored(link, "TITLE").toString(), "Renamed again");

  // In-place rename: the row is read as editing begins.
  messages.clear();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QModelIndex at = sheet->treeKF->Items()->IndexOf(tree->FindNode(link));
  sheet->treeKF->setCurrentIndex(at);
  sheet->treeKF->edit(at);
  QLineEdit* editor = sheet->treeKF->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  OtherProgramSets(link, "RATING", 3);
  editor->setText("Mine");
  QTest::keyClick(editor, Qt::Key_Return);  // the editor commits on its next turn
  ASSERT_TRUE(WaitUntil([&] { return !messages.isEmpty(); }));
  EXPECT_EQ(messages, QStringList({refusal}));
  EXPECT_EQ(Stored(link, "TITLE").toString(), "Renamed again");
  EXPECT_EQ(tree->FindNode(link)->Text, "Renamed again");  // the node shows what is stored
  // The editor comes back with the user's text; unchanged since it opened, it is stored.
  editor = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (QLineEdit* e : sheet->treeKF->viewport()->findChildren<QLineEdit*>())
      if (!e->isHidden() && e->text() == "Mine") editor = e;
    return editor != nullptr;
  }));
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_TRUE(WaitUntil([&] { return Stored(link, "TITLE").toString() == "Mine"; }));
  EXPECT_EQ(Stored(link, "RATING").toInt(), 3);
  EXPECT_EQ(messages.size(), 1);
}

}  // namespace
}  // namespace velm::test
