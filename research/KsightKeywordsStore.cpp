/*
 * Reads keyword trees out of the database and merges a file's items into them. Reading and
 * importing first check that the tree belongs to the user logged in, and otherwise return an empty
 * branch or 0. Reading recurses through Children level by level; importing checks the depth, moves
 * the tree table to the target tree, indexes its existing rows and adds what is not there. The
 * selects share the data module's one query object, so a result is used up and closed before the
 * next select runs.
 */
#include "research/KsightKeywordsStore.h"

#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsTable.h"
#include "store/Kestdm.h"

#include <QSet>

namespace velm::research {

namespace {

// Key for one text under one parent, such as 12/cats for "Cats" below row 12. The id has no slash
// in it, so a slash in the text cannot make two keys alike.
QString KeyOf(int parentId, const QString& text) { return QString::number(parentId) + QLatin1Char('/') + text.toLower(); }

KeywordItem ItemOf(TDataSet* row) {
  KeywordItem item;
  item.text = row->FieldByName(QStringLiteral("TEXT"))->AsString();
  item.alias = row->FieldByName(QStringLiteral("IS_ALIAS"))->AsBoolean();
  item.group = row->FieldByName(QStringLiteral("CATONLY"))->AsBoolean();
  item.caseSensitive = row->FieldByName(QStringLiteral("CASE_SENSITIVE"))->AsBoolean();
  item.proximity = row->FieldByName(QStringLiteral("PROXIMITY"))->AsInteger();
  return item;
}

[[noreturn]] void TooDeep() { throw std::runtime_error(kKeywordsTooDeep); }

}  // namespace

// Collects the rows first and closes the query, because ReadBelow calls this again for each child
// while it walks the result.
std::vector<KeywordTreeStore::Row> KeywordTreeStore::Children(int treeId, int parentId) {
  TAdsQuery* q = dm_.q;
  q->Close();
  q->SQL.SetText(QStringLiteral("select * from ks_keywords where TREE_ID=:t and PARENT_ID=:p"));
  q->ParamByName(QStringLiteral("t"))->SetAsInteger(treeId);
  q->ParamByName(QStringLiteral("p"))->SetAsInteger(parentId);
  std::vector<Row> rows;
  try {
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
      rows.push_back({q->FieldByName(QStringLiteral("DBID"))->AsInteger(), ItemOf(q)});
  } catch (...) {
    q->Close();
    throw;
  }
  q->Close();
  return rows;
}

void KeywordTreeStore::ReadBelow(int treeId, int parentId, int level, std::vector<KeywordItem>& into, int& count,
                                 QSet<int>& seen) {
  for (Row& row : Children(treeId, parentId)) {
    // A row already seen is skipped, so parent links that form a loop end here instead of
    // recursing for ever.
    if (row.dbid <= 0 || seen.contains(row.dbid)) continue;
    if (level > kMaxKeywordDepth) TooDeep();
    seen.insert(row.dbid);
    ++count;
    if (Progress) Progress(count);
    ReadBelow(treeId, row.dbid, level + 1, row.item.children, count, seen);
    into.push_back(std::move(row.item));
  }
}

bool KeywordTreeStore::OwnsTree(int treeId) {
  if (treeId <= 0 || !dm_.LoggedIn) return false;
  TAdsQuery* q = dm_.q;
  q->Close();
  q->SQL.SetText(QStringLiteral("select DBID from ks_tree_keywords where DBID=:t and USER_ID=:u"));
  q->ParamByName(QStringLiteral("t"))->SetAsInteger(treeId);
  q->ParamByName(QStringLiteral("u"))->SetAsInteger(dm_.UserId);
  q->Open();
  const bool owned = !q->Eof();
  q->Close();
  return owned;
}

KeywordBranch KeywordTreeStore::Read(int treeId, int parentId) {
  KeywordBranch branch;
  if (!OwnsTree(treeId)) return branch;
  QSet<int> seen;
  int level = 1;
  if (parentId > 0) {
    TAdsQuery* q = dm_.q;
    q->Close();
    q->SQL.SetText(QStringLiteral("select * from ks_keywords where DBID=:id and TREE_ID=:t"));
    q->ParamByName(QStringLiteral("id"))->SetAsInteger(parentId);
    q->ParamByName(QStringLiteral("t"))->SetAsInteger(treeId);
    try {
      q->Open();
      if (!q->Eof()) branch.root = ItemOf(q);
    } catch (...) {
      q->Close();
      throw;
    }
    q->Close();
    if (!branch.root) return branch;  // not a keyword of this tree
    // The root is marked as seen and counts as level 1, so a loop back to it ends and at most 63
    // levels may lie below it.
    seen.insert(parentId);
    level = 2;
  }
  ReadBelow(treeId, parentId, level, branch.items, branch.count, seen);
  return branch;
}

// Walks up the parent links and counts the rows found: a keyword under a top-level one gives 2. A
// loop or a missing row ends the walk, and so does level 65, which is already past the limit.
int KeywordTreeStore::LevelOf(int treeId, int id) {
  int level = 0;
  QSet<int> seen;
  TAdsQuery* q = dm_.q;
  while (id > 0 && !seen.contains(id) && level <= kMaxKeywordDepth) {
    seen.insert(id);
    q->Close();
    q->SQL.SetText(QStringLiteral("select PARENT_ID from ks_keywords where DBID=:id and TREE_ID=:t"));
    q->ParamByName(QStringLiteral("id"))->SetAsInteger(id);
    q->ParamByName(QStringLiteral("t"))->SetAsInteger(treeId);
    q->Open();
    const bool found = !q->Eof();
    id = found ? q->Fields(0)->AsInteger() : 0;
    q->Close();
    if (!found) break;
    ++level;
  }
  return level;
}

void KeywordTreeStore::LoadExisting(int treeId) {
  existing_.clear();
  TAdsQuery* q = dm_.q;
  q->Close();
  q->SQL.SetText(QStringLiteral("select DBID, PARENT_ID, TEXT from ks_keywords where TREE_ID=:t"));
  q->ParamByName(QStringLiteral("t"))->SetAsInteger(treeId);
  try {
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
      existing_.insert(KeyOf(q->Fields(1)->AsInteger(), q->Fields(2)->AsString()), q->Fields(0)->AsInteger());
  } catch (...) {
    q->Close();
    throw;
  }
  q->Close();
}

int KeywordTreeStore::AddRow(int treeId, int parentId, const KeywordItem& item) {
  TAdsTable* t = dm_.tblKSKeywords;
  t->Append();
  try {
    t->FieldByName(QStringLiteral("TREE_ID"))->SetAsInteger(treeId);
    t->FieldByName(QStringLiteral("PARENT_ID"))->SetAsInteger(parentId);
    t->FieldByName(QStringLiteral("TEXT"))->SetAsString(item.text.left(kKeywordTextSize));
    t->FieldByName(QStringLiteral("IS_ALIAS"))->SetAsBoolean(item.alias);
    t->FieldByName(QStringLiteral("CATONLY"))->SetAsBoolean(item.group);
    t->FieldByName(QStringLiteral("CASE_SENSITIVE"))->SetAsBoolean(item.caseSensitive);
    t->FieldByName(QStringLiteral("PROXIMITY"))->SetAsInteger(item.proximity);
    t->FieldByName(QStringLiteral("ALIAS_ROOT"))->SetAsInteger(0);
    t->Post();
  } catch (...) {
    t->Cancel();
    throw;
  }
  // DBID is not among the fields set above, so it is read back from the posted row.
  return t->FieldByName(QStringLiteral("DBID"))->AsInteger();
}

void KeywordTreeStore::ImportItems(int treeId, int parentId, const std::vector<KeywordItem>& items, int& added) {
  for (const KeywordItem& item : items) {
    // Cut as AddRow cuts it, so texts that differ only after character 40 meet in one row.
    const QString key = KeyOf(parentId, item.text.left(kKeywordTextSize));
    int id = existing_.value(key);
    if (id <= 0) {
      id = AddRow(treeId, parentId, item);
      // Entered at once, so "Cats" and "cats" under one parent in the same file make one row that
      // takes the children of both. A row that was already there keeps its own flags.
      existing_.insert(key, id);
      ++added;
      if (Progress) Progress(added);
    }
    ImportItems(treeId, id, item.children, added);
  }
}

int KeywordTreeStore::Import(int treeId, int parentId, const std::vector<KeywordItem>& items, int fileDepth) {
  if (!OwnsTree(treeId)) return 0;
  // Done before anything is written. With the parent at level 3, a file 61 levels deep fits (64)
  // and one 62 levels deep is refused (65).
  if (LevelOf(treeId, parentId) + fileDepth > kMaxKeywordDepth) TooDeep();
  // The rows go in through the keyword table, which shows the current tree.
  TAdsTable* trees = dm_.tblKSTreeKeywords;
  if (trees->IsEmpty() || trees->FieldByName(QStringLiteral("DBID"))->AsInteger() != treeId)
    if (!trees->Locate(QStringLiteral("DBID"), treeId)) return 0;
  LoadExisting(treeId);
  int added = 0;
  TAdsTable* t = dm_.tblKSKeywords;
  // Keeps bound controls from following every added row; both ways out must call EnableControls.
  t->DisableControls();
  try {
    ImportItems(treeId, parentId, items, added);
  } catch (...) {
    t->EnableControls();
    throw;
  }
  t->EnableControls();
  return added;
}

}  // namespace velm::research
