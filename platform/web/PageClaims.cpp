/*
 * Matches the addresses documents claim with the engine's reports of them, in whichever order the
 * two arrive. A claim first serves a waiting report, is otherwise used up on one that went
 * unnamed, and failing both is queued for a later report. take and wait search that queue alike
 * and differ on a miss: take spends the report, while wait keeps it with its callback.
 */
#include "platform/web/PageClaims.h"

#include <algorithm>
#include <utility>

namespace velm::web {

QString PageClaims::Key(const QUrl& url) {
  return url.toString(QUrl::FullyEncoded);
}

void PageClaims::forgetBefore(qint64 now) {
  // A claim exactly 30000 ms old still counts; at 30001 it goes.
  const auto old = [now](qint64 at) { return now - at > kLifeMs; };
  while (!claims_.empty() && old(claims_.front().leftAt)) claims_.pop_front();
  while (!spent_.empty() && old(spent_.front().at)) spent_.pop_front();
}

void PageClaims::spend(Report report) {
  report.id = 0;
  report.answer = nullptr;
  if (spent_.size() >= size_t(kMaxEntries)) spent_.pop_front();
  spent_.push_back(std::move(report));
}

void PageClaims::claim(const QUrl& url, Frame frame, const QString& site, qint64 leftAt, qint64 now) {
  forgetBefore(now);
  leftAt = std::min(leftAt, now);  // no navigation left after its claim came
  if (now - leftAt > kLifeMs || frame == Frame::Any) return;
  const QString key = Key(url);
  // Its report came after the navigation left: the claim answers it if it
  // waits, and is spent on it if it went unnamed.
  const auto itsReport = [&](const Report& r) {
    // With leftAt 1000, a report at 980 still fits and one at 979 does not.
    return r.key == key && Fits(r.frame, frame) && r.at >= leftAt - kClockSlackMs;
  };
  const auto waiting = std::find_if(waiting_.begin(), waiting_.end(), itsReport);
  if (waiting != waiting_.end()) {
    // Moved out and erased before the call, as the answer may call back into this object and
    // change waiting_.
    const auto answer = std::move(waiting->answer);
    waiting_.erase(waiting);
    answer(site);
    return;
  }
  const auto spent = std::find_if(spent_.begin(), spent_.end(), itsReport);
  if (spent != spent_.end()) {
    spent_.erase(spent);
    return;
  }
  if (claims_.size() >= size_t(kMaxEntries)) claims_.pop_front();
  claims_.push_back({key, frame, site, leftAt});
}

QString PageClaims::take(const QUrl& url, Frame frame, qint64 at) {
  forgetBefore(at);
  const QString key = Key(url);
  // The oldest claim whose navigation left before this report came.
  const auto it = std::find_if(claims_.begin(), claims_.end(), [&](const Claim& c) {
    return c.key == key && Fits(frame, c.frame) && c.leftAt <= at + kClockSlackMs;
  });
  if (it == claims_.end()) {
    spend({key, frame, at, 0, nullptr});
    return {};
  }
  const QString site = it->site;
  claims_.erase(it);
  return site;
}

quint64 PageClaims::wait(const QUrl& url, Frame frame, qint64 at, std::function<void(const QString&)> answer) {
  forgetBefore(at);
  const QString key = Key(url);
  const auto it = std::find_if(claims_.begin(), claims_.end(), [&](const Claim& c) {
    return c.key == key && Fits(frame, c.frame) && c.leftAt <= at + kClockSlackMs;
  });
  if (it != claims_.end()) {
    const QString site = it->site;
    claims_.erase(it);
    answer(site);
    return 0;
  }
  // With 64 waiting, the oldest gets its empty answer before the new one is queued.
  if (waiting_.size() >= size_t(kMaxEntries)) giveUp(waiting_.front().id);
  waiting_.push_back({key, frame, at, ++lastId_, std::move(answer)});
  return lastId_;
}

void PageClaims::giveUp(quint64 id) {
  const auto it = std::find_if(waiting_.begin(), waiting_.end(), [id](const Report& r) { return r.id == id; });
  if (it == waiting_.end()) return;
  Report report = std::move(*it);
  waiting_.erase(it);
  // Taken before spend, which clears the callback. The call comes last, when the report is already
  // among the spent ones for a late claim to find.
  const auto answer = std::move(report.answer);
  spend(std::move(report));
  answer({});
}

}  // namespace velm::web
