#include "store/Kestdm.h"

#include "platform/core/ProgramFolder.h"
#include "store/LogThrottle.h"
#include "store/Utilsu.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include <cerrno>
#include <cxxabi.h>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

TdmKestrova* dmKestrova = nullptr;

namespace {

// No code address of a raised exception is available here: eight zeros.
constexpr const char* kNoAddress = "00000000";

// The log's writer for this process: one lock for every writer (an entry is
// one write() on a file opened with O_APPEND, so entries of other processes
// do not interleave either), the throttle of floods and the log's size.
struct LogWriter {
  std::mutex lock;
  velm::ProgramLogLimits limits;
  velm::LogThrottle throttle{limits.throttle};
  QString throttledPath;  // the log the held counts belong to
  QString versionText;    // of the last entry, for the counts written later
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
  bool flushQueued = false;
  bool exitFlushRegistered = false;
};

LogWriter& Writer() {
  static LogWriter* writer = new LogWriter;  // outlives every static that may log at exit
  return *writer;
}

// A new log: 0640 (the program's group reads it, as it shares the tables),
// or 0600 when its folder is closed to its group.
mode_t NewLogFileMode(const QString& folder) {
  struct stat st {};
  if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return 0600;
  return (st.st_mode & 0070) ? 0640 : 0600;
}

int OpenLog(const QByteArray& path, mode_t mode) {
  return ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
}

// Appends under the writer's lock. A log that would pass its size moves to
// "<log>.1" (replacing the one before) and a new log begins.
bool AppendLocked(const QString& logPath, const QByteArray& entry, qint64 maxBytes) {
  const QByteArray path = QFile::encodeName(logPath);
  // The log names the sites visited: nobody outside the program's group reads it.
  const mode_t mode = NewLogFileMode(QFileInfo(logPath).absolutePath());
  int fd = OpenLog(path, mode);
  if (fd < 0) return false;
  struct stat opened {};
  if (maxBytes > 0 && ::fstat(fd, &opened) == 0 && opened.st_size > 0 && opened.st_size + entry.size() > maxBytes) {
    // Another process of the program may have moved it just now.
    struct stat named {};
    if (::stat(path.constData(), &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev)
      ::rename(path.constData(), (path + ".1").constData());
    ::close(fd);
    fd = OpenLog(path, mode);
    if (fd < 0) return false;
  }
  const char* p = entry.constData();
  qsizetype left = entry.size();
  bool ok = true;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= n;
  }
  ::close(fd);
  return ok;
}

void WriteLinesLocked(LogWriter& w, const QString& path, const QDateTime& when, const QStringList& lines) {
  for (const QString& line : lines) AppendLocked(path, velm::FormatLogEntry(w.versionText, when, line), w.limits.maxBytes);
}

// Every end of the process that runs its exit handlers (main returns, exit(),
// and the signals the program turns into an ordinary end) writes the counts
// still held, whatever module went before. A writer that holds the lock at
// that moment (a thread the end cut short) is not waited for long.
void FlushAtExit() {
  LogWriter& w = Writer();
  for (int tries = 0; !w.lock.try_lock(); ++tries) {
    if (tries >= 100) return;
    ::usleep(2000);
  }
  std::lock_guard<std::mutex> held(w.lock, std::adopt_lock);
  if (!w.throttledPath.isEmpty())
    WriteLinesLocked(w, w.throttledPath, QDateTime::currentDateTime(), w.throttle.TakeAll());
}

// Registered once an entry was written, so the statics its formatting uses
// (made by then) are still there when the handler runs.
void FlushAtExitOnceLocked(LogWriter& w) {
  if (w.exitFlushRegistered) return;
  w.exitFlushRegistered = std::atexit(&FlushAtExit) == 0;
}

// Counts held by the throttle are written when their window ends, also when
// nothing else is logged by then: a timer of the application's thread.
void QueueFlushLocked(LogWriter& w) {
  if (w.flushQueued || !w.throttle.Holding()) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // the next entry or the end of the run writes them
  w.flushQueued = true;
  const qint64 now = w.clock().toMSecsSinceEpoch();
  const qint64 wait = std::clamp<qint64>(w.throttle.NextDueMs() - now, 200, w.limits.throttle.windowMs);
  QMetaObject::invokeMethod(
      app, [wait] { QTimer::singleShot(std::chrono::milliseconds(wait), [] { velm::FlushProgramLog(false); }); },
      Qt::QueuedConnection);
}

}  // namespace

void TdmKestrova::WriteLog(const QString& message) const {
  try {
    velm::WriteProgramLog(VersionText, Now ? Now() : QDateTime::currentDateTime(), message);
  } catch (...) {
    // The log never stops the program.
  }
}

namespace velm {

QString EscapeLogText(const QString& text) {
  // The program's own exception entries keep the break after their heading
  // ("<line>: <unit>:: Exception:" or "<Class>::<Method> Exception:"); what
  // follows it (the exception's text, often a page's) is escaped like the rest.
  static const QRegularExpression kOwnHeading(QStringLiteral(R"(^(?:\d+: \w+::|[A-Za-z_]\w*(?:::\w+)*) Exception:\n)"));
  const QRegularExpressionMatch heading = kOwnHeading.match(text);
  const qsizetype from = heading.hasMatch() ? heading.capturedEnd() : 0;
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
    if (!control || i < from) {
      if (!out.isNull()) out += QChar(c);
      continue;
    }
    if (out.isNull()) out = text.left(i);
    switch (c) {
      case u'\n': out += QStringLiteral("\\n"); break;
      case u'\r': out += QStringLiteral("\\r"); break;
      case u'\t': out += QStringLiteral("\\t"); break;
      default:
        out += c > 0xff ? QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'))
                        : QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
    }
  }
  return out.isNull() ? text : out;
}

QByteArray FormatLogEntry(const QString& versionText, const QDateTime& when, const QString& message) {
  QByteArray entry;
  const QByteArray text = EscapeLogText(message).toUtf8();
  entry.reserve(text.size() + 64);
  entry += "v ";
  entry += (versionText.isEmpty() ? ProgramVersionText() : versionText).toUtf8();
  entry += " - ";
  entry += DateTimeToStr(when).toUtf8();
  entry += ": addr=";
  entry += kNoAddress;
  entry += ", ";
  entry += text;
  entry += '\n';
  return entry;
}

QByteArray FormatLastResortLogEntry(const QDateTime& when, const std::exception& e) {
  return (DateTimeToStr(when) + QStringLiteral(": JU Exception:\n") +
          EscapeLogText(ExceptionClassName(e) + QStringLiteral(": ") + QString::fromUtf8(e.what())) + QLatin1Char('\n'))
      .toUtf8();
}

bool TightenProgramLog() {
  const QString logPath = LogFilePath();
  const QByteArray path = QFile::encodeName(logPath);
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return true;  // none yet: made closed
  const mode_t allowed = NewLogFileMode(QFileInfo(logPath).absolutePath());
  const mode_t mode = st.st_mode & 07777;
  if ((mode & ~allowed) == 0) return true;
  return ::chmod(path.constData(), mode & allowed) == 0;
}

bool AppendToProgramLog(const QByteArray& entry) {
  LogWriter& w = Writer();
  std::lock_guard<std::mutex> lock(w.lock);
  return AppendLocked(LogFilePath(), entry, w.limits.maxBytes);
}

void WriteProgramLog(const QString& versionText, const QDateTime& when, const QString& message) {
  LogWriter& w = Writer();
  std::lock_guard<std::mutex> lock(w.lock);
  const QString path = LogFilePath();
  if (path != w.throttledPath) {
    // Another program folder (tests): the counts go to the log they belong to.
    if (!w.throttledPath.isEmpty()) WriteLinesLocked(w, w.throttledPath, when, w.throttle.TakeAll());
    w.throttle = LogThrottle(w.limits.throttle);
    w.throttledPath = path;
  }
  w.versionText = versionText;
  WriteLinesLocked(w, path, when, w.throttle.Admit(message, when.toMSecsSinceEpoch()));
  FlushAtExitOnceLocked(w);
  QueueFlushLocked(w);
}

void FlushProgramLog(bool all) {
  LogWriter& w = Writer();
  std::lock_guard<std::mutex> lock(w.lock);
  w.flushQueued = false;
  if (w.throttledPath.isEmpty()) return;
  const QDateTime now = w.clock();
  WriteLinesLocked(w, w.throttledPath, now, all ? w.throttle.TakeAll() : w.throttle.Due(now.toMSecsSinceEpoch()));
  QueueFlushLocked(w);
}

ProgramLogLimits SetProgramLogLimits(const ProgramLogLimits& limits) {
  LogWriter& w = Writer();
  std::lock_guard<std::mutex> lock(w.lock);
  const ProgramLogLimits before = w.limits;
  w.limits = limits;
  w.throttle = LogThrottle(limits.throttle);
  w.throttledPath.clear();
  w.flushQueued = false;  // a timer still queued only finds nothing due
  return before;
}

void SetProgramLogClock(std::function<QDateTime()> clock) {
  LogWriter& w = Writer();
  std::lock_guard<std::mutex> lock(w.lock);
  w.clock = clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); };
}

static QString ClassAndMessage(const std::exception& e) {
  return ExceptionClassName(e) + QStringLiteral(": ") + QString::fromUtf8(e.what());
}

QString HandlerLogMessage(int line, const char* tag, const std::exception& e) {
  return QString::number(line) + QString::fromUtf8(tag) + ClassAndMessage(e);
}

QString MethodLogMessage(const char* literal, const std::exception& e) {
  return QString::fromUtf8(literal) + ClassAndMessage(e);
}

}  // namespace velm
