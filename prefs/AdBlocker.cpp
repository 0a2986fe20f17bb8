/*
 * Checks addresses against the current ad rules and, while enabled, queues a log record of each
 * check for a later Drain. Rule sets are swapped whole through an atomic pointer. While there is
 * no set nothing is blocked, and NeedRules is asked for one once, until Replace clears the mark.
 */
#include "prefs/AdBlocker.h"

#include <QDateTime>

namespace velm {

AdBlocker::AdBlocker(size_t queueCapacity) : queue_(queueCapacity) {}

AdBlocker::Answer AdBlocker::Check(const QString& url) {
  Answer answer;
  if (!Enabled()) return answer;
  // The local pointer keeps this set alive if Replace swaps it meanwhile, so the rule index and
  // the generation belong to the same set.
  const std::shared_ptr<const AdRuleSet> rules = rules_.load(std::memory_order_acquire);
  AdLogRecord record;
  record.url = url;
  record.msecs = QDateTime::currentMSecsSinceEpoch();
  if (rules) {
    answer.generation = rules->generation;
    answer.rule = rules->matcher.FirstMatch(url);
    answer.blocked = answer.rule >= 0;
    if (answer.blocked) {
      record.rule = rules->matcher.Rule(answer.rule);
      blocked_.fetch_add(1, std::memory_order_acq_rel);
    }
  } else if (!rulesAsked_.exchange(true, std::memory_order_acq_rel) && NeedRules) {
    NeedRules();
  }
  // A record the queue does not take is lost; the answer stands regardless.
  queue_.TryPush(std::move(record));
  if (!drainAsked_.exchange(true, std::memory_order_acq_rel) && DrainWanted) DrainWanted();
  return answer;
}

void AdBlocker::Replace(std::shared_ptr<const AdRuleSet> rules) {
  // Stored before the mark is cleared: the other way round, a Check still finding no rules could
  // ask again.
  rules_.store(std::move(rules), std::memory_order_release);
  rulesAsked_.store(false, std::memory_order_release);
}

std::shared_ptr<const AdRuleSet> AdBlocker::Publish(int userId, const QStringList& rules) {
  // fetch_add returns the old number, so after 4 this set gets 5.
  auto set = std::make_shared<const AdRuleSet>(userId, generation_.fetch_add(1) + 1, rules);
  Replace(set);
  return set;
}

// Without a sink the records are still taken out and counted, but dropped.
int AdBlocker::Drain(const std::function<void(AdLogRecord&&)>& sink) {
  DrainStarted();
  int n = 0;
  AdLogRecord record;
  while (queue_.TryPop(record)) {
    ++n;
    if (sink) sink(std::move(record));
  }
  return n;
}

const QByteArray& EmptyAdImage() {
  static const QByteArray bytes = QByteArray::fromHex(
      "474946383961"   // GIF89a
      "01000100"       // 1 x 1
      "800000"         // global colour table of 2, background 0, no ratio
      "ffffff000000"   // white, black
      "21f904"         // graphic control extension
      "01e8030000"     // transparent, delay 1000, index 0, terminator
      "2c0000000001000100"  // image descriptor: 0,0 1 x 1
      "00"             // no local table
      "02024401"       // LZW size 2, one sub-block of 2 bytes
      "00"             // block terminator
      "3b"             // trailer
      "0a");           // line feed
  return bytes;
}

}  // namespace velm
