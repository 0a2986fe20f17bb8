/*
 * Fetches one web address and returns once the reply has finished or been aborted. The manager,
 * timers and event loop are locals of the call, and the loop turns their signals into a blocking
 * wait. Handlers that end the request early set a flag before aborting, and the code after the
 * loop turns flags, network error and status into one result.
 */
#include "platform/web/HttpGetBlocking.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace velm::web {
namespace {
bool IsWebScheme(const QUrl& url) { return url.scheme() == "http" || url.scheme() == "https"; }
}  // namespace

HttpGetResult HttpGetBlocking(const QString& address, const HttpGetOptions& options) {
  HttpGetResult result;
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || !IsWebScheme(url)) {
    result.error = "not an http or https address: " + address.left(200);
    return result;
  }
  QNetworkAccessManager manager;
  // Under this policy Qt follows a redirect only after redirectAllowed is emitted, so the handler
  // below sees each target's scheme first.
  manager.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
  QNetworkRequest request(url);
  request.setMaximumRedirectsAllowed(options.maxRedirects);
  request.setTransferTimeout(options.timeoutMs);
  for (const auto& [name, value] : options.headers) request.setRawHeader(name, value);

  QEventLoop loop;
  QNetworkReply* reply = manager.get(request);
  bool tooLarge = false, aborted = false, timedOut = false, badRedirect = false;
  QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& target) {
    if (IsWebScheme(target)) {
      emit reply->redirectAllowed();
    } else {
      badRedirect = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
    // An unknown length arrives as total -1, which never exceeds the cap, so received alone
    // decides then. A declared length over the cap aborts without waiting for the rest.
    if (received > options.maxBytes || total > options.maxBytes) {
      tooLarge = true;
      reply->abort();
      return;
    }
    if (options.progress && !options.progress(received, total)) {
      aborted = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, reply, [&] { timedOut = true; reply->abort(); });
  timer.start(options.timeoutMs);
  QTimer cancelPoll;
  if (options.cancel) {
    QObject::connect(&cancelPoll, &QTimer::timeout, reply, [&] {
      if (!options.cancel->load()) return;
      aborted = true;
      reply->abort();
    });
    cancelPoll.start(50);
  }
  // A finished signal emitted before exec() would find no running loop to quit, and the wait would
  // miss it.
  if (!reply->isFinished()) loop.exec();

  result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  result.finalUrl = reply->url();
  if (!tooLarge && !badRedirect && reply->isOpen()) result.body = reply->readAll();
  if (result.body.size() > options.maxBytes) tooLarge = true;
  // abort() also leaves an error on the reply, so the flags are tested before reply->error();
  // otherwise a time-out would read as a cancelled operation.
  if (tooLarge) {
    result.body.clear();
    result.error = QString("answer larger than %1 bytes").arg(options.maxBytes);
  } else if (badRedirect) {
    result.error = "redirect to a scheme other than http or https refused";
  } else if (timedOut) {
    result.error = QString("no complete answer within %1 ms").arg(options.timeoutMs);
  } else if (aborted) {
    result.error = "aborted by the caller";
  } else if (reply->error() != QNetworkReply::NoError) {
    result.error = reply->errorString();
  } else if (result.status < 200 || result.status >= 300) {
    result.error = QString("HTTP status %1").arg(result.status);
  } else {
    result.ok = true;
  }
  delete reply;
  return result;
}

}  // namespace velm::web
