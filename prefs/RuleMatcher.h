#pragma once
// The compiled form of a list of blocking rules: one pass over a URL finds the
// first rule, in list order, whose text occurs in it. The rules go into one
// automaton (a trie with failure links), so the cost of a check follows the
// length of the URL, not the number of rules. A matcher never changes after it
// is built, so any number of threads may use one at once.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace velm {

// A rule's text as the check uses it: leading and trailing blanks and control
// characters removed.
QString TrimRule(const QString& rule);

class RuleMatcher {
 public:
  RuleMatcher() = default;
  // Rules as stored; each is trimmed and an empty one never matches.
  explicit RuleMatcher(const QStringList& rules);

  // Index (in the list given) of the first rule that occurs in `url`, case
  // sensitive; -1 when none does.
  int FirstMatch(QStringView url) const;
  // The trimmed text of rule `index` ("" outside the list).
  QString Rule(int index) const { return index >= 0 && index < rules_.size() ? rules_.at(index) : QString(); }
  int RuleCount() const { return int(rules_.size()); }
  int StateCount() const { return int(best_.size()); }

 private:
  static constexpr int kDense = 128;  // the root answers these characters from a table
  static constexpr int32_t kNone = INT32_MAX;

  int32_t Step(int32_t state, char16_t c) const;

  QStringList rules_;                 // trimmed
  std::vector<int32_t> rootNext_;     // kDense entries: state after the root on c (0 = root)
  std::vector<uint32_t> edgeStart_;   // per state: first edge; size = states + 1
  std::vector<char16_t> edgeChar_;    // edges of each state, sorted by character
  std::vector<int32_t> edgeTarget_;
  std::vector<int32_t> fail_;         // longest proper suffix that is also a trie state
  std::vector<int32_t> best_;         // smallest rule index ending here or at any suffix; kNone
};

}  // namespace velm
