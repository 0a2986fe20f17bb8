#pragma once
// Commands the program's own shortcuts run whose owners live above the
// shell. Each is installed by the feature that owns it; until then the key
// does nothing and the caller's port logs "Not connected" once.
#include "platform/core/Port.h"

namespace velm {

// Ctrl+Up / Ctrl+Down in the favourites tree move its selected favourites.
class FavoritesMovePort {
 public:
  virtual ~FavoritesMovePort() = default;
  virtual void MoveSelectedFavorites(bool up) = 0;
};
inline Port<FavoritesMovePort> favoritesMovePort{"MoveSelectedFavorites"};

// Ctrl+D: the Data Builder of the research tools.
class DataBuilderCommandPort {
 public:
  virtual ~DataBuilderCommandPort() = default;
  virtual void ShowDataBuilder() = 0;
};
inline Port<DataBuilderCommandPort> dataBuilderCommandPort{"aExportGrigShow"};

// Ctrl+Shift+K: launches the links selected on the active page.
class LaunchSelectedPort {
 public:
  virtual ~LaunchSelectedPort() = default;
  virtual void LaunchSelected() = 0;
};
inline Port<LaunchSelectedPort> launchSelectedPort{"aLaunchSelected"};

}  // namespace velm
