#pragma once
// Which favourites hang below no root. A row stays when its chain of parents
// reaches a root (a parent id of 0 or less, or no parent) or runs into a cycle;
// it goes when the chain meets an id that no row has, together with
// everything below it. Linear in the number of rows.
#include <QtGlobal>
#include <optional>
#include <unordered_set>
#include <vector>

namespace velm {

struct FavoriteLink {
  qint64 id = 0;
  std::optional<qint64> parent;  // empty when PARENTID holds no value
};

std::unordered_set<qint64> OrphanFavorites(const std::vector<FavoriteLink>& rows);

}  // namespace velm
