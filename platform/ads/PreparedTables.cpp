#include "platform/ads/PreparedTables.h"

#include "platform/ads/AdsTableImpl.h"
#include "platform/ads/TableFile.h"
#include "platform/core/BackgroundWork.h"

#include <QtGlobal>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velm::ads {

namespace {

enum class State { Queued, Opening, Ready, Unusable, Taken };

struct Entry {
  QString tableName;
  QString path;   // resolved by the worker; empty when the file is not there
  State state = State::Queued;
  Database db;
  QByteArray key;
};

// Before each table the worker waits this long when the environment names a
// time: a stand-in for a machine too busy to keep up, for tests that end the
// program while the preparation runs. The wait ends as the preparation stops.
constexpr const char* kDelayVariable = "VELMORANT_TABLE_PREPARATION_DELAY_MS";

class Preparation {
 public:
  void Start(const QString& folder, const QStringList& tableNames,
             std::function<QString(const QString&)> passwordFor) {
    Drop();
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    entries_.reserve(size_t(tableNames.size()));
    for (const QString& name : tableNames) entries_.push_back(Entry{name, {}, State::Queued, {}, {}});
    resolved_ = false;
    stopping_ = false;
    active_ = true;
    use_ = {};
    bool set = false;
    const int delayMs = qEnvironmentVariableIntValue(kDelayVariable, &set);
    delay_ = std::chrono::milliseconds(set && delayMs > 0 ? delayMs : 0);
    worker_ = std::thread([this, folder, passwordFor = std::move(passwordFor)] { Run(folder, passwordFor); });
  }

  bool Take(const QString& path, Database* into, QByteArray* key) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!active_ || path.isEmpty()) return false;
    changed_.wait(lock, [this] { return resolved_; });
    for (Entry& e : entries_) {
      if (e.path != path || e.state == State::Taken) continue;
      changed_.wait(lock, [&e] { return e.state != State::Opening; });
      const bool ready = e.state == State::Ready;
      if (ready) {
        *into = std::move(e.db);
        *key = e.key;
        ++use_.taken;
      }
      e.state = State::Taken;
      return ready;
    }
    return false;
  }

  PreparedHandleCounts Use() {
    std::lock_guard<std::mutex> lock(mutex_);
    return use_;
  }

  int InProgress() {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const Entry& e : entries_) n += e.state == State::Queued || e.state == State::Opening;
    return n;
  }

  void Drop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();   // a worker waiting before its next table stops now
    if (worker_.joinable()) worker_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& e : entries_) use_.unused += e.state == State::Ready;
    entries_.clear();   // closes the handles nobody took
    active_ = false;
  }

 private:
  void Run(const QString& folder, const std::function<QString(const QString&)>& passwordFor) {
    pthread_setname_np(pthread_self(), "table-prepare");   // as a core dump or a test sees it
    {
      // Paths first: a take waits only for these, never for other files' opens.
      std::vector<QString> paths;
      for (const Entry& e : entries_) {
        try {
          paths.push_back(ResolveTableFile(folder, e.tableName));
        } catch (...) {
          paths.push_back(QString());
        }
      }
      std::lock_guard<std::mutex> lock(mutex_);
      for (size_t i = 0; i < entries_.size(); ++i) entries_[i].path = paths[i];
      resolved_ = true;
    }
    changed_.notify_all();
    for (Entry& e : entries_) {
      QString path;
      QString name;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (delay_.count() > 0) changed_.wait_for(lock, delay_, [this] { return stopping_; });
        if (stopping_) break;
        if (e.state != State::Queued) continue;
        e.state = State::Opening;
        path = e.path;
        name = e.tableName;
      }
      Database db;
      QByteArray key;
      const bool ready = Open(path, [&] { return passwordFor(name); }, &db, &key);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ready) {
          e.db = std::move(db);
          e.key = key;
        }
        e.state = ready ? State::Ready : State::Unusable;
      }
      changed_.notify_all();
    }
  }

  static bool Open(const QString& path, const std::function<QString()>& password, Database* db, QByteArray* key) {
    if (path.isEmpty() || IsEmptyFile(path)) return false;
    try {
      const QString context = QStringLiteral("Table ") + path;
      *key = KeyForPassword(password());
      db->Open(path, false, context);
      if (!db->KeyAndVerify(*key)) return false;
      SetConnectionPragmas(*db, context);
      return true;
    } catch (...) {
      return false;   // the table's own open meets it again and reports it
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
  std::thread worker_;
  bool resolved_ = false;
  bool stopping_ = false;
  bool active_ = false;
  std::chrono::milliseconds delay_{0};
  PreparedHandleCounts use_;
};

// Never destroyed: its worker is stopped and joined by the program's end of
// background work before main returns, never from an exit handler, where the
// libraries the worker uses may already be gone.
Preparation& ThePreparation() {
  static Preparation* const preparation = [] {
    OnBackgroundWorkEnd(&DropPreparedHandles);
    return new Preparation;
  }();
  return *preparation;
}

}  // namespace

void PrepareTableHandles(const QString& folder, const QStringList& tableNames,
                         std::function<QString(const QString&)> passwordFor) {
  ThePreparation().Start(folder, tableNames, std::move(passwordFor));
}

bool TakePreparedHandle(const QString& path, Database* into, QByteArray* key) {
  return ThePreparation().Take(path, into, key);
}

void DropPreparedHandles() { ThePreparation().Drop(); }

int PreparedHandlesInProgress() { return ThePreparation().InProgress(); }

PreparedHandleCounts PreparedHandlesUse() { return ThePreparation().Use(); }

}  // namespace velm::ads
