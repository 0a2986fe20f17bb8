// The keyword trees of the current user: the tree table drives its keyword
// and criteria tables, and deletes cascade down.
#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsTable.h"
#include "store/Kestdm.h"

#include <QSet>

namespace {

// Ties the keyword and criteria tables to the tree row under the cursor and removes dependent rows
// by SQL when a tree or keyword goes. Scrolling the tree table sets both filters, and the
// new-record handlers stamp the same tree id, so a new row falls inside the filter. A keyword
// delete runs in two halves joined by DeletedKeywordParentId: the first saves the parent and
// clears the descendants, the second re-reads the table and returns to that parent. The SQL shares
// the query q, which is closed before its text changes.
int CurrentTreeId(TDataSet* trees) {
  if (!trees->Active() || trees->IsEmpty()) return 0;
  return trees->FieldByName(QStringLiteral("DBID"))->AsInteger();
}

}  // namespace

void TdmKestrova::tblKSTreeKeywordsAfterScroll(TDataSet* dataSet) {
  // With no current tree the id is 0, so the filter becomes TREE_ID=0 rather than keeping the
  // previous tree's rows in view.
  const QString filter = QStringLiteral("TREE_ID=") + QString::number(CurrentTreeId(dataSet));
  tblKSKeywords->SetFilter(filter);
  tblKSCriteria->SetFilter(filter);
}

void TdmKestrova::tblKSTreeKeywordsNewRecord(TDataSet* dataSet) {
  dataSet->FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(UserId);
}

void TdmKestrova::tblKSTreeKeywordsBeforeDelete(TDataSet* dataSet) {
  // The tree's keywords and its saved criteria go with it.
  const int tree = dataSet->FieldByName(QStringLiteral("DBID"))->AsInteger();
  for (const char* sql : {"delete from ks_keywords where TREE_ID=:t", "delete from ks_criteria where TREE_ID=:t"}) {
    q->Close();
    q->SQL.SetText(QString::fromLatin1(sql));
    q->ParamByName(QStringLiteral("t"))->SetAsInteger(tree);
    q->ExecSQL();
  }
}

// Remembers the parent of the current keyword for tblKSKeywordsNewRecord, which makes a new
// keyword a sibling of the row the cursor stood on; in an empty table it goes to the top level,
// parent 0.
void TdmKestrova::tblKSKeywordsAfterScroll(TDataSet* dataSet) {
  KeywordParentId = dataSet->IsEmpty() ? 0 : dataSet->FieldByName(QStringLiteral("PARENT_ID"))->AsInteger();
}

void TdmKestrova::tblKSKeywordsNewRecord(TDataSet* dataSet) {
  dataSet->FieldByName(QStringLiteral("TREE_ID"))->SetAsInteger(CurrentTreeId(tblKSTreeKeywords));
  dataSet->FieldByName(QStringLiteral("PARENT_ID"))->SetAsInteger(KeywordParentId);
  dataSet->FieldByName(QStringLiteral("ALIAS_ROOT"))->SetAsInteger(0);
  dataSet->FieldByName(QStringLiteral("IS_ALIAS"))->SetAsBoolean(false);
  dataSet->FieldByName(QStringLiteral("CATONLY"))->SetAsBoolean(false);
}

void TdmKestrova::tblKSKeywordsCalcFields(TDataSet* dataSet) {
  if (!dataSet) return;
  int sorting = 1;
  // The alias flag is tested first, so a row with both flags gets 2; CATONLY alone gives 0 and a
  // plain keyword 1.
  if (dataSet->FieldByName(QStringLiteral("IS_ALIAS"))->AsBoolean()) sorting = 2;
  else if (dataSet->FieldByName(QStringLiteral("CATONLY"))->AsBoolean()) sorting = 0;
  dataSet->FieldByName(QStringLiteral("SORTING"))->SetAsInteger(sorting);
}

// Both values must be read while the row still exists. Only the descendants are deleted here; the
// row itself is left to the dataset's own delete.
void TdmKestrova::tblKSKeywordsBeforeDelete(TDataSet* dataSet) {
  DeletedKeywordParentId = dataSet->FieldByName(QStringLiteral("PARENT_ID"))->AsInteger();
  DeleteKeywordSubtree(dataSet->FieldByName(QStringLiteral("DBID"))->AsInteger(),
                       dataSet->FieldByName(QStringLiteral("TREE_ID"))->AsInteger());
}

void TdmKestrova::DeleteKeywordSubtree(int id, int treeId) {
  // Depth first with a list of its own rather than the call stack, so a deep
  // tree cannot exhaust the stack; a row is never visited twice.
  QList<int> pending{id};
  QSet<int> seen{id};
  try {
    while (!pending.isEmpty()) {
      const int parent = pending.takeLast();
      q->Close();
      q->SQL.SetText(QStringLiteral("select dbid from ks_keywords where PARENT_ID=:p and TREE_ID=:t"));
      q->ParamByName(QStringLiteral("p"))->SetAsInteger(parent);
      q->ParamByName(QStringLiteral("t"))->SetAsInteger(treeId);
      q->Open();
      // The ids are collected before the delete below, because afterwards no row would name them
      // and the grandchildren could not be reached.
      QList<int> children;
      for (q->First(); !q->Eof(); q->Next()) {
        const int child = q->Fields(0)->AsInteger();
        if (child > 0 && !seen.contains(child)) children.append(child);
      }
      q->Close();
      if (children.isEmpty()) continue;
      q->SQL.SetText(QStringLiteral("delete from ks_keywords where PARENT_ID=:p and TREE_ID=:t"));
      q->ParamByName(QStringLiteral("p"))->SetAsInteger(parent);
      q->ParamByName(QStringLiteral("t"))->SetAsInteger(treeId);
      q->ExecSQL();
      // Pushed in reverse so that takeLast() yields them in query order: children 7 and 8 are
      // pushed as 8, 7, and the rows under 7 go before those under 8.
      for (auto it = children.crbegin(); it != children.crend(); ++it) {
        seen.insert(*it);
        pending.append(*it);
      }
    }
  } catch (...) {
    q->Close();
    throw;
  }
}

void TdmKestrova::tblKSKeywordsAfterDelete(TDataSet* dataSet) {
  // The descendants went by SQL: read the rows again so none of them shows.
  auto* table = static_cast<TAdsTable*>(dataSet);
  table->Refresh();
  // A parent below 1 means a top-level keyword was deleted, so there is no row to return to.
  if (DeletedKeywordParentId >= 1) table->Locate(QStringLiteral("DBID"), DeletedKeywordParentId);
}

void TdmKestrova::tblKSCriteriaNewRecord(TDataSet* dataSet) {
  dataSet->FieldByName(QStringLiteral("TREE_ID"))->SetAsInteger(CurrentTreeId(tblKSTreeKeywords));
}
