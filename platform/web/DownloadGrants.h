#pragma once
// Whose download it is, decided in one place: a download is the user's own
// only when his own action started its request — the engine's trusted,
// user-initiated navigation of the link, button or form he clicked or
// pressed Enter on (reported by the layer's own world before the navigation
// leaves), or a download command of the program's own menu. Whatever a
// page's script starts, also right after his click or key, is the page's.
//
// Each such start is a grant for one download of its address, for a limited
// time: the first download of that address takes it. A redirect of the
// top frame's navigation carries its grant to the new address (the engine
// names a download by its last address); a navigation that became a document
// instead gives its grant back. Grants are bounded: past kMax, the oldest goes.
//
// Times are milliseconds of one steady clock, given by the caller.
#include <QList>
#include <QUrl>

namespace velm::web {

class DownloadGrants {
 public:
  static constexpr qsizetype kMax = 32;

  struct Grant {
    quint64 id = 0;
    QUrl url;
    qint64 at = 0;
  };

  // The user's own action started a navigation to `url` at `now`: its id.
  quint64 add(const QUrl& url, qint64 now);
  // A download of `url` came at `now`: the grant it takes (id 0: none, the
  // download is the page's). Grants older than `lifeMs` count no more.
  Grant take(const QUrl& url, qint64 now, qint64 lifeMs);
  // The top frame starts a navigation to `url` (not a redirect): a redirect
  // of it carries the grant this one has, if any; another start ends that.
  void topStarted(const QUrl& url);
  // The top frame's navigation was redirected to `to`.
  void topRedirected(const QUrl& to);
  // The top frame now shows a document at `url`: a grant for it was not a
  // download's. Returns the grants given back.
  QList<Grant> committed(const QUrl& url);
  // Grants older than `lifeMs` at `now` go; returns them.
  QList<Grant> expire(qint64 now, qint64 lifeMs);
  qsizetype size() const { return grants_.size(); }
  // The grant add() lets go next when full (id 0 while there is room).
  Grant evicted() const { return grants_.size() >= kMax ? grants_.first() : Grant{}; }

  // Grants match by address without its fragment (a fragment is never sent).
  static QUrl Key(const QUrl& url);

 private:
  QList<Grant> grants_;  // oldest first
  quint64 lastId_ = 0;
  quint64 topGrant_ = 0;  // the grant of the top frame's navigation under way
};

}  // namespace velm::web
