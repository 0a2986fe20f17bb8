#pragma once
// The favourites store, asked by the quick keys whether a GUID names a
// favourite the current user can see. The favourites feature implements it.
#include "platform/core/Port.h"

#include <QString>

namespace velm {

class FavoriteLookupPort {
 public:
  virtual ~FavoriteLookupPort() = default;
  // DBID of the favourite with that GUID that the current user sees; 0 when none.
  virtual int VisibleFavoriteDbidOfGuid(const QString& guid) = 0;
};

inline Port<FavoriteLookupPort> favoriteLookupPort{"FavoriteDbidOfGuid"};

}  // namespace velm
