#include "research/KeensightTrie.h"

#include <algorithm>
#include <unordered_map>

namespace velm::research {

namespace {

constexpr int kMaskLength = 10;
constexpr int kRootTable = 128;

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }
bool CountsAsUpper(QChar c) { return c.toUpper() == c; }

// A counting list that keeps its entries in the order they were first
// counted; an entry that falls to 0 leaves, and is added anew at the end
// when counted again.
class OrderedCounts {
 public:
  void Add(int keyword, int delta) {
    auto it = index_.find(keyword);
    if (it == index_.end()) {
      if (delta <= 0) return;
      index_.emplace(keyword, int(entries_.size()));
      entries_.push_back({keyword, delta});
      return;
    }
    KeensightCount& e = entries_[it->second];
    e.count += delta;
    if (e.count <= 0) {
      e.count = 0;
      index_.erase(it);
    }
  }
  std::vector<KeensightCount> Take() {
    std::erase_if(entries_, [](const KeensightCount& e) { return e.count <= 0; });
    return std::move(entries_);
  }

 private:
  std::vector<KeensightCount> entries_;
  std::unordered_map<int, int> index_;
};

}  // namespace

int UpperCaseMask(QStringView text) {
  int mask = 0;
  const qsizetype n = std::min<qsizetype>(kMaskLength, text.size());
  for (qsizetype k = 0; k < n; ++k) mask = mask * 2 + (CountsAsUpper(text[k]) ? 1 : 0);
  return mask;
}

bool MatchCaseMask(QStringView text, int mask) {
  const qsizetype n = std::min<qsizetype>(kMaskLength, text.size());
  for (qsizetype k = n - 1; k >= 0; --k) {
    if (CountsAsUpper(text[k]) != bool(mask & 1)) return false;
    mask >>= 1;
  }
  return true;
}

void KeensightTrie::Clear() {
  nodes_.clear();
  root_.clear();
  flags_.clear();
}

int KeensightTrie::Child(int node, char16_t c) const {
  if (node == 0 && c < kRootTable) return root_.empty() ? 0 : root_[c];
  for (int n = nodes_[node].firstChild; n; n = nodes_[n].nextSibling)
    if (nodes_[n].character == c) return n;
  return 0;
}

void KeensightTrie::Build(const std::vector<KeensightKeywordRow>& rows) {
  Clear();
  std::size_t reserve = 1;
  for (const KeensightKeywordRow& row : rows)
    if (!row.category) reserve += std::size_t(row.text.size());
  nodes_.reserve(reserve);
  nodes_.push_back(Node{});
  root_.assign(kRootTable, 0);
  for (const KeensightKeywordRow& row : rows) {
    if (row.category || row.text.isEmpty()) continue;
    int cursor = 0;
    for (QChar qc : row.text) {
      const char16_t c = LowerAscii(qc.unicode());
      int found = Child(cursor, c);
      if (!found) {
        found = int(nodes_.size());
        Node fresh;
        fresh.character = c;
        nodes_.push_back(fresh);
        // Appended as the last sibling: siblings keep their insertion order.
        Node& parent = nodes_[cursor];
        if (!parent.firstChild) {
          parent.firstChild = found;
        } else {
          int last = parent.firstChild;
          while (nodes_[last].nextSibling) last = nodes_[last].nextSibling;
          nodes_[last].nextSibling = found;
        }
        if (cursor == 0 && c < kRootTable) root_[c] = found;
      }
      cursor = found;
    }
    Node& end = nodes_[cursor];
    if (end.keyword) flags_.erase(end.keyword);
    end.keyword = row.dbid;
    end.flags = 0;
    if (row.alias) end.flags |= kKeensightAlias;
    if (row.caseSensitive) end.flags |= kKeensightCaseSensitive | (UpperCaseMask(row.text) << kKeensightMaskShift);
    flags_[row.dbid] = end.flags;
  }
}

int KeensightTrie::FlagsOf(int keyword) const {
  if (!keyword) return 0;
  const auto it = flags_.find(keyword);
  return it == flags_.end() ? 0 : it->second;
}

KeensightScan KeensightTrie::Scan(QStringView text) const {
  KeensightScan result;
  if (Empty()) return result;
  // The text is read in place, lower-cased in ASCII as it goes, with one
  // blank after its end. Keywords are single lines, so line breaks (a CR LF
  // pair as much as either alone) only ever separate words.
  const char16_t* const t = reinterpret_cast<const char16_t*>(text.data());
  const std::size_t n = std::size_t(text.size());
  const auto lowerAt = [&](std::size_t k) { return k < n ? LowerAscii(t[k]) : u' '; };

  OrderedCounts words, prefixes;
  std::vector<int> hits;  // keywords found at this start, shortest first
  std::vector<std::size_t> ends;
  bool afterLetter = false;
  for (std::size_t i = 0; i < n; ++i) {
    const bool wordStart = !afterLetter;
    afterLetter = IsLetter(t[i]);
    if (!wordStart) continue;
    hits.clear();
    ends.clear();
    int node = 0;
    for (std::size_t k = i; k <= n; ++k) {
      node = Child(node, lowerAt(k));
      if (!node) break;
      const Node& found = nodes_[node];
      if (!found.keyword) continue;
      if ((found.flags & kKeensightCaseSensitive) &&
          !MatchCaseMask(QStringView(t + i, qsizetype(std::min(k, n - 1) - i + 1)),
                         found.flags >> kKeensightMaskShift))
        continue;
      hits.push_back(found.keyword);
      ends.push_back(k + 1);
    }
    if (hits.empty()) continue;
    // The word hit goes to the longest keyword that ends where the word
    // ends; every other keyword found here is a prefix-only hit.
    int word = -1;
    for (int h = int(hits.size()) - 1; h >= 0; --h)
      if (!IsLetter(lowerAt(ends[std::size_t(h)]))) {
        word = h;
        break;
      }
    for (int h = 0; h < int(hits.size()); ++h)
      if (h == word) words.Add(hits[std::size_t(h)], 1);
      else prefixes.Add(hits[std::size_t(h)], 1);
  }
  result.words = words.Take();
  result.prefixes = prefixes.Take();
  return result;
}

}  // namespace velm::research
