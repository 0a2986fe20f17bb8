/*
 * Keeps grants in a list ordered by age: new ones go to the back, while eviction and expiry work
 * from the front. The top frame's grant is remembered by id, not position, so removing others
 * cannot make it mean another grant. A redirect rewrites that grant's address in place, keeping
 * its age.
 */
#include "platform/web/DownloadGrants.h"

namespace velm::web {

QUrl DownloadGrants::Key(const QUrl& url) { return url.adjusted(QUrl::RemoveFragment); }

quint64 DownloadGrants::add(const QUrl& url, qint64 now) {
  if (grants_.size() >= kMax) grants_.removeFirst();
  grants_.append({++lastId_, Key(url), now});
  return lastId_;
}

DownloadGrants::Grant DownloadGrants::take(const QUrl& url, qint64 now, qint64 lifeMs) {
  expire(now, lifeMs);
  const QUrl key = Key(url);
  for (qsizetype at = 0; at < grants_.size(); ++at)
    if (grants_[at].url == key) {
      if (grants_[at].id == topGrant_) topGrant_ = 0;
      return grants_.takeAt(at);
    }
  return {};
}

void DownloadGrants::topStarted(const QUrl& url) {
  const QUrl key = Key(url);
  topGrant_ = 0;
  // The newest grant for the address: the click that started this navigation.
  for (qsizetype at = grants_.size() - 1; at >= 0; --at)
    if (grants_[at].url == key) {
      topGrant_ = grants_[at].id;
      return;
    }
}

void DownloadGrants::topRedirected(const QUrl& to) {
  if (!topGrant_) return;
  for (Grant& grant : grants_)
    if (grant.id == topGrant_) {
      grant.url = Key(to);
      return;
    }
  topGrant_ = 0;  // taken or gone meanwhile
}

QList<DownloadGrants::Grant> DownloadGrants::committed(const QUrl& url) {
  const QUrl key = Key(url);
  QList<Grant> gone;
  // Backwards, so takeAt shifts no index still to be visited; prepend restores oldest-first order.
  for (qsizetype at = grants_.size() - 1; at >= 0; --at)
    if (grants_[at].url == key) gone.prepend(grants_.takeAt(at));
  for (const Grant& grant : gone)
    if (grant.id == topGrant_) topGrant_ = 0;
  return gone;
}

// Stops at the first grant young enough, so times must not decrease along the list. With lifeMs
// 3000, a grant from 2000 stays at 5000 and goes at 5001.
QList<DownloadGrants::Grant> DownloadGrants::expire(qint64 now, qint64 lifeMs) {
  QList<Grant> gone;
  while (!grants_.isEmpty() && now - grants_.first().at > lifeMs) gone.append(grants_.takeFirst());
  return gone;
}

}  // namespace velm::web
