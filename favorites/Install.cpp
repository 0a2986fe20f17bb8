#include "favorites/Install.h"

#include "favorites/Aliasesfrm.h"
#include "favorites/FavoritesModel.h"
#include "favorites/FavoritesStore.h"
#include "favorites/Icondm.h"
#include "shell/Mainfrm.h"
#include "shell/Tabu.h"
#include "store/DataModulePorts.h"
#include "store/Kestdm.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include <memory>

namespace velm::favorites {

namespace {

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
  }
  ~ModuleFavorites() override {
    store->DetachTable(dm_->tblItems);
    store->DetachTable(dm_->tblLinks);
  }
  std::unique_ptr<FavoritesStore> store;
  std::unique_ptr<FavoritesModel> mainTree;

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
    if (frmMain) form.move(frmMain->geometry().center() - form.rect().center());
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

struct Providers {
  IconStoreMaker iconStore;
  QuickKeysForm quickKeysForm;
  FavoriteLookup lookup;
};
std::unique_ptr<Providers> providers;

}  // namespace

FavoritesStore* Store() { return current ? current->store.get() : nullptr; }
FavoritesModel* MainTree() { return current ? current->mainTree.get() : nullptr; }

void Create() {
  if (!providers) providers = std::make_unique<Providers>();
}

void Connect() {
  Create();
  iconStorePort.Install(&providers->iconStore);
  quickKeysFormPort.Install(&providers->quickKeysForm);
  favoriteLookupPort.Install(&providers->lookup);
}

}  // namespace velm::favorites
