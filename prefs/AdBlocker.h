#pragma once
// The advertisement check of the request filter, apart from any widget. It
// runs on whatever thread the web engine asks on; everything it shares with
// the GUI thread is either immutable (the compiled rules, swapped whole) or
// atomic (the on switch, the blocked count, the log queue).
//
//   GUI thread                         request threads
//   Replace(compiled rules) ------>    Check(url): one atomic load of the rules,
//   Drain(): records, new blocks <--   one pass of the matcher, one queue push
#include "prefs/BlockLogQueue.h"
#include "prefs/RuleMatcher.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace velm {

// The record of one examined request (the log rows of the form).
struct AdLogRecord {
  QString url;
  QString rule;          // the trimmed rule that blocked it; empty when none did
  qint64 msecs = 0;      // time of the check, milliseconds since the epoch
};

// One user's rules, compiled. Never changed after it is published.
struct AdRuleSet {
  AdRuleSet(int user, quint64 generation, const QStringList& rules)
      : userId(user), generation(generation), matcher(rules) {}
  int userId;
  quint64 generation;
  RuleMatcher matcher;
};

class AdBlocker {
 public:
  explicit AdBlocker(size_t queueCapacity = 1 << 16);

  struct Answer {
    bool blocked = false;
    int rule = -1;              // index of the blocking rule in its set
    quint64 generation = 0;     // the set the URL was checked against (0: none)
  };

  // ---- Any thread -------------------------------------------------------------
  // Off: nothing is recorded or counted. Without rules the request is logged
  // unblocked and a build is asked for (NeedRules).
  Answer Check(const QString& url);
  bool CheckAdUrl(const QString& url) { return Check(url).blocked; }

  // ---- GUI thread -------------------------------------------------------------
  void SetEnabled(bool on) { enabled_.store(on, std::memory_order_release); }
  bool Enabled() const { return enabled_.load(std::memory_order_acquire); }
  // Publishes a compiled set; checks that start afterwards use it.
  void Replace(std::shared_ptr<const AdRuleSet> rules);
  // Compiles and publishes `rules` for `userId`; returns the set.
  std::shared_ptr<const AdRuleSet> Publish(int userId, const QStringList& rules);
  // Drops the rules (blocking switched off): none until the next build.
  void Clear() { Replace(nullptr); }
  std::shared_ptr<const AdRuleSet> Rules() const { return rules_.load(std::memory_order_acquire); }

  // Hands every queued record to `sink` in arrival order; returns how many.
  int Drain(const std::function<void(AdLogRecord&&)>& sink);
  // Blocks counted since the last call.
  int TakeBlocked() { return int(blocked_.exchange(0, std::memory_order_acq_rel)); }
  // Records the queue refused because it was full.
  quint64 Overflow() const { return queue_.Overflow(); }

  // Called from the checking thread when records wait and no drain has been
  // asked for since the last one, and when a check finds no rules. Both must
  // only post to the GUI thread.
  std::function<void()> DrainWanted;
  std::function<void()> NeedRules;
  // Lets the next record ask for a drain again; the drain calls it first.
  void DrainStarted() { drainAsked_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> enabled_{false};
  std::atomic<std::shared_ptr<const AdRuleSet>> rules_;
  std::atomic<quint64> generation_{0};
  std::atomic<qint64> blocked_{0};
  std::atomic<bool> drainAsked_{false};
  std::atomic<bool> rulesAsked_{false};
  BoundedLogQueue<AdLogRecord> queue_;
};

// The 44 bytes served in place of an advertisement: a transparent one-pixel
// GIF89a image followed by a line feed.
const QByteArray& EmptyAdImage();

}  // namespace velm
