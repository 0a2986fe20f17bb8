#pragma once
// The keyword index of one keyword tree: a character trie over the lower-cased
// keyword texts, and the scan that counts at every word start of a page text
// which keywords begin there. One pass over the page finds every keyword, so
// the cost follows the page's length, not the number of keywords.
#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace velm::research {

// One row of ks_keywords as the index needs it.
struct KeensightKeywordRow {
  int dbid = 0;
  int parentId = 0;
  bool category = false;  // CATONLY: a folder, never searched for
  bool alias = false;     // IS_ALIAS
  bool caseSensitive = false;
  QString text;
};

// Trie flags of a keyword.
inline constexpr int kKeensightAlias = 2;
inline constexpr int kKeensightCaseSensitive = 4;
inline constexpr int kKeensightMaskShift = 5;  // bits 5..14: the case mask

// Case test over the first ten characters: a character counts as upper case
// when upper-casing leaves it unchanged (digits and punctuation included).
// The first character ends in the highest bit used.
int UpperCaseMask(QStringView text);
bool MatchCaseMask(QStringView text, int mask);

// A keyword's count in one of the scan's lists.
struct KeensightCount {
  int keyword = 0;
  int count = 0;
  bool operator==(const KeensightCount&) const = default;
};

// What one scan found. `words`: per keyword, the word starts where it was the
// longest keyword ending at a word boundary. `prefixes`: every other word
// start where its text begins (inside a longer word, or shadowed by a longer
// keyword). Entries keep the order in which they were first counted.
struct KeensightScan {
  std::vector<KeensightCount> words;
  std::vector<KeensightCount> prefixes;
};

class KeensightTrie {
 public:
  // Replaces the trie with the keywords of `rows` (category rows add
  // nothing). Rows come in the table's text order; of two rows with the
  // same lower-cased text the later one wins. Storage grows with the
  // keywords, so any keyword length fits.
  void Build(const std::vector<KeensightKeywordRow>& rows);
  void Clear();
  bool Empty() const { return nodes_.size() <= 1; }
  int NodeCount() const { return int(nodes_.size()); }

  // Flags of the node that holds `keyword` (0 when it holds none).
  int FlagsOf(int keyword) const;

  KeensightScan Scan(QStringView text) const;

 private:
  struct Node {
    char16_t character = 0;
    std::int32_t keyword = 0;
    std::int32_t nextSibling = 0;
    std::int32_t firstChild = 0;
    std::int32_t flags = 0;
  };
  int Child(int node, char16_t c) const;
  std::vector<Node> nodes_;        // node 0 is the root
  std::vector<std::int32_t> root_;  // first node per ASCII character below the root (0 = none)
  std::unordered_map<int, int> flags_;  // keyword -> flags of its node
};

}  // namespace velm::research
