#pragma once
// The keyword trees, keywords and saved criteria of the user logged in, read
// and written through the data module's tables and its scratch query. Every
// statement binds its values, and a tree that is not the user's own reads as
// missing.
#include "research/KeensightTrie.h"

#include <QString>

#include <optional>
#include <vector>

class TdmKestrova;

namespace velm::research {

struct KeensightListEntry {
  int dbid = 0;
  QString label;
};

class KeensightTables {
 public:
  explicit KeensightTables(TdmKestrova* dm) : dm_(dm) {}

  // The user's keyword trees, in DBID order.
  std::vector<KeensightListEntry> Trees();
  bool IsOwnTree(int treeId);
  // Makes `treeId` the tree table's current row (its keyword and criteria
  // tables follow); false when it is not one of the user's trees.
  bool SelectTree(int treeId);
  // The rows of one of the user's trees in text order (lower-cased), or
  // nothing when the tree is not the user's.
  std::optional<std::vector<KeensightKeywordRow>> KeywordRows(int treeId);

  std::vector<KeensightListEntry> Criteria(int treeId);
  // DATA of a criteria row of the tree; nothing when there is no such row.
  std::optional<QString> CriteriaData(int treeId, int criteriaId);
  // A new criteria row of the tree; its DBID, or 0 when the tree is not the user's.
  int AddCriteria(int treeId, const QString& label, const QString& data);
  // Deletes a criteria row of the tree; false when there is no such row.
  bool DeleteCriteria(int treeId, int criteriaId);

 private:
  TdmKestrova* dm_;
};

}  // namespace velm::research
