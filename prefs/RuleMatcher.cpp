#include "prefs/RuleMatcher.h"

#include <algorithm>

#include <sys/mman.h>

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
  struct TrieEdge {
    int32_t parent;
    char16_t c;
    int32_t child;
  };
  std::vector<TrieEdge> edges;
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
  for (const TrieEdge& e : edges) ++firstEdge[size_t(e.parent) + 1];
  for (size_t k = 0; k < n; ++k) firstEdge[k + 1] += firstEdge[k];
  std::vector<TrieEdge> grouped(edges.size());
  {
    std::vector<uint32_t> fill(firstEdge.begin(), firstEdge.end() - 1);
    for (const TrieEdge& e : edges) grouped[fill[size_t(e.parent)]++] = e;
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
  states_.assign(n + 1, State{0, 0, kNone});
  for (size_t k = 0; k < n; ++k) {
    const auto old = size_t(order[k]);
    states_[k + 1].edgeStart = states_[k].edgeStart + (firstEdge[old + 1] - firstEdge[old]);
  }
  edges_.resize(states_[n].edgeStart);
  for (size_t k = 0; k < n; ++k) {
    const auto old = size_t(order[k]);
    uint32_t out = states_[k].edgeStart;
    for (uint32_t e = firstEdge[old]; e < firstEdge[old + 1]; ++e, ++out)
      edges_[out] = Edge{grouped[e].c, renum[size_t(grouped[e].child)]};
    states_[k].best = own[old];
  }

  rootNext_.assign(kDense, 0);
  for (uint32_t e = states_[0].edgeStart; e < states_[1].edgeStart; ++e)
    if (edges_[e].c < kDense) rootNext_[edges_[e].c] = edges_[e].target;

  // 3. Failure links in breadth-first order (states are already numbered so).
  for (size_t s = 0; s < n; ++s) {
    for (uint32_t e = states_[s].edgeStart; e < states_[s + 1].edgeStart; ++e) {
      State& t = states_[size_t(edges_[e].target)];
      t.fail = s == 0 ? 0 : Step(states_[s].fail, edges_[e].c);
      t.best = std::min(t.best, states_[size_t(t.fail)].best);
    }
  }
}

void RuleMatcher::AskForHugePages(void* p, size_t bytes) {
  madvise(p, bytes, MADV_HUGEPAGE);  // advice only: without it the pages stay small
}

int32_t RuleMatcher::Step(int32_t state, char16_t c) const {
  const auto byChar = [](const Edge& e, char16_t ch) { return e.c < ch; };
  for (;;) {
    if (state == 0) {
      if (c < kDense) return rootNext_[c];
      const Edge* b = edges_.data() + states_[0].edgeStart;
      const Edge* e = edges_.data() + states_[1].edgeStart;
      const Edge* it = std::lower_bound(b, e, c, byChar);
      return it != e && it->c == c ? it->target : 0;
    }
    const State& here = states_[size_t(state)];
    const uint32_t from = here.edgeStart, to = (&here + 1)->edgeStart;
    if (to - from <= 8) {
      for (uint32_t i = from; i < to; ++i)
        if (edges_[i].c == c) return edges_[i].target;
    } else {
      const Edge* b = edges_.data() + from;
      const Edge* e = edges_.data() + to;
      const Edge* it = std::lower_bound(b, e, c, byChar);
      if (it != e && it->c == c) return it->target;
    }
    state = here.fail;
  }
}

int RuleMatcher::FirstMatch(QStringView url) const {
  if (states_.size() <= 2) return -1;
  int32_t found = kNone;
  int32_t s = 0;
  for (QChar ch : url) {
    s = Step(s, ch.unicode());
    const int32_t best = states_[size_t(s)].best;
    if (best < found) {
      found = best;
      if (found == 0) break;  // nothing comes earlier than the first rule
    }
  }
  return found == kNone ? -1 : int(found);
}

}  // namespace velm
