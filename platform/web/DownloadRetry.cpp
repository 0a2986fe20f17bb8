#include "platform/web/DownloadRetry.h"

#include <QVariant>
#include <QWebEngineDownloadRequest>

namespace velm::web {

QWebEngineDownloadRequest* EarlierRequestOf(const QList<QPointer<QWebEngineDownloadRequest>>& known,
                                            const QWebEngineDownloadRequest* d) {
  // The latest of that id: a download tried again twice came as three.
  for (auto it = known.crbegin(); it != known.crend(); ++it)
    if (*it && *it != d && (*it)->id() == d->id()) return *it;
  return nullptr;
}

void TakeOver(QWebEngineDownloadRequest* earlier, QWebEngineDownloadRequest* retry) {
  for (const QByteArray& name : earlier->dynamicPropertyNames()) retry->setProperty(name.constData(), earlier->property(name.constData()));
  // The engine goes on with the same file, which a resume continues.
  retry->setDownloadDirectory(earlier->downloadDirectory());
  retry->setDownloadFileName(earlier->downloadFileName());
  QObject::disconnect(earlier, nullptr, earlier, nullptr);
}

QWebEngineDownloadRequest* CurrentRequestOf(const QList<QPointer<QWebEngineDownloadRequest>>& known,
                                            QWebEngineDownloadRequest* d) {
  if (!d) return d;
  for (auto it = known.crbegin(); it != known.crend(); ++it)
    if (*it && (*it)->id() == d->id()) return *it;
  return d;
}

}  // namespace velm::web
