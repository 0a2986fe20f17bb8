#include "favorites/Install.h"

#include "favorites/Aliasesfrm.h"
#include "favorites/FavoritesModel.h"
#include "favorites/FavoritesStore.h"
#include "favorites/Icondm.h"
#include "shell/Mainfrm.h"
#include "shell/Tabu.h"
#include "store/FavoriteLookupPort.h"
#include "store/Kestdm.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

#include <memory>

namespace velm::favorites {

namespace {

class FavoriteLookup : public FavoriteLookupPort {
 public:
  int VisibleFavoriteDbidOfGuid(const QString& guid) override {
    return Store() ? Store()->VisibleFavoriteDbidOfGuid(guid) : 0;
  }
};

struct Feature {
  std::unique_ptr<FavoritesStore> store;
  std::unique_ptr<FavoritesModel> mainTree;
  FavoriteLookup lookup;
};
Feature* g_feature = nullptr;

QWidget* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<TfrmMain*>(w)) return w;
  return nullptr;
}

TdmIcon* IconStore() { return dmKestrova ? qobject_cast<TdmIcon*>(dmKestrova->dmIcon) : nullptr; }

// Every open page takes its site's icon again.
void RefreshOpenPages(TdmIcon* icons) {
  for (TjuTab* page : TabList->Items)
    if (page && !page->URL.isEmpty()) page->SetIconIndex(icons->DomainIconIndex(page->URL, false));
}

}  // namespace

FavoritesStore* Store() { return g_feature ? g_feature->store.get() : nullptr; }
FavoritesModel* MainTree() { return g_feature ? g_feature->mainTree.get() : nullptr; }

void CreateFavorites(TdmKestrova* dm) {
  RemoveFavorites();
  g_feature = new Feature;
  g_feature->store = std::make_unique<FavoritesStore>(dm->AdsConnection1, [dm] {
    return FavoriteUser{dm->UserId, dm->UserAdmin};
  });
  g_feature->store->Now = [dm] { return dm->Now(); };
  g_feature->store->AttachTable(dm->tblItems);
  g_feature->store->AttachTable(dm->tblLinks);
  g_feature->mainTree = std::make_unique<FavoritesModel>(g_feature->store.get());
  g_feature->mainTree->LinkImage = [](int dbid) {
    TdmIcon* icons = IconStore();
    return icons ? icons->FavoriteIconIndex(dbid) : kImagePage;
  };
  favoriteLookupPort.Install(&g_feature->lookup);

  // The icon store is made by the data module's start, once its tables are open.
  dm->Services().CreateIconStore = [](TdmKestrova* module) -> QObject* {
    auto* icons = new TdmIcon(module->AdsConnection1, module);
    icons->Log = [module](const QString& line) { module->WriteLog(line); };
    icons->OnRefreshPageIcons = [icons] { RefreshOpenPages(icons); };
    siteIconPort.Install(icons);
    return icons;
  };

  // The Quick Keys window.
  PerUserHooks& hooks = dm->PerUser();
  hooks.QuickKeysFormExists = [] { return frmAliases != nullptr; };
  hooks.SetFavViewEnabled = [](bool enabled) {
    if (frmAliases) frmAliases->bFavView->setEnabled(enabled);
  };
  hooks.ShowQuickKeysForm = [dm](const QString& url) {
    QWidget* owner = MainWindow();
    TfrmAliases form(dm, owner);
    if (owner) form.move(owner->geometry().center() - form.rect().center());
    form.eURL->setText(url);
    form.exec();
  };
  if (!hooks.ActiveURL) hooks.ActiveURL = [] { return TabList->GetActiveURL(); };
  if (dm->aAliases) dm->aAliases->setEnabled(true);
}

void ConnectFavorites(TdmKestrova*) {
  MainWindowHooks().ResetFavoritesTree = [] {
    if (MainTree()) MainTree()->ResetFavoritesTree();
  };
}

void RemoveFavorites() {
  if (!g_feature) return;
  favoriteLookupPort.Uninstall(&g_feature->lookup);
  delete g_feature;
  g_feature = nullptr;
}

}  // namespace velm::favorites
