#pragma once
// The compiled form of a list of blocking rules: one pass over a URL finds the
// first rule, in list order, whose text occurs in it. The rules go into one
// automaton (a trie with failure links), so the cost of a check follows the
// length of the URL, not the number of rules. A matcher never changes after it
// is built, so any number of threads may use one at once.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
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
  int StateCount() const { return states_.empty() ? 0 : int(states_.size()) - 1; }

 private:
  static constexpr int kDense = 128;  // the root answers these characters from a table
  static constexpr int32_t kNone = INT32_MAX;

  int32_t Step(int32_t state, char16_t c) const;
  static void AskForHugePages(void* p, size_t bytes);

  // What a step reads of a state sits in one record, and a state's edges lie
  // together, so a step from a state the caches lost costs two misses rather
  // than one per array (a long list's automaton is megabytes: the first
  // checks after other work meet cold caches).
  struct State {
    uint32_t edgeStart;  // first edge; the next state's edgeStart ends the range
    int32_t fail;        // longest proper suffix that is also a trie state
    int32_t best;        // smallest rule index ending here or at any suffix; kNone
  };
  struct Edge {
    char16_t c;  // a state's edges are sorted by character
    int32_t target;
  };

  // A long list's arrays are megabytes: placed on huge pages (where the
  // system gives them on request) the first checks after other work do not
  // also miss the address translation of every page they touch.
  template <class T>
  struct LargePages {
    using value_type = T;
    static constexpr size_t kHuge = size_t(2) << 20;
    LargePages() = default;
    template <class U>
    LargePages(const LargePages<U>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t n);
    template <class U>
    bool operator==(const LargePages<U>&) const { return true; }
  };

  QStringList rules_;              // trimmed
  std::vector<int32_t> rootNext_;  // kDense entries: state after the root on c (0 = root)
  std::vector<State, LargePages<State>> states_;      // one more than the states: its edgeStart ends the last range
  std::vector<Edge, LargePages<Edge>> edges_;
};

template <class T>
T* RuleMatcher::LargePages<T>::allocate(size_t n) {
  const size_t bytes = n * sizeof(T);
  if (bytes < kHuge) return std::allocator<T>().allocate(n);
  void* p = std::aligned_alloc(kHuge, (bytes + kHuge - 1) & ~(kHuge - 1));
  if (!p) throw std::bad_alloc();
  AskForHugePages(p, (bytes + kHuge - 1) & ~(kHuge - 1));
  return static_cast<T*>(p);
}

template <class T>
void RuleMatcher::LargePages<T>::deallocate(T* p, size_t n) {
  if (n * sizeof(T) < kHuge) std::allocator<T>().deallocate(p, n);
  else std::free(p);
}

}  // namespace velm
