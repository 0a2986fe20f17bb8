#include "prefs/RuleMatcher.h"

#include <algorithm>
#include <map>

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

  // 1. The trie, built with ordered child maps (only while compiling).
  std::vector<std::map<char16_t, int32_t>> children(1);
  std::vector<int32_t> own(1, kNone);
  for (int i = 0; i < rules_.size(); ++i) {
    const QString& r = rules_.at(i);
    if (r.isEmpty()) continue;
    int32_t s = 0;
    for (QChar ch : r) {
      auto [it, added] = children[s].try_emplace(ch.unicode(), int32_t(children.size()));
      if (added) {
        children.emplace_back();
        own.push_back(kNone);
      }
      s = it->second;
    }
    own[s] = std::min(own[s], int32_t(i));  // a duplicate keeps the earlier index
  }

  // 2. Breadth-first numbering, so edges are laid out state by state.
  const size_t n = children.size();
  std::vector<int32_t> order;
  order.reserve(n);
  std::vector<int32_t> renum(n, 0);
  order.push_back(0);
  for (size_t k = 0; k < order.size(); ++k)
    for (const auto& [c, t] : children[order[k]]) {
      renum[t] = int32_t(order.size());
      order.push_back(t);
    }
  edgeStart_.assign(n + 1, 0);
  for (size_t k = 0; k < n; ++k) edgeStart_[k + 1] = edgeStart_[k] + uint32_t(children[order[k]].size());
  edgeChar_.resize(edgeStart_[n]);
  edgeTarget_.resize(edgeStart_[n]);
  best_.assign(n, kNone);
  for (size_t k = 0; k < n; ++k) {
    uint32_t e = edgeStart_[k];
    for (const auto& [c, t] : children[order[k]]) {
      edgeChar_[e] = c;
      edgeTarget_[e] = renum[t];
      ++e;
    }
    best_[k] = own[order[k]];
  }
  children.clear();
  children.shrink_to_fit();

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
