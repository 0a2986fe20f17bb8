// The favourites sheet in the main window of a started data module: the
// tree in the side panel, its bar, the "F&avorites" menu, the pop-up menu
// and the tab tree's view of it as a drag source.
#include <gtest/gtest.h>

#include "favorites/AddFavoritefrm.h"
#include "favorites/FavSLfrm.h"
#include "favorites/FavoritesModel.h"
#include "favorites/FavoritesRules.h"
#include "favorites/FavoritesSaveLoad.h"
#include "favorites/Favoritesfrm.h"
#include "favorites/FolderDetailsfrm.h"
#include "favorites/Icondm.h"
#include "favorites/Install.h"
#include "favorites/Learnloginvclfrm.h"
#include "favorites/LinkDetailsfrm.h"
#include "components/TabImageList.h"
#include "platform/ads/AdsQuery.h"
#include "platform/ads/Sqlite.h"
#include "platform/ads/TableFile.h"
#include "shell/Statefoldersavefrm.h"
#include "platform/web/WebSetup.h"
#include "shell/Mainfrm.h"
#include "shell/ShellPorts.h"
#include "shell/tests/FakePages.h"
#include "store/tests/DataModuleSupport.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/ShownWindows.h"
#include "testsupport/TestMain.h"
#include "testsupport/WaitUntil.h"

#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <sqlcipher/sqlite3.h>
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
// A step runs outside the timer's own call, so that the timer still comes
// while a dialog the step opens (a warning) waits. A dialog its step left
// open (a failed step) is closed after a while: the test fails instead of
// waiting on it for ever.
class ModalAnswers : public QObject {
 public:
  explicit ModalAnswers(std::vector<std::function<void(QWidget*)>> steps) : steps_(std::move(steps)) {
    clock_.start();
    connect(&timer_, &QTimer::timeout, this, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w) return;
      const auto answered = std::find_if(answered_.begin(), answered_.end(), [w](const auto& a) { return a.first == w; });
      if (answered != answered_.end()) {
        if (clock_.elapsed() - answered->second < kWaitLimitMs) return;
        ADD_FAILURE() << "a dialog stayed open after its answer: " << w->metaObject()->className();
        if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
        else w->close();
        return;
      }
      if (steps_.empty()) return;
      answered_.push_back({w, clock_.elapsed()});
      QMetaObject::invokeMethod(
          this, [w = QPointer<QWidget>(w), step = std::move(steps_.front())] { if (w) step(w); }, Qt::QueuedConnection);
      steps_.erase(steps_.begin());
    });
    timer_.start(10);
  }
  bool Done() const { return steps_.empty(); }

 private:
  std::vector<std::function<void(QWidget*)>> steps_;
  std::vector<std::pair<QPointer<QWidget>, qint64>> answered_;  // and when
  QElapsedTimer clock_;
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
  // The folder `dbid` written to a favourites file of the test's folder (empty
  // when it could not be written).
  QString SaveToFile(int dbid) {
    favorites::FavoritesFiles files;
    files.conn = dm->AdsConnection1;
    files.user = [this] { return favorites::FavoriteUser{ann, false}; };
    files.key = dm->fav_cipher_key;
    files.now = [this] { return dm->Now(); };
    const QString path = home.root() + "/work.xml";
    QString error;
    if (files.Save(dbid, favorites::FavoritesFileType::Xml, path, &error)) return path;
    ADD_FAILURE() << error.toStdString();
    return QString();
  }
  // Favorites › Load as the user gives it: the file chosen in the open
  // dialog, the new folder named; false when a dialog did not come.
  bool LoadFromFile(TfrFavorites* sheet, const QString& path, const QString& folder) {
    ModalAnswers load({[&](QWidget* w) {
                         auto* d = qobject_cast<QFileDialog*>(w);
                         ASSERT_NE(d, nullptr);
                         // Typed into the name box, as the user does: the dialog
                         // ignores selectFile once that box has the focus, which
                         // its activation gives it sooner or later.
                         d->findChild<QLineEdit*>("fileNameEdit")->setText(path);
                         QMetaObject::invokeMethod(d, "accept");
                       },
                       [&](QWidget* w) {
                         auto* d = qobject_cast<favorites::TfrmFavLoadDialog*>(w);
                         ASSERT_NE(d, nullptr);
                         d->e->setText(folder);
                         d->bOk->click();
                       }});
    sheet->A.aFavoritesLoad->trigger();
    return load.Done();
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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 60000));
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
  const QString path = SaveToFile(work);
  ASSERT_FALSE(path.isEmpty());
  sheet->treeKF->SelectNode(tree->Root());
  ASSERT_TRUE(LoadFromFile(sheet, path, "Loaded"));
  FavoriteNode* loaded = Child(tree->Root(), "Loaded");
  ASSERT_NE(loaded, nullptr) << tree->Picture().toStdString();
  sheet->treeKF->expand(sheet->treeKF->Items()->IndexOf(loaded));
  loaded = Child(tree->Root(), "Loaded");
  FavoriteNode* copy = loaded ? Child(loaded, "Shop") : nullptr;
  ASSERT_NE(copy, nullptr) << tree->Picture().toStdString();
  EXPECT_NE(copy->Data, shop->Data);
  EXPECT_EQ(Shown(copy->ImageIndex), QColor(Qt::red));
}

// With the main window dragged into a corner of the screen, mostly off the
// screen, each of the favourites' windows opens over it inside the screen:
// in the bottom right corner too, where a window that grows as it shows
// would pass the screen's edge.
TEST_F(FavoritesSheetTest, TheFavouritesWindowsOpenInsideTheScreenOverAWindowInItsCorner) {
  LoopbackHttpServer server;
  server.setPage("/login", "<html><head><title>Log in</title></head><body><form action='/in' method='post'>"
                           "<input name='user'><input type='password' name='pass'><input type='submit'>"
                           "</form></body></html>");
  const int work = Add(0, "Work", true, ann, 2);
  Add(work, "Inside", false, ann, 2, "http://inside.test/");
  const int link = Add(0, "Shop", false, ann, 2, server.url("/login"));
  TfrFavorites* sheet = ShowSheet();
  ASSERT_NE(sheet, nullptr);
  favorites::FavoritesModel* tree = favorites::MainTree();
  window->resize(640, 480);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QRect area = window->screen()->availableGeometry();
  const QSize frame = window->frameGeometry().size();
  const QString path = SaveToFile(work);
  ASSERT_FALSE(path.isEmpty());
  const auto cancel = [](QWidget* w) { static_cast<QDialog*>(w)->reject(); };
  for (const QPoint corner : {area.topLeft() - QPoint(frame.width() / 2, frame.height() / 2),
                              area.bottomRight() - QPoint(200, 100)}) {
    SCOPED_TRACE(QStringLiteral("the main window at %1,%2").arg(corner.x()).arg(corner.y()).toStdString());
    window->move(corner);
    ShownWindows shown;

    ModalAnswers details({cancel, cancel});
    sheet->treeKF->SelectNode(tree->FindNode(link));
    sheet->A.aLinkDetails->trigger();
    sheet->treeKF->SelectNode(tree->FindNode(work));
    sheet->A.aLinkDetails->trigger();
    ASSERT_TRUE(details.Done());

    ModalAnswers keys({cancel});
    dm->aAliases->trigger();
    ASSERT_TRUE(keys.Done());

    // Favorites › Load asks for the new folder's name, then shows its progress.
    sheet->treeKF->SelectNode(tree->Root());
    ASSERT_TRUE(LoadFromFile(sheet, path, "Loaded"));

    // The Login Page Wizard says "please wait" while the page loads, then shows.
    QStringList said;
    favorites::Wizard()->Message = [&](const QString& m) { said << m; };
    ModalAnswers wizard({cancel});
    sheet->treeKF->SelectNode(tree->FindNode(link));
    sheet->A.aLoginInfoVCL->trigger();
    ASSERT_TRUE(wizard.Done()) << said.join('|').toStdString();

    for (const char* name : {"velm::favorites::TfrmLinkDetails", "velm::favorites::TfrmFolderDetails",
                             "velm::favorites::TfrmAliases", "velm::favorites::TfrmFavLoadDialog",
                             "velm::favorites::TfrmFavoritesSaveLoad", "velm::shell::TfrmMessage",
                             "velm::favorites::TfrmLearnLoginVCL"})
      EXPECT_TRUE(shown.ClassNames().contains(name)) << name << " in " << shown.ClassNames().join(", ").toStdString();
    EXPECT_EQ(shown.OffScreen(), QStringList()) << "the screen: (" << area.x() << "," << area.y() << " "
                                                << area.width() << "x" << area.height() << ")";
  }
}

// At a log-out, the next log-in in the same run and a log-out forced when the
// permitted hours end, the tree, its search and the "F&avorites" menu show
// the rows of whoever is logged in now, without anything collapsed or opened
// by hand: the last user's private rows go and the new user's come.
TEST_F(FavoritesSheetTest, TheTreeAndTheMenuShowTheRowsOfWhoeverLogsInOrOutInTheSameRun) {
  const int folder = Add(0, "Ann's folder", true, ann, 2);
  Add(folder, "Inside", false, ann, 2, "http://inside.test/");
  Add(0, "Not found", false, ann, 2, "http://notfound.test/");
  Add(0, "Shared", false, ann, 0, "http://shared.test/");
  Add(0, "Bob's own", false, bob, 2, "http://bob.test/");
  TfrFavorites* sheet = ShowSheet();
  ASSERT_NE(sheet, nullptr);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 60000));
  // The rows the tree shows, from the top, as far as they are open.
  const auto shown = [&](favorites::FavoritesTreeView* tree) {
    QStringList rows;
    for (QModelIndex i = tree->model()->index(0, 0); i.isValid(); i = tree->indexBelow(i)) rows << i.data().toString();
    return rows;
  };
  // The menu's entries after its fixed ones, as it shows them when opened.
  QMenu* menu = window->miFav;
  ASSERT_NE(menu, nullptr);
  const auto opened = [&] {
    menu->popup(window->mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
    const QStringList all = Captions(menu);
    return all.mid(all.indexOf("Update Subscriptions") + 2);
  };
  const auto search = [&](const QString& text) {
    if (!sheet->FavSearchMode) sheet->A.aFavoritesSearch->trigger();
    sheet->eKFsearch->setText(text);
    sheet->A.aFavoritesSearchRun->trigger();
    return shown(sheet->treeKFsearch);
  };

  sheet->treeKF->expand(sheet->treeKF->Items()->IndexOf(favorites::MainTree()->FindNode(folder)));
  EXPECT_EQ(shown(sheet->treeKF), QStringList({"Favorites", "Ann's folder", "Inside", "Not found", "Shared"}));
  EXPECT_EQ(search("Not"), QStringList({"Not found"}));
  EXPECT_EQ(opened(), QStringList({"Ann's folder", "Not found", "Shared"}));

  dm->aLogout->trigger();
  ASSERT_FALSE(dm->LoggedIn);
  EXPECT_FALSE(menu->isVisible()) << "the menu of the last user stays open";
  EXPECT_FALSE(sheet->FavSearchMode);
  EXPECT_EQ(shown(sheet->treeKF), QStringList({"Favorites", "Shared"})) << "nobody is logged in";

  login.attempts = {{"bob", "secret"}};
  dm->aLogin->trigger();
  ASSERT_EQ(dm->UserId, bob);
  EXPECT_EQ(shown(sheet->treeKF), QStringList({"Favorites", "Shared", "Bob's own"}));
  EXPECT_EQ(opened(), QStringList({"Shared", "Bob's own"}));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // as the event loop's next turn
  QStringList menus;
  for (QMenu* m : menu->findChildren<QMenu*>()) menus << m->title();
  EXPECT_FALSE(menus.contains("Ann's folder")) << "the menu keeps the last user's folder";
  menu->hide();
  sheet->A.aFavoritesSearch->trigger();
  EXPECT_EQ(shown(sheet->treeKFsearch), QStringList()) << "the last user's search results";
  EXPECT_EQ(search("Not"), QStringList({"No items found."}));
  sheet->A.aFavoritesSearch->trigger();

  // His hours end: the access timer logs him out.
  QString mask(168, QLatin1Char('A'));
  mask[24 * (clock.date().dayOfWeek() % 7) + clock.time().hour()] = QLatin1Char('P');  // every quarter of this hour
  SetPolicy(bob, mask);
  DataModuleTest::window.exists = true;  // the data module's view of the main window
  dm->timerOkTimer(dm->timerOk);
  ASSERT_FALSE(dm->LoggedIn);
  EXPECT_EQ(shown(sheet->treeKF), QStringList({"Favorites", "Shared"}));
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

// A row changed by another program after a dialog read it is not
// overwritten unasked: the write is refused with a message naming what
// changed, the dialog comes back with what the user typed, and a second OK
// stores it over the row as read then.
TEST_F(FavoritesSheetTest, ARefusedDialogSaysWhatChangedAndASecondOkStoresDeliberately) {
  const int folder = Add(0, "Folder", true, ann, 2);
  const int link = Add(folder, "Link", false, ann, 2, "http://link.test/");
  TfrFavorites* sheet = ShowSheet();
  ASSERT_NE(sheet, nullptr);
  favorites::FavoritesModel* tree = favorites::MainTree();
  sheet->treeKF->expand(sheet->treeKF->Items()->IndexOf(tree->FindNode(folder)));
  QStringList messages;
  const favorites::FavoriteDetailsUi savedUi = favorites::DetailsUi();
  favorites::DetailsUi().message = [&](QWidget*, const QString& m) { messages << m; };

  // The link dialog: another program renames the link while it is open; the
  // user rates it.
  QStringList ratingsShown;
  int shows = 0;
  favorites::DetailsUi().exec = [&](QDialog& d) {
    auto* dialog = qobject_cast<favorites::TfrmLinkDetails*>(&d);
    if (!dialog) return int(QDialog::Rejected);
    ratingsShown << dialog->cbRating->currentText();
    if (++shows > 2) return int(QDialog::Rejected);  // refused for ever
    if (shows == 1) {
      OtherProgramSets(link, "TITLE", "Renamed elsewhere");
      dialog->cbRating->setCurrentIndex(1);  // "5 - excellent"
    }
    dialog->BitBtn1->click();
    return dialog->result();
  };
  sheet->treeKF->SelectNode(tree->FindNode(link));
  sheet->A.aLinkDetails->trigger();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains("Changed meanwhile: Name (now \"Renamed elsewhere\").")) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].endsWith("Press OK again to save your values over these changes, or Cancel to keep them."))
      << messages[0].toStdString();
  EXPECT_EQ(ratingsShown, QStringList({" Not rated", "5 - excellent"}));  // shown again with the user's choice
  // The second OK stored the dialog's values over the other program's.
  EXPECT_EQ(Stored(link, "RATING").toInt(), 5);
  EXPECT_EQ(Stored(link, "TITLE").toString(), "Link");

  // The folder dialog with its subtree: nothing is written until the second OK.
  messages.clear();
  shows = 0;
  QList<int> popupsStored;
  favorites::DetailsUi().exec = [&](QDialog& d) {
    if (auto* dialog = qobject_cast<favorites::TfrmFolderDetails*>(&d)) {
      popupsStored << Stored(folder, "POPUPS").toInt() + Stored(link, "POPUPS").toInt();
      if (++shows > 2) return int(QDialog::Rejected);  // refused for ever
      if (shows == 1) {
        OtherProgramSets(folder, "MULTIMEDIA", 3);
        OtherProgramSets(folder, "COLOR", 255);  // not written by the dialog: no conflict
        dialog->cbPopups->setCurrentIndex(1);
      }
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
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains("Changed meanwhile: Multimedia.")) << messages[0].toStdString();
  EXPECT_EQ(popupsStored, QList<int>({0, 0}));  // the refused OK wrote nothing, below the folder neither
  EXPECT_EQ(Stored(folder, "POPUPS").toInt(), 1);
  EXPECT_EQ(Stored(link, "POPUPS").toInt(), 1);
  EXPECT_EQ(Stored(folder, "MULTIMEDIA").toInt(), 0);  // the dialog's, stored deliberately
  EXPECT_EQ(Stored(folder, "COLOR").toInt(), 255);      // no colour chosen in the dialog: the other one stays
  favorites::DetailsUi() = savedUi;
}

// Another program holding a table the details dialogs write (a write
// transaction on its file, past the busy time-out): OK stores nothing at
// all, says "Nothing was saved" with the table and the cause, and the dialog
// comes back with the user's values while the tree shows what is stored. The
// next OK, with the table free, stores everything.
TEST_F(FavoritesSheetTest, ATableHeldElsewhereStoresNothingOfTheDialogAndKeepsItsValues) {
  ads::SetBusyTimeoutMs(200);
  struct Reset {
    ~Reset() { ads::SetBusyTimeoutMs(-1); }
  } reset;
  TfrFavorites* sheet = ShowSheet();
  ASSERT_NE(sheet, nullptr);
  favorites::FavoritesModel* tree = favorites::MainTree();
  QStringList messages;
  const favorites::FavoriteDetailsUi savedUi = favorites::DetailsUi();
  favorites::DetailsUi().message = [&](QWidget*, const QString& m) { messages << m; };
  struct Restore {
    favorites::FavoriteDetailsUi ui;
    ~Restore() { favorites::DetailsUi() = ui; }
  } restore{savedUi};

  // A second connection holds the table's file for writing until released.
  sqlite3* holder = nullptr;
  const auto hold = [&](const QString& table) {
    const QString file = ads::ResolveTableFile(home.dataFolder(), table);
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const QByteArray key = ads::KeyForPassword(TablePassword(table));
    sqlite3_key(holder, key.constData(), int(key.size()));
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(holder);
  };
  const auto release = [&] {
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    holder = nullptr;
  };
  const auto startUrl = [&](int id) {
    TAdsQuery q(dm->AdsConnection1);
    q.AdsStmtSetTablePassword("favorites_login", TablePassword("favorites_login"));
    q.SQL.SetText("select START_URL from favorites_login where LINK_ID=:id");
    q.ParamByName("id")->SetAsInteger(id);
    q.Open();
    return q.IsEmpty() ? QString() : q.Fields(0)->AsString();
  };
  const auto iconRows = [&](int id) {
    TAdsQuery q(dm->AdsConnection1);
    q.AdsStmtSetTablePassword("fav_ico", TablePassword("fav_ico"));
    q.SQL.SetText("select count(*) from fav_ico where FAV_ID=:id");
    q.ParamByName("id")->SetAsInteger(id);
    q.Open();
    return q.Fields(0)->AsInteger();
  };
  const auto keyOf = [&](const QString& key) {
    TAdsQuery q(dm->AdsConnection1);
    q.AdsStmtSetTablePassword("qk", TablePassword("qk"));
    q.SQL.SetText("select GUID from qk where ID=:k");
    q.ParamByName("k")->SetAsString(key);
    q.Open();
    return q.IsEmpty() ? QString() : q.Fields(0)->AsString();
  };

  // The link dialog writes the favourite, its log-in row, its icon and the key.
  for (const QString table : {"favorites", "favorites_login", "fav_ico", "qk"}) {
    SCOPED_TRACE(table.toStdString());
    messages.clear();
    const QString key = "fa" + QString::number(table.size());
    const int link = Add(0, "Link " + table, false, ann, 0, "http://link.test/");
    tree->FillFavoritesLevel(tree->Root());
    int shows = 0;
    QStringList kept, shownInTree;
    favorites::DetailsUi().exec = [&](QDialog& d) {
      if (auto* icon = qobject_cast<favorites::TfrmEditIcon*>(&d)) {
        icon->SetIcon(Icon(Qt::red));
        return int(QDialog::Accepted);
      }
      auto* dialog = qobject_cast<favorites::TfrmLinkDetails*>(&d);
      if (!dialog) return int(QDialog::Rejected);
      if (++shows == 1) {
        dialog->eTitle->setText("Renamed");
        dialog->eQK->setText(key);
        dialog->chbLogin->setChecked(true);
        dialog->eUrl->setText("http://link.test/login");
        dialog->bEditIcon->click();
        hold(table);
      } else {
        // Nothing of the first OK is stored; the dialog shows what was typed.
        kept << dialog->eTitle->text() << dialog->eQK->text() << dialog->eUrl->text();
        shownInTree << tree->FindNode(link)->Text << Stored(link, "TITLE").toString() << keyOf(key) << startUrl(link)
                    << QString::number(iconRows(link));
        release();
      }
      dialog->BitBtn1->click();  // the dialog's OK button
      return dialog->result();
    };
    sheet->treeKF->SelectNode(tree->FindNode(link));
    sheet->A.aLinkDetails->trigger();
    if (holder) release();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Nothing was saved: Table ")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QFileInfo(ads::ResolveTableFile(home.dataFolder(), table)).fileName() +
                                     ": database is locked"))
        << messages[0].toStdString();
    EXPECT_EQ(kept, QStringList({"Renamed", key, "http://link.test/login"}));
    EXPECT_EQ(shownInTree, QStringList({"Link " + table, "Link " + table, "", "", "0"}));
    EXPECT_EQ(shows, 2);
    // The second OK stored all of it, and the tree shows it.
    EXPECT_EQ(Stored(link, "TITLE").toString(), "Renamed");
    EXPECT_EQ(keyOf(key), Stored(link, "GUID").toString());
    EXPECT_EQ(startUrl(link), "http://link.test/login");
    EXPECT_EQ(iconRows(link), 1);
    EXPECT_EQ(tree->FindNode(link)->Text, "Renamed");
  }

  // The folder dialog writes the folder's row and the key.
  for (const QString table : {"favorites", "qk"}) {
    SCOPED_TRACE("folder " + table.toStdString());
    messages.clear();
    const QString key = "fo" + QString::number(table.size());
    const int folder = Add(0, "Folder " + table, true, ann, 0);
    tree->FillFavoritesLevel(tree->Root());
    int shows = 0;
    QStringList kept, shownInTree;
    favorites::DetailsUi().exec = [&](QDialog& d) {
      if (auto* confirm = qobject_cast<favorites::TfrmRadioDialog*>(&d)) {
        confirm->rb1->setChecked(true);
        return int(QDialog::Accepted);
      }
      auto* dialog = qobject_cast<favorites::TfrmFolderDetails*>(&d);
      if (!dialog) return int(QDialog::Rejected);
      if (++shows == 1) {
        dialog->eTitle->setText("Folder renamed");
        dialog->eQK->setText(key);
        hold(table);
      } else {
        kept << dialog->eTitle->text() << dialog->eQK->text();
        shownInTree << tree->FindNode(folder)->Text << Stored(folder, "TITLE").toString() << keyOf(key);
        release();
      }
      dialog->BitBtn1->click();
      return dialog->result();
    };
    sheet->treeKF->SelectNode(tree->FindNode(folder));
    sheet->A.aLinkDetails->trigger();
    if (holder) release();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Nothing was saved: Table ")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QFileInfo(ads::ResolveTableFile(home.dataFolder(), table)).fileName() +
                                     ": database is locked"))
        << messages[0].toStdString();
    EXPECT_EQ(kept, QStringList({"Folder renamed", key}));
    EXPECT_EQ(shownInTree, QStringList({"Folder " + table, "Folder " + table, ""}));
    EXPECT_EQ(Stored(folder, "TITLE").toString(), "Folder renamed");
    EXPECT_EQ(keyOf(key), Stored(folder, "GUID").toString());
    EXPECT_EQ(tree->FindNode(folder)->Text, "Folder renamed");
  }
}

// Every launch of a favourite records its visit in the row; another user
// opening the link meanwhile changes nothing the dialogs or commands write.
// Nor does a creation time another program stored as text.
TEST_F(FavoritesSheetTest, AVisitOrATextTimeByAnotherProgramRefusesNoEdit) {
  const int folder = Add(0, "Folder", true, ann, 2);
  const int other = Add(0, "Other", true, ann, 2);
  const int link = Add(folder, "Link", false, ann, 0, "http://link.test/");
  TfrFavorites* sheet = ShowSheet();
  ASSERT_NE(sheet, nullptr);
  favorites::FavoritesModel* tree = favorites::MainTree();
  sheet->treeKF->expand(sheet->treeKF->Items()->IndexOf(tree->FindNode(folder)));
  QStringList messages;
  sheet->Message = [&](const QString& m) { messages << m; };
  const favorites::FavoriteDetailsUi savedUi = favorites::DetailsUi();
  favorites::DetailsUi().message = [&](QWidget*, const QString& m) { messages << m; };
  const auto bobLaunches = [&] {
    TAdsConnection conn;
    conn.SetConnectPath(home.dataFolder());
    conn.Connect();
    favorites::FavoritesStore theirs(&conn, [&] { return favorites::FavoriteUser{bob, false}; });
    theirs.RecordVisit(link, bob, QDateTime::currentDateTime().addSecs(90));
  };

  int opened = 0;
  favorites::DetailsUi().exec = [&](QDialog& d) {
    auto* dialog = qobject_cast<favorites::TfrmLinkDetails*>(&d);
    if (!dialog || ++opened > 1) return int(QDialog::Rejected);
    bobLaunches();
    dialog->cbRating->setCurrentIndex(2);  // "4 - good"
    dialog->BitBtn1->click();
    return dialog->result();
  };
  sheet->treeKF->SelectNode(tree->FindNode(link));
  sheet->A.aLinkDetails->trigger();
  favorites::DetailsUi() = savedUi;
  EXPECT_EQ(messages, QStringList());
  EXPECT_EQ(Stored(link, "RATING").toInt(), 4);
  EXPECT_EQ(Stored(link, "LAST_USERID").toInt(), bob);  // the visit is kept

  // The rating command, read as its menu opened.
  sheet->pmFavoritesPopup(sheet->treeKF, QPoint(0, 0));
  sheet->pmFavorites->hide();
  bobLaunches();
  QAction* excellent = nullptr;
  for (QAction* a : sheet->pmFavorites->actions())
    if (a->menu())
      for (QAction* r : a->menu()->actions())
        if (r->text().contains("excellent")) excellent = r;
  ASSERT_NE(excellent, nullptr);
  excellent->trigger();
  EXPECT_EQ(messages, QStringList());
  EXPECT_EQ(Stored(link, "RATING").toInt(), 5);

  // A drag of a row whose creation time is text.
  OtherProgramSets(link, "CREATION_TIME", "2024-05-01 12:00:00");
  sheet->treeKF->SelectNode(tree->FindNode(link));
  sheet->treeKFDragDrop(tree->FindNode(other), favorites::dpInto);
  EXPECT_EQ(messages, QStringList());
  EXPECT_EQ(Stored(link, "PARENTID").toInt(), other);
}

// The rating command stores against the row as its menu read it.
TEST_F(FavoritesSheetTest, ARatingOfALinkRatedMeanwhileIsRefused) {
  const int link = Add(0, "Link", false, ann, 2, "http://link.test/");
  TfrFavorites* sheet = ShowSheet();
  ASSERT_NE(sheet, nullptr);
  favorites::FavoritesModel* tree = favorites::MainTree();
  QStringList messages;
  sheet->Message = [&](const QString& m) { messages << m; };
  sheet->treeKF->SelectNode(tree->FindNode(link));
  sheet->pmFavoritesPopup(sheet->treeKF, QPoint(0, 0));
  sheet->pmFavorites->hide();
  OtherProgramSets(link, "RATING", 2);
  QAction* excellent = nullptr;
  for (QAction* a : sheet->pmFavorites->actions())
    if (a->menu())
      for (QAction* r : a->menu()->actions())
        if (r->text().contains("excellent")) excellent = r;
  ASSERT_NE(excellent, nullptr);
  excellent->trigger();
  EXPECT_EQ(messages, QStringList({favorites::kMsgChangedMeanwhile}));
  EXPECT_EQ(Stored(link, "RATING").toInt(), 2);
}

// An in-place rename refused because another user renamed the row keeps the
// user's text in the editor, with the name stored now beside it; the node
// shows the stored name. Enter then saves the user's name over it, Esc keeps
// the stored one.
TEST_F(FavoritesSheetTest, ARefusedRenameKeepsTheTextInTheEditorBesideTheStoredName) {
  const int link = Add(0, "Link", false, ann, 2, "http://link.test/");
  TfrFavorites* sheet = ShowSheet();
  ASSERT_NE(sheet, nullptr);
  favorites::FavoritesModel* tree = favorites::MainTree();
  QStringList messages;
  sheet->Message = [&](const QString& m) { messages << m; };
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 60000));
  const auto openEditors = [&] {
    QList<QLineEdit*> open;
    for (QLineEdit* e : sheet->treeKF->viewport()->findChildren<QLineEdit*>())
      if (!e->isHidden()) open << e;  // closed editors are hidden until deleted
    return open;
  };
  // The stored name beside the user's, shortened to what the panel's width leaves.
  const auto shownBeside = [&](QLineEdit* editor) {
    auto* label = editor->findChild<QLabel*>("lStoredName");
    if (!label || !label->isVisible() || label->geometry().left() < editor->width() / 2) return QString();
    return label->text() + " | " + editor->toolTip();
  };
  const auto renameTo = [&](const QString& text) {
    const QModelIndex at = sheet->treeKF->Items()->IndexOf(tree->FindNode(link));
    sheet->treeKF->setCurrentIndex(at);
    sheet->treeKF->setFocus();
    QTest::keyClick(sheet->treeKF, Qt::Key_F2);
    ASSERT_TRUE(WaitUntil([&] { return openEditors().size() == 1; }));
    openEditors().front()->setText(text);
  };

  for (const bool saveOver : {true, false}) {
    SCOPED_TRACE(saveOver ? "Enter" : "Esc");
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(renameTo("Mine"));
    OtherProgramSets(link, "TITLE", "Renamed elsewhere");
    QTest::keyClick(openEditors().front(), Qt::Key_Return);  // the editor commits on its next turn
    ASSERT_TRUE(WaitUntil([&] {
      const QList<QLineEdit*> open = openEditors();
      return !messages.isEmpty() && open.size() == 1 && open.front()->objectName() == "eKeptName";
    }));
    EXPECT_EQ(messages, QStringList({favorites::kMsgRenamedMeanwhile}));
    EXPECT_EQ(Stored(link, "TITLE").toString(), "Renamed elsewhere");
    EXPECT_EQ(tree->FindNode(link)->Text, "Renamed elsewhere");
    QLineEdit* editor = openEditors().front();
    EXPECT_EQ(editor->text(), "Mine");
    EXPECT_TRUE(shownBeside(editor).startsWith("now: Re")) << shownBeside(editor).toStdString();
    EXPECT_TRUE(shownBeside(editor).endsWith(" | Stored now: Renamed elsewhere")) << shownBeside(editor).toStdString();
    EXPECT_TRUE(sheet->treeKF->Editing());

    QTest::keyClick(editor, saveOver ? Qt::Key_Return : Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !sheet->treeKF->Editing() && openEditors().isEmpty(); }));
    const QString now = saveOver ? "Mine" : "Renamed elsewhere";
    EXPECT_EQ(Stored(link, "TITLE").toString(), now);
    EXPECT_EQ(tree->FindNode(link)->Text, now);
    EXPECT_EQ(messages.size(), 1);
  }

  // The next F2 opens on the stored name, with nothing beside it.
  ASSERT_NO_FATAL_FAILURE(renameTo("Renamed elsewhere"));
  EXPECT_EQ(shownBeside(openEditors().front()), "");
  QTest::keyClick(openEditors().front(), Qt::Key_Escape);
}

// A drop of a row another user moved since the tree showed it moves
// nothing, says why, and the tree shows where the row is now.
TEST_F(FavoritesSheetTest, ARefusedDropSaysWhyAndTheTreeShowsTheRowWhereItIs) {
  const int from = Add(0, "From", true, ann, 0);
  const int to = Add(0, "To", true, ann, 0);
  const int link = Add(from, "Link", false, ann, 0, "http://link.test/");
  const int stays = Add(from, "Stays", false, ann, 0, "http://stays.test/");
  TfrFavorites* sheet = ShowSheet();
  ASSERT_NE(sheet, nullptr);
  favorites::FavoritesModel* tree = favorites::MainTree();
  sheet->treeKF->expand(sheet->treeKF->Items()->IndexOf(tree->FindNode(from)));
  QStringList messages;
  sheet->Message = [&](const QString& m) { messages << m; };
  OtherProgramSets(link, "PARENTID", 0);  // bob's program, meanwhile

  sheet->treeKF->selectionModel()->clearSelection();
  for (int id : {link, stays})
    sheet->treeKF->selectionModel()->select(sheet->treeKF->Items()->IndexOf(tree->FindNode(id)), QItemSelectionModel::Select);
  sheet->treeKFDragDrop(tree->FindNode(to), favorites::dpInto);
  EXPECT_EQ(messages, QStringList({"Not moved, because another user moved it after the tree showed it: Link. "
                                    "The tree shows where it is now."}));
  EXPECT_EQ(Stored(link, "PARENTID").toInt(), 0);  // bob's move stays
  EXPECT_EQ(Stored(stays, "PARENTID").toInt(), to);        // the rest of the drop went through
  FavoriteNode* shownFrom = tree->FindNode(from);
  ASSERT_NE(shownFrom, nullptr);
  EXPECT_EQ(Child(shownFrom, "Link"), nullptr) << tree->Picture().toStdString();
  EXPECT_NE(Child(tree->Root(), "Link"), nullptr) << tree->Picture().toStdString();
}

// A drop into a folder another user moved meanwhile, with a row that is
// refused: the levels read again drop the folder's node, and the drop finds
// the folder again by its row instead of using the node it freed
// (AddressSanitizer tells).
TEST_F(FavoritesSheetTest, ADropIntoAFolderMovedMeanwhileFindsItAgain) {
  const int target = Add(0, "Target", true, ann, 0);
  Add(target, "Inside", false, ann, 0, "http://inside.test/");
  const int elsewhere = Add(0, "Elsewhere", true, ann, 0);
  const int refused = Add(0, "Refused", false, ann, 0, "http://refused.test/");
  const int moves = Add(0, "Moves", false, ann, 0, "http://moves.test/");
  TfrFavorites* sheet = ShowSheet();
  ASSERT_NE(sheet, nullptr);
  favorites::FavoritesModel* tree = favorites::MainTree();
  sheet->treeKF->expand(sheet->treeKF->Items()->IndexOf(tree->FindNode(target)));
  ASSERT_FALSE(favorites::FavoritesModel::NeedsFill(tree->FindNode(target))) << tree->Picture().toStdString();
  QStringList messages;
  sheet->Message = [&](const QString& m) { messages << m; };
  // Another user, meanwhile: the folder and one of the dragged links go elsewhere.
  OtherProgramSets(target, "PARENTID", elsewhere);
  OtherProgramSets(refused, "PARENTID", elsewhere);

  sheet->treeKF->selectionModel()->clearSelection();
  for (int id : {refused, moves})
    sheet->treeKF->selectionModel()->select(sheet->treeKF->Items()->IndexOf(tree->FindNode(id)), QItemSelectionModel::Select);
  sheet->treeKFDragDrop(tree->FindNode(target), favorites::dpInto);
  EXPECT_EQ(messages.size(), 1);
  EXPECT_EQ(Stored(refused, "PARENTID").toInt(), elsewhere);
  EXPECT_EQ(Stored(moves, "PARENTID").toInt(), target);
  // The top level shows what is stored: only the folder "Elsewhere" stands there now.
  ASSERT_EQ(tree->Root()->Children.size(), 1u) << tree->Picture().toStdString();
  EXPECT_NE(Child(tree->Root(), "Elsewhere"), nullptr) << tree->Picture().toStdString();
}

// The folder dialog writes the folder's row and the rows below in one
// transaction: a write that fails below leaves the folder's row as it was,
// the dialog says so and keeps what the user chose.
TEST_F(FavoritesSheetTest, AFailedSubtreeWriteLeavesTheFolderRowAsItWas) {
  const int folder = Add(0, "Folder", true, ann, 2);
  const int link = Add(folder, "Link", false, ann, 2, "http://link.test/");
  TfrFavorites* sheet = ShowSheet();
  ASSERT_NE(sheet, nullptr);
  favorites::FavoritesModel* tree = favorites::MainTree();
  QStringList messages;
  const favorites::FavoriteDetailsUi savedUi = favorites::DetailsUi();
  favorites::DetailsUi().message = [&](QWidget*, const QString& m) { messages << m; };
  // Another program's rule makes every change of the link fail, as a table
  // busy past its time-out would.
  const QString file = ads::ResolveTableFile(home.dataFolder(), "favorites");
  const auto rule = [&](const QString& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const QByteArray key = ads::KeyForPassword(TablePassword("favorites"));
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_busy_timeout(db, 15000);
    EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  };
  rule(QString("create trigger refuse before update on \"%1\" when old.DBID=%2 "
               "begin select raise(abort, 'the row is locked'); end")
           .arg(ads::InnerTableName(file))
           .arg(link));

  int shows = 0;
  QString titleStored;
  favorites::DetailsUi().exec = [&](QDialog& d) {
    if (auto* dialog = qobject_cast<favorites::TfrmFolderDetails*>(&d)) {
      if (++shows > 2) return int(QDialog::Rejected);
      if (shows == 1) {
        dialog->eTitle->setText("Folder renamed");
        dialog->cbPopups->setCurrentIndex(2);
      } else {
        titleStored = Stored(folder, "TITLE").toString();
        EXPECT_EQ(dialog->eTitle->text(), "Folder renamed");  // the dialog kept the user's values
        rule("drop trigger refuse");
      }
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
  favorites::DetailsUi() = savedUi;
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("Nothing was saved: ")) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains("the row is locked")) << messages[0].toStdString();
  EXPECT_EQ(titleStored, "Folder");  // after the failure, before the second OK
  EXPECT_EQ(shows, 2);
  EXPECT_EQ(Stored(folder, "TITLE").toString(), "Folder renamed");
  EXPECT_EQ(Stored(folder, "POPUPS").toInt(), 2);
  EXPECT_EQ(Stored(link, "POPUPS").toInt(), 2);
}

}  // namespace
}  // namespace velm::test
