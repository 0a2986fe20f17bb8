#include "prefs/RuleMatcher.h"

#include <algorithm>

namespace velm {

QString TrimRule(const QString& rule) {
  // Blanks and control characters (code <= 32) at either end, as the rule check has always cut them.
  qsizetype from = 0, to = rule.size();
  while (from < to && rule.at(from).unicode() <= 32) ++from;
  while (to > from && rule.at(to - 1).unicode() <= 32) --to;
  return rule.mid(from, to - from);
}

RuleMatcher::RuleMatcher(const QStringList& rules) {
  rules_.reserve(rules.size());
  for (const QString& r : rules) rules_ << TrimRule(r);

  // 1. The trie, from the rules in sorted order: each rule shares its prefix
  //    with the one before, so the path of that rule is reused and the
  //    children of every node come out in increasing character order.
  std::vector<int> sorted;
  sorted.reserve(size_t(rules_.size()));
  for (int i = 0; i < rules_.size(); ++i)
    if (!rules_.at(i).isEmpty()) sorted.push_back(i);
  std::stable_sort(sorted.begin(), sorted.end(), [this](int a, int b) { return rules_.at(a) < rules_.at(b); });
  struct Edge {
    int32_t parent;
    char16_t c;
    int32_t child;
  };
  std::vector<Edge> edges;
  std::vector<int32_t> own(1, kNone);
  std::vector<int32_t> path(1, 0);  // path[k]: node after the first k characters of the previous rule
  const QString* previous = nullptr;
  for (int i : sorted) {
    const QString& r = rules_.at(i);
    qsizetype common = 0;
    if (previous) {
      const qsizetype limit = std::min(previous->size(), r.size());
      while (common < limit && previous->at(common) == r.at(common)) ++common;
    }
    path.resize(size_t(r.size()) + 1);
    for (qsizetype k = common; k < r.size(); ++k) {
      const auto child = int32_t(own.size());
      own.push_back(kNone);
      edges.push_back({path[size_t(k)], r.at(k).unicode(), child});
      path[size_t(k) + 1] = child;
    }
    int32_t& end = own[size_t(path[size_t(r.size())])];
    end = std::min(end, int32_t(i));  // a duplicate keeps the earlier index
    previous = &r;
  }

  // 2. Edges grouped by parent (creation order keeps each group sorted), then
  //    breadth-first numbering, so failure links can follow in one pass.
  const size_t n = own.size();
  std::vector<uint32_t> firstEdge(n + 1, 0);
  for (const Edge& e : edges) ++firstEdge[size_t(e.parent) + 1];
  for (size_t k = 0; k < n; ++k) firstEdge[k + 1] += firstEdge[k];
  std::vector<Edge> grouped(edges.size());
  {
    std::vector<uint32_t> fill(firstEdge.begin(), firstEdge.end() - 1);
    for (const Edge& e : edges) grouped[fill[size_t(e.parent)]++] = e;
  }
  edges.clear();
  edges.shrink_to_fit();
  std::vector<int32_t> order;
  order.reserve(n);
  std::vector<int32_t> renum(n, 0);
  order.push_back(0);
  for (size_t k = 0; k < order.size(); ++k)
    for (uint32_t e = firstEdge[size_t(order[k])]; e < firstEdge[size_t(order[k]) + 1]; ++e) {
      renum[size_t(grouped[e].child)] = int32_t(order.size());
      order.push_back(grouped[e].child);
    }
  edgeStart_.assign(n + 1, 0);
  for (size_t k = 0; k < n; ++k) {
    const auto old = size_t(order[k]);
    edgeStart_[k + 1] = edgeStart_[k] + (firstEdge[old + 1] - firstEdge[old]);
  }
  edgeChar_.resize(edgeStart_[n]);
  edgeTarget_.resize(edgeStart_[n]);
  best_.assign(n, kNone);
  for (size_t k = 0; k < n; ++k) {
    const auto old = size_t(order[k]);
    uint32_t out = edgeStart_[k];
    for (uint32_t e = firstEdge[old]; e < firstEdge[old + 1]; ++e, ++out) {
      edgeChar_[out] = grouped[e].c;
      edgeTarget_[out] = renum[size_t(grouped[e].child)];
    }
    best_[k] = own[old];
  }

  rootNext_.assign(kDense, 0);
  for (uint32_t e = edgeStart_[0]; e < edgeStart_[1]; ++e)
    if (edgeChar_[e] < kDense) rootNext_[edgeChar_[e]] = edgeTarget_[e];

  // 3. Failure links in breadth-first order (states are already numbered so).
  fail_.assign(n, 0);
  for (size_t s = 0; s < n; ++s) {
    for (uint32_t e = edgeStart_[s]; e < edgeStart_[s + 1]; ++e) {
      const int32_t t = edgeTarget_[e];
      fail_[t] = s == 0 ? 0 : Step(fail_[s], edgeChar_[e]);
      best_[t] = std::min(best_[t], best_[fail_[t]]);
    }
  }
}

int32_t RuleMatcher::Step(int32_t state, char16_t c) const {
  for (;;) {
    if (state == 0) {
      if (c < kDense) return rootNext_[c];
      const auto* b = edgeChar_.data() + edgeStart_[0];
      const auto* e = edgeChar_.data() + edgeStart_[1];
      const auto* it = std::lower_bound(b, e, c);
      return it != e && *it == c ? edgeTarget_[it - edgeChar_.data()] : 0;
    }
    const uint32_t from = edgeStart_[state], to = edgeStart_[state + 1];
    if (to - from <= 8) {
      for (uint32_t i = from; i < to; ++i)
        if (edgeChar_[i] == c) return edgeTarget_[i];
    } else {
      const auto* b = edgeChar_.data() + from;
      const auto* e = edgeChar_.data() + to;
      const auto* it = std::lower_bound(b, e, c);
      if (it != e && *it == c) return edgeTarget_[it - edgeChar_.data()];
    }
    state = fail_[state];
  }
}

int RuleMatcher::FirstMatch(QStringView url) const {
  if (best_.size() <= 1) return -1;
  int32_t found = kNone;
  int32_t s = 0;
  for (QChar ch : url) {
    s = Step(s, ch.unicode());
    if (best_[s] < found) {
      found = best_[s];
      if (found == 0) break;  // nothing comes earlier than the first rule
    }
  }
  return found == kNone ? -1 : int(found);
}

}  // namespace velm
