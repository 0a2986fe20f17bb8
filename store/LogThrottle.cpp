/*
 * Decides which log lines go out now and which are only counted. Two kinds of window share the
 * limits: one per held entry, begun when that entry was written, and one for all new entries
 * together, begun by the first of them. Admit settles ended windows through Due before it looks at
 * the message, so earlier counts come out ahead of a new entry. TakeAll empties the same state
 * whatever the time.
 */
#include "store/LogThrottle.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace velm {
namespace {

// Entries repeating from earlier windows stay held; new ones beyond this many
// are left out, so the held entries stay few however a flood varies its lines.
constexpr int kHeldPerAllowed = 4;

}  // namespace

bool LogThrottle::Ended(qint64 since, qint64 nowMs) const {
  // A clock set back ends the window too: nothing stays held for good.
  return nowMs < since || nowMs - since >= limits_.windowMs;
}

QString LogThrottle::RepeatLine(const QString& message, int more) const {
  const QString times = more == 1 ? QStringLiteral("once") : QLocale(QLocale::English).toString(more) + QStringLiteral(" times");
  return message + QStringLiteral(" (the same %1 more in the last %2)").arg(times, WindowText());
}

QString LogThrottle::LeftOutLine(int count) const {
  return QStringLiteral("Too many log entries at once: %1 more were left out in the last %2.")
      .arg(QLocale(QLocale::English).toString(count), WindowText());
}

QString LogThrottle::WindowText() const {
  const qint64 ms = limits_.windowMs;
  // Larger units are tried first, since whole minutes are whole seconds too: 120000 gives "2
  // minutes", 90000 "90 seconds", 1500 "1500 ms".
  if (ms == 60000) return QStringLiteral("minute");
  if (ms % 60000 == 0) return QStringLiteral("%1 minutes").arg(ms / 60000);
  if (ms % 1000 == 0) return QStringLiteral("%1 seconds").arg(ms / 1000);
  return QStringLiteral("%1 ms").arg(ms);
}

QStringList LogThrottle::Due(qint64 nowMs) {
  QStringList out;
  for (auto it = held_.begin(); it != held_.end();) {
    if (!Ended(it->since, nowMs)) {
      ++it;
      continue;
    }
    // An entry that did not repeat in its window is forgotten: its next occurrence is written in
    // full, and its place is free for a new one.
    if (it->more == 0) {
      it = held_.erase(it);
      continue;
    }
    out << RepeatLine(it.key(), it->more);
    // A flood that goes on is counted again for another window.
    it->since = nowMs;
    it->more = 0;
    ++it;
  }
  if (windowOpen_ && Ended(windowSince_, nowMs)) {
    if (leftOut_ > 0) out << LeftOutLine(leftOut_);
    windowOpen_ = false;
    written_ = 0;
    leftOut_ = 0;
  }
  return out;
}

QStringList LogThrottle::Admit(const QString& message, qint64 nowMs) {
  QStringList out = Due(nowMs);
  // Held entries are looked up before the limits, so a repeat neither uses up the window's
  // allowance nor counts as left out.
  if (auto it = held_.find(message); it != held_.end()) {
    ++it->more;
    return out;
  }
  if (!windowOpen_) {
    windowOpen_ = true;
    windowSince_ = nowMs;
  }
  // With 120 entries per window, the 121st new entry is left out, and so is any new one while 480
  // are held, even if they stem from earlier windows.
  if (written_ >= limits_.entriesPerWindow || held_.size() >= qsizetype(kHeldPerAllowed) * limits_.entriesPerWindow) {
    ++leftOut_;
    return out;
  }
  ++written_;
  held_.insert(message, Held{nowMs, 0});
  out << message;
  return out;
}

QStringList LogThrottle::TakeAll() {
  QStringList out;
  for (auto it = held_.cbegin(); it != held_.cend(); ++it)
    if (it->more > 0) out << RepeatLine(it.key(), it->more);
  if (leftOut_ > 0) out << LeftOutLine(leftOut_);
  held_.clear();
  windowOpen_ = false;
  written_ = 0;
  leftOut_ = 0;
  return out;
}

bool LogThrottle::Holding() const {
  if (leftOut_ > 0) return true;
  return std::any_of(held_.cbegin(), held_.cend(), [](const Held& h) { return h.more > 0; });
}

qint64 LogThrottle::NextDueMs() const {
  qint64 due = std::numeric_limits<qint64>::max();
  // Entries without repeats are passed over, as their end writes nothing; with no count waiting
  // the result stays the largest qint64.
  for (const Held& h : held_)
    if (h.more > 0) due = std::min(due, h.since + limits_.windowMs);
  if (leftOut_ > 0) due = std::min(due, windowSince_ + limits_.windowMs);
  return due;
}

}  // namespace velm
