#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>

namespace velm::web {

struct HttpGetOptions {
  int timeoutMs = 30000;                 // whole request, redirects included
  qint64 maxBytes = 8 * 1024 * 1024;     // a longer body is an error
  int maxRedirects = 10;
  QList<QPair<QByteArray, QByteArray>> headers;
  // Called as bytes arrive (received, total or -1); return false to abort.
  std::function<bool(qint64, qint64)> progress;
  // Polled while waiting: once it is set the request is aborted (a worker
  // being stopped while a server stalls).
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpGetResult {
  bool ok = false;      // a 2xx answer read completely
  int status = 0;       // HTTP status, 0 when none arrived
  QByteArray body;      // what arrived (also for an error status)
  QString error;        // why it failed, empty when ok
  QUrl finalUrl;        // after redirects
};

// A blocking GET for worker threads (it runs a local event loop in the
// calling thread). Only http and https, also for redirects; never blocks
// longer than the time-out; never holds more than maxBytes.
HttpGetResult HttpGetBlocking(const QString& url, const HttpGetOptions& options = {});

}  // namespace velm::web
