/*
 * Finds the keywords of a page's text and weighs them along the keyword tree. Build must come
 * first: it fills the rows, the per-keyword state, the lookup maps and the trie that both kinds of
 * scan use. AnalyzePage is const and turns a scan into a fresh tree of result rows through
 * ResultBuilder, leaving out disabled keywords. MatchCriteria instead writes hit counts into the
 * shared keyword state, has ComputeUniqueHits carry them up the tree, and compares them with the
 * limits it was given.
 */
#include "research/KeensightAnalysis.h"

#include <unordered_set>

namespace velm::research {

namespace {

using Row = KeensightResultRow;

int ChildCount(const Row& r) { return int(r.children.size()); }
// Zero becomes an empty value, so a row without children has no unique count rather than a 0.
std::optional<int> CountOrEmpty(int n) { return n > 0 ? std::optional<int>(n) : std::nullopt; }

// Takes a row out of the list that owns it, its parent's or the top one, and hands over ownership.
// The pointer is moved out before the erase, which would otherwise destroy the row and its
// children.
std::unique_ptr<Row> Detach(KeensightResultRows& top, Row* r) {
  KeensightResultRows& list = r->parent ? r->parent->children : top;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == r) {
      std::unique_ptr<Row> owned = std::move(*it);
      list.erase(it);
      owned->parent = nullptr;
      return owned;
    }
  return nullptr;
}

void Attach(Row* parent, std::unique_ptr<Row> r, bool first) {
  r->parent = parent;
  if (first) parent->children.insert(parent->children.begin(), std::move(r));
  else parent->children.push_back(std::move(r));
}

// Climbs the parent links from r, counting r itself as within.
bool Within(const Row* r, const Row* ancestor) {
  for (; r; r = r->parent)
    if (r == ancestor) return true;
  return false;
}

// Builds the rows of the scan's two lists into the result tree: the word
// list first, then the prefix list, over one map of the rows made.
class ResultBuilder {
 public:
  ResultBuilder(const KeensightIndex& index, KeensightResultRows& top) : index_(index), top_(top) {}

  // Adds n hits of one keyword, making its row and any missing ancestors from the bottom up. In
  // the word pass, n also goes into the weight of the row and its ancestors; the prefix pass only
  // changes the row's own text count. Example: keyword 5 under 2 with 3 word hits gives row 5 text
  // 3 and weight 3, row 2 weight 3 and unique 1. Keyword 6, also under 2, with 2 hits then raises
  // row 2 to weight 5 and unique 2.
  void Add(int keyword, int n, bool wordPass) {
    const KeensightKeywordRow* own = index_.Row(keyword);
    if (!own) return;
    if (Row* existing = Find(keyword)) {  // made earlier as an ancestor, or by the word pass
      existing->text = existing->text.value_or(0) + n;
      if (!wordPass) return;
      // A row made as an ancestor carries the keyword's stored spelling; once it is hit itself, it
      // takes the lower case that directly hit rows get.
      existing->keyword = existing->keyword.toLower();
      existing->weight = existing->weight.value_or(0) + n;
      existing->unique = CountOrEmpty(ChildCount(*existing));
      for (Row* a = existing->parent; a; a = a->parent) {
        a->weight = a->weight.value_or(0) + n;
        a->unique = CountOrEmpty(ChildCount(*a));
      }
      return;
    }
    const KeensightKeywordRow* source = own;
    QString caption = own->text.toLower();
    Row* child = nullptr;
    while (true) {
      auto fresh = std::make_unique<Row>();
      Row* r = fresh.get();
      r->id = source->dbid;
      r->keyword = caption;
      if (wordPass) r->weight = n;
      // Only the first turn of the loop, the keyword that was hit, gets a text count; ancestors
      // made on later turns leave it empty.
      if (!child) r->text = n;
      r->alias = source->alias;
      r->folder = !source->alias && source->category;
      top_.push_back(std::move(fresh));
      // Each new row starts in the top list and is registered before its parent is looked up, so a
      // parent loop meets a row already in the map and the climb ends.
      rows_[r->id] = r;
      if (child) {
        Attach(r, Detach(top_, child), false);
        if (wordPass) r->unique = CountOrEmpty(ChildCount(*r));
      }
      const KeensightKeywordRow* parent = source->parentId > 0 ? index_.Row(source->parentId) : nullptr;
      // With no parent, or one that is not in the index, the row stays at the top level.
      if (!parent) return;
      if (Row* p = Find(parent->dbid)) {
        if (Within(p, r)) return;  // a damaged tree whose parents loop
        // Aliases go to the front of the parent's children, other rows to the end.
        Attach(p, Detach(top_, r), r->alias);
        if (!wordPass) return;
        // The parent's row existed already, so its chain has not seen these hits yet; the weight
        // of the new branch is added to it and to each row above.
        for (Row* a = p; a; a = a->parent) {
          a->weight = a->weight.value_or(0) + r->weight.value_or(0);
          a->unique = CountOrEmpty(ChildCount(*a));
        }
        return;
      }
      source = parent;
      caption = parent->text;
      child = r;
    }
  }

 private:
  Row* Find(int id) const {
    const auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : it->second;
  }
  const KeensightIndex& index_;
  KeensightResultRows& top_;
  std::unordered_map<int, Row*> rows_;
};

}  // namespace

void KeensightIndex::Clear() {
  rows_.clear();
  keywords_.clear();
  recordOf_.clear();
  childrenOf_.clear();
  trie_.Clear();
  built_ = false;
}

void KeensightIndex::Build(std::vector<KeensightKeywordRow> rows) {
  Clear();
  rows_ = std::move(rows);
  keywords_.reserve(rows_.size());
  for (const KeensightKeywordRow& row : rows_) {
    // The position is shared by rows_ and keywords_, so the two must grow in step. If an id occurs
    // twice, emplace keeps the first position.
    recordOf_.emplace(row.dbid, int(keywords_.size()));
    // Keywords start enabled, with both hit counts at 0.
    keywords_.push_back({row.dbid, row.parentId, 1, 0, 0});
    childrenOf_[row.parentId].push_back(row.dbid);
  }
  trie_.Build(rows_);
  built_ = true;
}

// The pointer leads into rows_, so it must not be kept across Clear or Build.
const KeensightKeywordRow* KeensightIndex::Row(int id) const {
  const int i = IndexOfKeyword(id);
  return i < 0 ? nullptr : &rows_[std::size_t(i)];
}

int KeensightIndex::IndexOfKeyword(int id) const {
  const auto it = recordOf_.find(id);
  return it == recordOf_.end() ? -1 : it->second;
}

bool KeensightIndex::IsKeywordEnabled(int id) const {
  const int i = IndexOfKeyword(id);
  return i >= 0 && keywords_[std::size_t(i)].enabled > 0;
}

// Switches the keyword and everything below it. The set of seen ids keeps a looped tree from
// running forever, and an id without a record still passes the setting to its children.
void KeensightIndex::SetKeywordEnabled(int id, bool enabled) {
  std::vector<int> pending{id};
  std::unordered_set<int> seen{id};
  while (!pending.empty()) {
    const int current = pending.back();
    pending.pop_back();
    const int i = IndexOfKeyword(current);
    if (i >= 0) keywords_[std::size_t(i)].enabled = enabled ? 1 : 0;
    const auto children = childrenOf_.find(current);
    if (children == childrenOf_.end()) continue;
    for (int child : children->second)
      if (seen.insert(child).second) pending.push_back(child);
  }
}

void KeensightIndex::SetAllEnabled(bool enabled) {
  for (KeensightKeyword& k : keywords_) k.enabled = enabled ? 1 : 0;
}

KeensightResultRows KeensightIndex::AnalyzePage(QStringView text) const {
  KeensightResultRows top;
  if (!built_) return top;
  const KeensightScan scan = trie_.Scan(text);
  ResultBuilder builder(*this, top);
  for (const KeensightCount& e : scan.words)
    if (IsKeywordEnabled(e.keyword)) builder.Add(e.keyword, e.count, true);
  for (const KeensightCount& e : scan.prefixes)
    if (IsKeywordEnabled(e.keyword)) builder.Add(e.keyword, e.count, false);
  return top;
}

// Sets each reached keyword's unique hits to the number of its direct children that have text hits
// or unique hits themselves. It relies on the text hits being complete. Example: if only a
// grandchild is hit, its parent gets 1, and the grandparent also gets 1 because of that parent.
void KeensightIndex::ComputeUniqueHits() {
  // Children before parents: an explicit post-order walk from the top, so a
  // deep or damaged tree cannot exhaust the stack or loop.
  std::vector<std::pair<int, bool>> stack{{0, false}};
  std::unordered_set<int> seen{0};
  std::unordered_map<int, int> uniqueOf;
  while (!stack.empty()) {
    auto [id, expanded] = stack.back();
    stack.pop_back();
    const auto children = childrenOf_.find(id);
    if (!expanded) {
      // The node goes back under its children on the stack, so it is counted only after they are
      // done.
      stack.push_back({id, true});
      if (children != childrenOf_.end())
        for (int c : children->second)
          if (seen.insert(c).second) stack.push_back({c, false});
      continue;
    }
    int unique = 0;
    if (children != childrenOf_.end())
      for (int c : children->second) {
        const int i = IndexOfKeyword(c);
        if (i >= 0 && (keywords_[std::size_t(i)].textHits > 0 || keywords_[std::size_t(i)].uniqueHits > 0)) ++unique;
      }
    const int i = IndexOfKeyword(id);
    if (i >= 0) keywords_[std::size_t(i)].uniqueHits = unique;
  }
}

bool KeensightIndex::MatchCriteria(QStringView text, const std::vector<KeensightCriterion>& criteria) {
  if (!built_ || criteria.empty()) return false;
  // The counts live in the shared keyword state, so those of the previous page must be cleared
  // first.
  for (KeensightKeyword& k : keywords_) k.textHits = k.uniqueHits = 0;
  const KeensightScan scan = trie_.Scan(text);
  for (const auto* list : {&scan.words, &scan.prefixes})
    for (const KeensightCount& e : *list) {
      // Word and prefix hits add up in one count, and disabled keywords are counted too, unlike in
      // AnalyzePage.
      const int i = IndexOfKeyword(e.keyword);
      if (i >= 0) keywords_[std::size_t(i)].textHits += e.count;
    }
  ComputeUniqueHits();
  for (const KeensightCriterion& c : criteria) {
    const int i = IndexOfKeyword(c.keywordId);
    if (i < 0) continue;  // a keyword deleted since: does not stop the page
    const KeensightKeyword& k = keywords_[std::size_t(i)];
    // Both limits must be reached, and the first criterion that falls short rejects the page: 3
    // text hits and 1 unique hit fail a minimum of 2 and 2.
    if (k.textHits < c.minText || k.uniqueHits < c.minUnique) return false;
  }
  return true;
}

}  // namespace velm::research
