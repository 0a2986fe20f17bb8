/*
 * Reads keyword trees and criteria with bound selects on the shared scratch query, and writes
 * criteria through the data module's tables. Reads of a tree's rows go through IsOwnTree, and
 * writes go through SelectTree, which also puts the tree table on the tree that new and located
 * criteria rows belong to.
 */
#include "research/KeensightTables.h"

#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsTable.h"
#include "store/Kestdm.h"

namespace velm::research {

namespace {

// Runs a select on the data module's scratch query with bound values.
template <class Row>
void Select(TAdsQuery* q, const QString& sql, const QVariantMap& params, Row&& row) {
  // The scratch query is shared, so whatever it last held is closed before new SQL is set. For the
  // same reason a `row` callback must not start another Select on this query: it would close the
  // result being walked.
  q->Close();
  q->SQL.SetText(sql);
  for (auto it = params.cbegin(); it != params.cend(); ++it) q->ParamByName(it.key())->SetValue(it.value());
  q->Open();
  try {
    for (q->First(); !q->Eof(); q->Next()) row(q);
  } catch (...) {
    // Leaves the query closed when a callback or a field read throws, then passes the exception
    // on.
    q->Close();
    throw;
  }
  q->Close();
}

QString Text(TAdsQuery* q, const char* name) { return q->FieldByName(QLatin1String(name))->AsString(); }
int Int(TAdsQuery* q, const char* name) { return q->FieldByName(QLatin1String(name))->AsInteger(); }
bool Bool(TAdsQuery* q, const char* name) { return q->FieldByName(QLatin1String(name))->AsBoolean(); }

}  // namespace

std::vector<KeensightListEntry> KeensightTables::Trees() {
  std::vector<KeensightListEntry> trees;
  Select(dm_->q, QStringLiteral("select DBID, LABEL from ks_tree_keywords where USER_ID=:u order by DBID"),
         {{QStringLiteral("u"), dm_->UserId}},
         [&](TAdsQuery* q) { trees.push_back({Int(q, "DBID"), Text(q, "LABEL")}); });
  return trees;
}

bool KeensightTables::IsOwnTree(int treeId) {
  if (treeId < 1 || dm_->UserId < 1) return false;
  bool found = false;
  Select(dm_->q, QStringLiteral("select DBID from ks_tree_keywords where DBID=:t and USER_ID=:u"),
         {{QStringLiteral("t"), treeId}, {QStringLiteral("u"), dm_->UserId}}, [&](TAdsQuery*) { found = true; });
  return found;
}

bool KeensightTables::SelectTree(int treeId) {
  TAdsTable* trees = dm_->tblKSTreeKeywords;
  if (treeId < 1 || !trees || !trees->Active()) return false;
  // An empty table has no current row to read, hence the IsEmpty test first. When the tree is
  // already current, the table is not moved at all.
  if (!trees->IsEmpty() && trees->FieldByName(QStringLiteral("DBID"))->AsInteger() == treeId) return true;
  // The tree table shows the user's own trees only.
  return trees->Locate(QStringLiteral("DBID"), treeId);
}

std::optional<std::vector<KeensightKeywordRow>> KeensightTables::KeywordRows(int treeId) {
  // A foreign or missing tree gives nullopt, while an own tree without keywords gives an empty
  // vector; callers treat the two differently.
  if (!IsOwnTree(treeId)) return std::nullopt;
  std::vector<KeensightKeywordRow> rows;
  // The DBID breaks ties between equal lower-cased texts. As the trie lets the later of two such
  // rows win, the keyword with the highest DBID is the one found on pages.
  Select(dm_->q,
         QStringLiteral("select DBID, PARENT_ID, CATONLY, IS_ALIAS, CASE_SENSITIVE, TEXT from ks_keywords "
                        "where TREE_ID=:t order by lower(TEXT), DBID"),
         {{QStringLiteral("t"), treeId}}, [&](TAdsQuery* q) {
           rows.push_back({Int(q, "DBID"), Int(q, "PARENT_ID"), Bool(q, "CATONLY"), Bool(q, "IS_ALIAS"),
                           Bool(q, "CASE_SENSITIVE"), Text(q, "TEXT")});
         });
  return rows;
}

std::vector<KeensightListEntry> KeensightTables::Criteria(int treeId) {
  std::vector<KeensightListEntry> list;
  if (!IsOwnTree(treeId)) return list;
  Select(dm_->q, QStringLiteral("select DBID, LABEL from ks_criteria where TREE_ID=:t order by DBID"),
         {{QStringLiteral("t"), treeId}},
         [&](TAdsQuery* q) { list.push_back({Int(q, "DBID"), Text(q, "LABEL")}); });
  return list;
}

std::optional<QString> KeensightTables::CriteriaData(int treeId, int criteriaId) {
  std::optional<QString> data;
  if (criteriaId < 1 || !IsOwnTree(treeId)) return data;
  Select(dm_->q, QStringLiteral("select DATA from ks_criteria where DBID=:c and TREE_ID=:t"),
         {{QStringLiteral("c"), criteriaId}, {QStringLiteral("t"), treeId}},
         [&](TAdsQuery* q) { data = Text(q, "DATA"); });
  return data;
}

int KeensightTables::AddCriteria(int treeId, const QString& label, const QString& data) {
  // Must come before Append, because the new row takes its TREE_ID from the tree that is current
  // then.
  if (!SelectTree(treeId)) return 0;
  TAdsTable* t = dm_->tblKSCriteria;
  t->Append();  // its new-row handler sets TREE_ID to the current tree
  try {
    t->FieldByName(QStringLiteral("LABEL"))->SetAsString(label.left(50));
    t->FieldByName(QStringLiteral("DATA"))->SetAsString(data);
    t->Post();
  } catch (...) {
    // Drops the half-filled new row, so that the table does not stay in insert mode after a failed
    // Post.
    t->Cancel();
    throw;
  }
  return t->FieldByName(QStringLiteral("DBID"))->AsInteger();
}

bool KeensightTables::DeleteCriteria(int treeId, int criteriaId) {
  if (criteriaId < 1 || !SelectTree(treeId)) return false;
  TAdsTable* t = dm_->tblKSCriteria;
  if (!t->Locate(QStringLiteral("DBID"), criteriaId)) return false;
  t->Delete();
  return true;
}

}  // namespace velm::research
