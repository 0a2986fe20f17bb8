#pragma once
// The keyword trees of the current user as the tree file sees them: reading
// a tree or a branch out of ks_keywords, and adding a file's items to a tree.
// Every statement binds its values and names the tree, which the caller takes
// from the user's own tree table.
#include "research/KsightKeywordsFile.h"

#include <QHash>

#include <functional>
#include <optional>
#include <stdexcept>

class TdmKestrova;

namespace velm::research {

struct KeywordBranch {
  std::optional<KeywordItem> root;  // the branch root (not counted)
  std::vector<KeywordItem> items;
  int count = 0;  // items below the root
};

class KeywordTreeStore {
 public:
  explicit KeywordTreeStore(TdmKestrova& dm) : dm_(dm) {}

  // Called after every item read or added, with the count so far.
  std::function<void(int)> Progress;

  // Both calls act only on a tree of the user logged in (nothing otherwise).
  // The keywords of `treeId` below `parentId` (0: the whole tree); a parent
  // above 0 is the branch root when the tree has it. Rows deeper than
  // kMaxKeywordDepth throw std::runtime_error (kKeywordsTooDeep); a row
  // reached twice is read once.
  KeywordBranch Read(int treeId, int parentId);

  // Adds the items under `parentId` of `treeId` through the data module's
  // keyword table. An item whose text (any letter case) its parent already
  // has is not added again; its children join that row. Returns the rows
  // added. Refuses (throws, adds nothing) when the items would end up deeper
  // than kMaxKeywordDepth.
  int Import(int treeId, int parentId, const std::vector<KeywordItem>& items, int fileDepth);

  // True when the tree belongs to the user logged in.
  bool OwnsTree(int treeId);

  // Levels from the top of the tree down to the row (1 for a top-level
  // keyword, 0 for the root itself).
  int LevelOf(int treeId, int id);

 private:
  struct Row {
    int dbid = 0;
    KeywordItem item;
  };
  std::vector<Row> Children(int treeId, int parentId);
  void ReadBelow(int treeId, int parentId, int level, std::vector<KeywordItem>& into, int& count,
                 QSet<int>& seen);
  void LoadExisting(int treeId);
  void ImportItems(int treeId, int parentId, const std::vector<KeywordItem>& items, int& added);
  int AddRow(int treeId, int parentId, const KeywordItem& item);

  TdmKestrova& dm_;
  QHash<QString, int> existing_;  // parent id + lower-cased text -> DBID
};

}  // namespace velm::research
