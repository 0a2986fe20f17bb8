#pragma once
// What the main window and the page model ask of the features above the
// shell. Each interface has one provider, installed by the composition root;
// a caller that finds its port empty gets null from Get(), after one log line
// naming the port. The spider's port is the data module's (store/DataModulePorts.h).

#include "platform/core/Port.h"
#include "store/DataModulePorts.h"

#include <QIcon>
#include <QString>
#include <QStringList>

class QAction;
class QObject;
class TEmbeddedWB;
class TjuTab;

namespace velm {

// Quick keys: a typed key becomes its address before a page navigates.
class QuickKeyPort {
 public:
  virtual ~QuickKeyPort() = default;
  virtual QString ExpandQuickKey(const QString& text) = 0;
};
inline Port<QuickKeyPort> quickKeyPort{"ExpandQuickKey"};

// Per-page options and the cookie mode (TdmMain).
class PageOptionsPort {
 public:
  virtual ~PageOptionsPort() = default;
  // The browser options of a new page's browser.
  virtual void ApplyPageDefaultsTo(TEmbeddedWB* browser) = 0;
  // The per-page flags of a new page.
  virtual void InitPageFlags(TjuTab& page) = 0;
  virtual void ReadCookieMode() = 0;
  // The graphics and multimedia actions' marks.
  virtual void UpdateMediaActions() = 0;
};
inline Port<PageOptionsPort> pageOptionsPort{"TdmMain.PageOptions"};

// The action module (TdmMain): the commands the main window's bars, menus
// and shortcuts carry, found by their names.
class ActionsPort {
 public:
  virtual ~ActionsPort() = default;
  // The action of that name, or null.
  virtual QAction* FindAction(const QString& name) = 0;
  // Checks the text-size action of the active page's level.
  virtual void SyncZoomChecks() = 0;
};
inline Port<ActionsPort> actionsPort{"TdmMain"};

// The action module's commands that follow the active page (TdmMain):
// Back, Forward and the zone pictures.
class PageStatesPort {
 public:
  virtual ~PageStatesPort() = default;
  virtual void SetBackEnabled(bool enabled) = 0;     // aWebBack
  virtual void SetForwardEnabled(bool enabled) = 0;  // aWebForward
  // Picture of a security zone (0..4) from the zone image list ilZones.
  virtual QIcon ZoneGlyph(int zone) = 0;
};
inline Port<PageStatesPort> pageStatesPort{"TdmMain.PageStates"};

// The address box's drop-down items.
class AddressItemsPort {
 public:
  virtual ~AddressItemsPort() = default;
  virtual void FillAddressItems() = 0;
};
inline Port<AddressItemsPort> addressItemsPort{"FillAddressItems"};

// The favourites tree as a drag source, and its reset at start.
class FavoritesTreePort {
 public:
  virtual ~FavoritesTreePort() = default;
  virtual void ResetFavoritesTree() = 0;
  // Whether a drag source is the favourites tree or its search-result tree.
  virtual bool IsFavoritesTree(QObject* source) = 0;
  // Keys (DBID, as decimal texts) of the tree's selected items, in selection order.
  virtual QStringList SelectedKeys() = 0;
  // Opens a dropped favourite in page `target` (0 the active page) under
  // `parent`, through LaunchFavorite.
  virtual void OpenFavorite(int dbid, int target, int parent) = 0;
  // fav_singleclick: hot tracking and opening on one click instead of
  // editing captions in place.
  virtual void SetHotTrack(bool hotTrack) = 0;
};
inline Port<FavoritesTreePort> favoritesTreePort{"TfrFavorites"};

// Opening a favourite: TdmKestrova::LaunchFavorite(favourite, target page, parent page, flags).
class FavoriteLaunchPort {
 public:
  virtual ~FavoriteLaunchPort() = default;
  virtual void LaunchFavorite(int favorite, int target, int parent, int flags) = 0;
};
inline Port<FavoriteLaunchPort> favoriteLaunchPort{"LaunchFavorite"};

// The keyword-tree frame (TfrKeensight).
class KeensightPort {
 public:
  virtual ~KeensightPort() = default;
  virtual void InitializeKeensight() = 0;
  // TfrKeensight::CurrentTreeId, 0 = no tree chosen.
  virtual int KeensightTreeId() = 0;
  // Selects the tree of that DBID in the frame's cbTree; its change handler
  // runs when the entry shown changes.
  virtual void SelectKeensightTree(int treeId) = 0;
  // TfrKeensight::CurrentCriteriaId.
  virtual int KeensightCriteriaId() = 0;
  // CurrentCriteriaId = id, then the frame's LoadCriteriaList.
  virtual void ChooseKeensightCriteria(int criteriaId) = 0;
};
inline Port<KeensightPort> keensightPort{"TfrKeensight"};

}  // namespace velm
