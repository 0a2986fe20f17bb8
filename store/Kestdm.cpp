#include "store/Kestdm.h"

#include "platform/core/ProgramFolder.h"
#include "store/Utilsu.h"

#include <QFile>
#include <QFileInfo>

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

// One lock for every writer of the log in this process: an entry is one
// write() on a file opened with O_APPEND, so entries of other processes do
// not interleave either.
std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}

// A new log: 0640 (the program's group reads it, as it shares the tables),
// or 0600 when its folder is closed to its group.
mode_t NewLogFileMode(const QString& folder) {
  struct stat st {};
  if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return 0600;
  return (st.st_mode & 0070) ? 0640 : 0600;
}

// No code address of a raised exception is available here: eight zeros.
constexpr const char* kNoAddress = "00000000";

}  // namespace

void TdmKestrova::WriteLog(const QString& message) const {
  try {
    velm::AppendToProgramLog(velm::FormatLogEntry(VersionText, Now ? Now() : QDateTime::currentDateTime(), message));
  } catch (...) {
    // The log never stops the program.
  }
}

namespace velm {

QByteArray FormatLogEntry(const QString& versionText, const QDateTime& when, const QString& message) {
  QByteArray entry;
  const QByteArray text = message.toUtf8();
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
  return (DateTimeToStr(when) + QStringLiteral(": JU Exception:\n") + ExceptionClassName(e) +
          QStringLiteral(": ") + QString::fromUtf8(e.what()) + QLatin1Char('\n'))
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
  const QString logPath = LogFilePath();
  const QByteArray path = QFile::encodeName(logPath);
  std::lock_guard<std::mutex> lock(LogMutex());
  // The log names the sites visited: nobody outside the program's group reads it.
  const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                        NewLogFileMode(QFileInfo(logPath).absolutePath()));
  if (fd < 0) return false;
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
