#pragma once
// Saved criteria in the DATA column of ks_criteria: one item per stored
// criteria row, "<I><ID>id</ID><W>text</W><T>n</T><U>n</U></I>", concatenated
// with nothing between. <T> and <U> appear only for minimums above 0.
#include <QString>

#include <vector>

namespace velm::research {

struct KeensightCriteriaItem {
  int id = 0;  // DBID of the keyword row when saved
  QString word;  // its text, unescaped
  int minText = 0;
  int minUnique = 0;
  bool operator==(const KeensightCriteriaItem&) const = default;
};

// The item of one row, or empty when neither minimum is above 0.
QString SaveCriteriaData(int id, const QString& word, int minText, int minUnique);

// The items of a DATA text in order; items with a negative id are skipped.
std::vector<KeensightCriteriaItem> ParseCriteriaData(const QString& data);

}  // namespace velm::research
