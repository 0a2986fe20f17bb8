#pragma once
// The version check: once per run, a few seconds after the start, a worker
// asks the maker's server for the newest version number and hands it to the
// GUI thread (TdmKestrova::LatestVersionNumber); the data module's access
// timer shows the notice when it is newer than the running one.
#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace velm {

inline constexpr int kVersionCheckDelayMs = 5000;
inline constexpr int kVersionCheckTimeoutMs = 30000;
inline constexpr qint64 kVersionAnswerMaxBytes = 65536;

// server + "/apps.dll?a=v&v=<version>&r=<random>" (a trailing "/" of the
// server is dropped; a server given without scheme is asked over https).
QString VersionRequestUrl(const QString& server, int version, int random);
// The body as a version number: the trimmed text as a decimal integer, 0
// when it is not one.
int ParseVersionAnswer(const QByteArray& body);
// n / 100000 "." (n mod 100000) / 1000 "." n mod 1000.
QString VersionNumberText(int n);

}  // namespace velm

class TJUVersionThread : public QThread {
  Q_OBJECT
 public:
  // `store` runs on the thread of `context` with the number found; it is
  // dropped when the context is gone first.
  TJUVersionThread(int version, const QString& server, int delayMs, QObject* context,
                   std::function<void(int)> store);
  ~TJUVersionThread() override;

  // The running version when created, the answer's number after the request.
  int Version = 0;

  // Ends the wait or the request at once; the thread ends soon after.
  void Stop();

 protected:
  void run() override;  // Execute

 private:
  void Execute();
  QString server_;
  int delayMs_;
  QObject* context_;
  std::function<void(int)> store_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
};

namespace velm {

// The check of this run, started by the first idle: asks `version_server`
// of the settings (no request when it is empty) and stores the answer in
// the data module.
void StartVersionCheck(int delayMs = kVersionCheckDelayMs);
// Stops a check still waiting or asking and waits for its thread.
void StopVersionCheck();
// Whether a check thread of this run is still running.
bool VersionCheckRunning();

}  // namespace velm
