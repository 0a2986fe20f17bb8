#pragma once
// The engine tries a download again by itself (a server broke off: it asks
// again, resuming or starting over): it then hands the same download over
// once more, as a new request object with the id of the first, and reports
// from then on to the new object alone; the earlier one is never told of its
// end. The new one is the same download: it takes over everything the
// program noted on the earlier one (where it goes, whose it is, the answers
// so far) and the file it is written to, and the earlier one is let go.
#include <QList>
#include <QPointer>

class QWebEngineDownloadRequest;

namespace velm::web {

// The earlier request of the download `d` is a retry of, among `known`
// (which may hold requests gone or ended); null when `d` is a download of
// its own.
QWebEngineDownloadRequest* EarlierRequestOf(const QList<QPointer<QWebEngineDownloadRequest>>& known,
                                            const QWebEngineDownloadRequest* d);

// `retry` takes over from `earlier`: the properties the program set on it
// and the file it is written to, before `retry` is accepted. What was
// connected to `earlier` for itself is disconnected, so that nothing is done
// twice should the engine ever report to it again.
void TakeOver(QWebEngineDownloadRequest* earlier, QWebEngineDownloadRequest* retry);

// The request that stands for `d` now: the last that took over from it
// among `known`, else `d` itself.
QWebEngineDownloadRequest* CurrentRequestOf(const QList<QPointer<QWebEngineDownloadRequest>>& known,
                                            QWebEngineDownloadRequest* d);

}  // namespace velm::web
