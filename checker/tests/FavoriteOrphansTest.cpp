#include "checker/FavoriteOrphans.h"

#include <gtest/gtest.h>
#include <set>

namespace {

std::set<qint64> Orphans(const std::vector<velm::FavoriteLink>& rows) {
  const auto found = velm::OrphanFavorites(rows);
  return std::set<qint64>(found.begin(), found.end());
}

TEST(FavoriteOrphans, ChainsBelowMissingParentsGo) {
  struct Case {
    const char* name;
    std::vector<velm::FavoriteLink> rows;
    std::set<qint64> orphans;
  };
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      // A root, B under A, C under B; D under a missing 99 and E under D.
      {"chain", {{1, 0}, {2, 1}, {3, 2}, {4, 99}, {5, 4}}, {4, 5}},
      {"own parent stays", {{7, 7}}, {}},
      {"cycle stays", {{1, 2}, {2, 3}, {3, 1}, {4, 3}}, {}},
      {"negative and empty parents are roots", {{1, -5}, {2, std::nullopt}, {3, 2}}, {}},
      // The order of the rows does not matter, nor how deep the chain is.
      {"deep reversed chain", {{5, 4}, {4, 3}, {3, 2}, {2, 1}, {1, 1000}}, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(Orphans(c.rows), c.orphans) << c.name;
}

TEST(FavoriteOrphans, LongChainsAreSettledWithoutRecursion) {
  std::vector<velm::FavoriteLink> rows;
  const qint64 depth = 200000;
  for (qint64 id = 1; id <= depth; ++id) rows.push_back({id, id == 1 ? -1 : id - 1});
  rows.push_back({depth + 1, depth + 5});
  EXPECT_EQ(Orphans(rows), std::set<qint64>{depth + 1});
}

}  // namespace
