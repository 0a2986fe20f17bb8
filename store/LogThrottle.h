#pragma once
// Keeps a flood from filling the program log. An entry is written once; the
// same entry again within the window is only counted, and the count is
// written when the window ends ("... (the same 1570 times more in the last
// minute)"). Besides, at most `entriesPerWindow` different entries are written
// in one window; the rest are counted and said in one line at its end. So a
// page that repeats a refused action as fast as it can adds a few lines a
// minute, however it varies them.
//
// Headless and not thread-safe: the log writer holds its lock around it. Times
// are milliseconds of the caller's clock (tests pass their own).
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace velm {

struct LogThrottleLimits {
  qint64 windowMs = 60000;
  int entriesPerWindow = 120;
};

class LogThrottle {
 public:
  explicit LogThrottle(LogThrottleLimits limits = {}) : limits_(limits) {}

  // The entries to write now for `message` at `nowMs`, in order: the counts
  // of windows that have ended, then the message itself unless it is counted.
  QStringList Admit(const QString& message, qint64 nowMs);
  // The counts of the windows that have ended by `nowMs`.
  QStringList Due(qint64 nowMs);
  // Every count still held, whether or not its window has ended (the run ends).
  QStringList TakeAll();
  // Whether a count waits to be written, and when the first one is due.
  bool Holding() const;
  qint64 NextDueMs() const;

  LogThrottleLimits Limits() const { return limits_; }

 private:
  struct Held {
    qint64 since = 0;  // start of the entry's window
    int more = 0;      // repeats counted in it
  };
  QString RepeatLine(const QString& message, int more) const;
  QString LeftOutLine(int count) const;
  QString WindowText() const;
  bool Ended(qint64 since, qint64 nowMs) const;

  LogThrottleLimits limits_;
  QHash<QString, Held> held_;
  qint64 windowSince_ = 0;  // the window that counts different entries
  bool windowOpen_ = false;
  int written_ = 0;
  int leftOut_ = 0;
};

}  // namespace velm
