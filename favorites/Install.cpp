#include "favorites/Install.h"

#include "favorites/Aliasesfrm.h"
#include "favorites/FavExportfrm.h"
#include "favorites/FavImportfrm.h"
#include "favorites/FavSLfrm.h"
#include "favorites/FavoriteLaunch.h"
#include "favorites/Learnloginvclfrm.h"
#include "favorites/FavoritesFilesPorts.h"
#include "favorites/FavoritesModel.h"
#include "favorites/Favoritesfrm.h"
#include "favorites/FavoritesStore.h"
#include "favorites/Icondm.h"
#include "components/TabImageList.h"
#include "components/WindowPlacement.h"
#include "shell/Bars.h"
#include "shell/Mainfrm.h"
#include "shell/ShellPorts.h"
#include "shell/ShortcutCommandsPort.h"
#include "shell/Tabu.h"
#include "store/DataModulePorts.h"
#include "store/Kestdm.h"
#include "store/UserSwitchPort.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QPointer>
#include <QToolButton>

#include <memory>

namespace velm::favorites {

namespace {

// The favourite's icon in the Smart Bookmark dialog, or the plain link's (4).
QPixmap SmartIcon(TdmIcon* icons, int dbid) {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  if (icons->ilTree) {
    QPainter canvas(&picture);
    icons->ilTree->Draw(canvas, 0, 0, std::max(icons->FavoriteIconIndex(dbid), 4));
  }
  return picture;
}

// The favourites of one data module: its store and main tree, living as long
// as the module's icon store (the module frees that before its tables).
class ModuleFavorites : public QObject {
 public:
  ModuleFavorites(TdmKestrova* dm, TdmIcon* icons) : QObject(icons), dm_(dm) {
    store = std::make_unique<FavoritesStore>(dm->AdsConnection1, [dm] { return FavoriteUser{dm->UserId, dm->UserAdmin}; });
    store->Now = [dm] { return dm->Now(); };
    store->AttachTable(dm->tblItems);
    store->AttachTable(dm->tblLinks);
    mainTree = std::make_unique<FavoritesModel>(store.get());
    mainTree->LinkImage = [icons](int dbid) { return icons->FavoriteIconIndex(dbid); };
    mainTree->LinkImages = [icons](const std::vector<int>& ids) { return icons->FavoriteIconIndexes(ids); };
    launcher = std::make_unique<FavoriteLauncher>(dm, store.get());
    launcher->FavoriteIcon = [icons](int dbid) { return icons->FavoriteIconIndex(dbid); };
    launcher->AskSmart = [icons](int dbid, QList<SmartQuestion>& questions) {
      return AskInSmartBookmark(frmMain, SmartIcon(icons, dbid), questions);
    };
    wizard = std::make_unique<LoginWizard>(dm, store.get());
    wizard->Learned = [tree = mainTree.get()](int dbid) { tree->RowChanged(dbid); };
  }
  ~ModuleFavorites() override {
    store->DetachTable(dm_->tblItems);
    store->DetachTable(dm_->tblLinks);
  }
  std::unique_ptr<FavoritesStore> store;
  std::unique_ptr<FavoritesModel> mainTree;
  std::unique_ptr<FavoriteLauncher> launcher;
  std::unique_ptr<LoginWizard> wizard;

 private:
  TdmKestrova* dm_;
};

QPointer<ModuleFavorites> current;

// Every open page takes its site's icon again.
void RefreshOpenPages(TdmIcon* icons) {
  if (!TabList) return;
  for (TjuTab* page : TabList->Items)
    if (page && !page->URL.isEmpty()) page->SetIconIndex(icons->DomainIconIndex(page->URL, false));
}

class IconStoreMaker : public IconStorePort {
 public:
  QObject* CreateIconStore(TdmKestrova* owner) override {
    auto* icons = new TdmIcon(owner->AdsConnection1, owner);
    icons->Log = [owner](const QString& line) { owner->WriteLog(line); };
    icons->OnRefreshPageIcons = [icons] { RefreshOpenPages(icons); };
    siteIconPort.Install(icons);
    current = new ModuleFavorites(owner, icons);
    if (owner->aAliases) owner->aAliases->setEnabled(true);
    return icons;
  }
};

class QuickKeysForm : public QuickKeysFormPort {
 public:
  bool QuickKeysFormExists() override { return frmAliases != nullptr; }
  void SetFavViewEnabled(bool enabled) override {
    if (frmAliases) frmAliases->bFavView->setEnabled(enabled);
  }
  void ShowQuickKeysForm(const QString& url) override {
    if (!dmKestrova) return;
    TfrmAliases form(dmKestrova, frmMain);
    velm::CentreOver(&form, frmMain);
    form.eURL->setText(url);
    form.exec();
  }
};

class FavoriteLookup : public FavoriteLookupPort {
 public:
  int VisibleFavoriteDbidOfGuid(const QString& guid) override {
    return Store() ? Store()->VisibleFavoriteDbidOfGuid(guid) : 0;
  }
};

QPointer<TfrFavorites> sheet;

// Puts the favourites sheet into the main window: the tree in the side
// panel, its buttons on the favourites bar, "F&avorites" on the menu bar and
// the page commands that save pages as a folder.
TfrFavorites* MakeSheet() {
  if (sheet) return sheet;
  if (!frmMain || !dmKestrova || !Store() || !MainTree()) return nullptr;
  sheet = new TfrFavorites(dmKestrova, Store(), MainTree(), frmMain->pKestrovaFavorites);
  auto* layout = frmMain->pKestrovaFavorites->layout();
  if (!layout) layout = new QVBoxLayout(frmMain->pKestrovaFavorites);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(sheet);
  if (velm::Bar* bar = frmMain->bmMain->Bars(5)) {
    bar->clear();  // the stand-ins the bar was built with give way to the sheet's commands
    sheet->FillToolBar(bar);
    bar->DesignActions = bar->actions();
  }
  // The sheet's bar docks above; the spare bar panel would only leave a gap.
  if (frmMain->pSFToolbar && frmMain->pSFToolbar->actions().isEmpty()) frmMain->pSFToolbar->hide();
  // "F&avorites" takes the place the menu bar keeps for it; the fixed
  // "&Favorites   " sub-menu is only the template of its first entries.
  QMenu* favMenu = sheet->MakeFavoritesMenu(frmMain);
  if (auto* menuBar = frmMain->findChild<QMenuBar*>()) {
    QAction* place = frmMain->miFav ? frmMain->miFav->menuAction() : nullptr;
    menuBar->insertMenu(place, favMenu);
    if (frmMain->miFav) {
      menuBar->removeAction(place);
      frmMain->miFav->deleteLater();
    }
    frmMain->miFav = favMenu;
    for (QAction* a : menuBar->actions())
      if (a->menu() && a->menu()->objectName() == QLatin1String("miFavorites")) a->setVisible(false);
  }
  // The page commands of the main window run the sheet's.
  for (auto [page, own] : {std::pair{frmMain->aToolsSaveStateFolder, sheet->A.aToolsSaveStateFolder},
                           std::pair{frmMain->aToolsSaveMarkedFolder, sheet->A.aToolsSaveMarkedFolder}}) {
    page->setEnabled(true);
    QObject::connect(page, &QAction::triggered, own, &QAction::trigger);
  }
  return sheet;
}

class FavoritesTree : public velm::FavoritesTreePort {
 public:
  void ResetFavoritesTree() override {
    if (TfrFavorites* s = MakeSheet()) s->ResetFavoritesTree();
  }
  bool IsFavoritesTree(QObject* source) override {
    return sheet && source && (source == sheet->treeKF || source == sheet->treeKFsearch ||
                               source == sheet->treeKF->viewport() || source == sheet->treeKFsearch->viewport());
  }
  QStringList SelectedKeys() override {
    QStringList keys;
    if (!sheet) return keys;
    FavoritesTreeView* tree = sheet->FavSearchMode ? sheet->treeKFsearch : sheet->treeKF;
    for (FavoriteNode* n : tree->SelectedNodes())
      if (n->Parent && n->Data) keys << QString::number(n->Data);
    return keys;
  }
  void OpenFavorite(int dbid, int target, int parent) override {
    if (TfrFavorites* s = MakeSheet()) s->LaunchDbid(dbid, target, parent, 0);
  }
  void SetHotTrack(bool hotTrack) override {
    if (sheet) sheet->SetHotTrack(hotTrack);
  }
};

// At a log-in or log-out the sheet, once the main window has it, shows the
// new user's rows; it is made with the window and filled for whoever is
// logged in then.
class UserSwitch : public UserSwitchPort {
 public:
  void UserSwitched(int) override {
    if (sheet) sheet->UserSwitched();
  }
};

// The main tree and its selection while the main window shows them.
FavoritesModel* WindowTree() { return frmMain ? MainTree() : nullptr; }
FavoriteNode* WindowSelection() { return frmMain && sheet ? sheet->treeKF->SelectedNode() : nullptr; }

class FilesProvider : public FavoritesFilesPort {
 public:
  void SaveFavoritesToFile(int dbid, const QString& caption) override {
    if (dmKestrova) Commands().SaveFavoritesToFile(dbid, caption);
  }
  bool LoadFavoritesFromFile(const QString& fileName, bool dialogs) override {
    return dmKestrova && Commands().LoadFavoritesFromFile(!dialogs, fileName);
  }

 private:
  static FavoritesSaveLoadCommands Commands() {
    return FavoritesSaveLoadCommands(dmKestrova, WindowTree, WindowSelection, [] { return static_cast<QWidget*>(frmMain); });
  }
};

class ImportProvider : public FavoritesImportPort {
 public:
  void ShowFavoritesImport() override {
    if (!dmKestrova) return;
    TfrmFavoritesImport form(dmKestrova, WindowTree, WindowSelection, frmMain);
    form.exec();
  }
  bool ImportShortcutFolder() override {
    if (!dmKestrova) return false;
    TfrmFavoritesImport form(dmKestrova, WindowTree, WindowSelection, nullptr);
    form.bIEClick();
    return form.ImportDone;
  }
  bool ImportBookmarkFile() override {
    if (!dmKestrova) return false;
    TfrmFavoritesImport form(dmKestrova, WindowTree, WindowSelection, nullptr);
    form.bNNClick();
    return form.ImportDone;
  }
};

class ExportProvider : public FavoritesExportPort {
 public:
  void ShowFavoritesExport() override {
    if (!dmKestrova) return;
    try {
      TfrmFavoritesExport form(dmKestrova, [] {
        FavoriteNode* n = WindowSelection();
        return n ? (n->Parent ? n->Data : 0) : -1;
      }, frmMain);
      form.exec();
    } catch (const std::exception& e) {
      dmKestrova->WriteLog(HandlerLogMessage(8820, kLogTagDmKest, e));
    }
  }
};

// The program's Ctrl+Up / Ctrl+Down in the focused favourites tree.
class FavoritesMove : public velm::FavoritesMovePort {
 public:
  void MoveSelectedFavorites(bool up) override {
    if (auto* view = qobject_cast<FavoritesTreeView*>(QApplication::focusWidget())) view->MoveSelected(!up);
  }
};

// Opening favourites and learning their log-in pages, while the data module's store exists.
class LaunchProvider : public velm::FavoriteLaunchPort {
 public:
  void LaunchFavorite(int favorite, int target, int parent, int flags) override {
    if (current && current->launcher) current->launcher->LaunchFavorite(favorite, target, parent, flags);
  }
};
class WizardProvider : public LoginPageWizardPort {
 public:
  void LearnLoginPage(int dbid) override {
    if (current && current->wizard) current->wizard->LearnLoginPage(dbid);
  }
};

struct Providers {
  LaunchProvider launch;
  WizardProvider wizard;
  FavoritesMove move;
  IconStoreMaker iconStore;
  QuickKeysForm quickKeysForm;
  FavoriteLookup lookup;
  FavoritesTree tree;
  UserSwitch userSwitch;
  FilesProvider files;
  ImportProvider import;
  ExportProvider exporter;
};
std::unique_ptr<Providers> providers;

}  // namespace

TfrFavorites* Sheet() { return sheet; }

void LoadDefaultBookmarks(const QString& programFolder) {
  // A missing file says nothing: the program may ship without one.
  if (FavoritesFilesPort* files = favoritesFilesPort.Get())
    files->LoadFavoritesFromFile(programFolder + QStringLiteral("/default_bookmarks.xml"), false);
}

FavoritesStore* Store() { return current ? current->store.get() : nullptr; }
FavoriteLauncher* Launcher() { return current ? current->launcher.get() : nullptr; }
LoginWizard* Wizard() { return current ? current->wizard.get() : nullptr; }
FavoritesModel* MainTree() { return current ? current->mainTree.get() : nullptr; }

void Create() {
  if (!providers) providers = std::make_unique<Providers>();
}

void Connect() {
  Create();
  iconStorePort.Install(&providers->iconStore);
  quickKeysFormPort.Install(&providers->quickKeysForm);
  favoriteLookupPort.Install(&providers->lookup);
  velm::favoritesTreePort.Install(&providers->tree);
  favoritesUserSwitchPort.Install(&providers->userSwitch);
  favoritesFilesPort.Install(&providers->files);
  favoritesImportPort.Install(&providers->import);
  favoritesExportPort.Install(&providers->exporter);
  velm::favoritesMovePort.Install(&providers->move);
  velm::favoriteLaunchPort.Install(&providers->launch);
  loginPageWizardPort.Install(&providers->wizard);
}

}  // namespace velm::favorites
