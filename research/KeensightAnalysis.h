#pragma once
// The analysis of a page against one keyword tree, without widgets: the
// keyword records with their folder-filter state, the result tree that shows
// the counts carried up to the folders, and the criteria test the spider
// asks about each page.
#include "research/KeensightTrie.h"

#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velm::research {

// One record per row of the tree, folders included, in read order.
struct KeensightKeyword {
  int keywordId = 0;
  int parentId = 0;
  int enabled = 1;     // 0: hidden by the folder filter
  int textHits = 0;    // counted by MatchCriteria
  int uniqueHits = 0;  // direct children with hits
};

// One criteria row: minimum text hits and minimum unique hits of a keyword.
struct KeensightCriterion {
  int keywordId = 0;
  int minText = 0;
  int minUnique = 0;
};

// A row of the result tree. Empty cells are absent values.
struct KeensightResultRow {
  int id = 0;
  QString keyword;
  std::optional<int> text, unique, weight;
  bool alias = false;
  bool folder = false;
  KeensightResultRow* parent = nullptr;
  std::vector<std::unique_ptr<KeensightResultRow>> children;
};
using KeensightResultRows = std::vector<std::unique_ptr<KeensightResultRow>>;

class KeensightIndex {
 public:
  // Replaces trie and records with the rows of one tree (in text order);
  // every record starts enabled.
  void Build(std::vector<KeensightKeywordRow> rows);
  void Clear();
  bool HasTrie() const { return built_; }
  const KeensightTrie& Trie() const { return trie_; }
  const std::vector<KeensightKeyword>& Keywords() const { return keywords_; }
  const KeensightKeywordRow* Row(int id) const;
  // Rows of the tree in text order.
  const std::vector<KeensightKeywordRow>& Rows() const { return rows_; }

  int IndexOfKeyword(int id) const;
  bool IsKeywordEnabled(int id) const;
  // Sets the record of `id` and of every record below it.
  void SetKeywordEnabled(int id, bool enabled);
  void SetAllEnabled(bool enabled);

  // The result tree of a page: "Text" the row's own hits, "Weight" the word
  // hits of the row and everything below it, "Unique" the rows directly
  // below it with word hits. Keywords hidden by the folder filter are left out.
  KeensightResultRows AnalyzePage(QStringView text) const;

  // True when the page meets every criterion; false with no criteria or no
  // trie. The folder filter plays no part.
  bool MatchCriteria(QStringView text, const std::vector<KeensightCriterion>& criteria);

 private:
  void ComputeUniqueHits();
  std::vector<KeensightKeywordRow> rows_;
  std::vector<KeensightKeyword> keywords_;
  std::unordered_map<int, int> recordOf_;  // id -> index in keywords_ / rows_
  std::unordered_map<int, std::vector<int>> childrenOf_;
  KeensightTrie trie_;
  bool built_ = false;
};

}  // namespace velm::research
