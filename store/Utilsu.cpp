#include "store/Utilsu.h"

#include "platform/core/ProgramFolder.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace velm {
namespace {

class MessageBoxPrompter : public StartCheckPrompter {
 public:
  bool AskYesNo(const QString& text) override {
    return QMessageBox::question(nullptr, QApplication::applicationDisplayName(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  }
  void ShowMessage(const QString& text) override {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
    box.exec();
  }
};

// posix_spawn reports a failed start (missing file, no permission) as the
// system's error number, which is what the message shows.
class SpawnRunner : public ProcessRunner {
 public:
  int RunAndWait(const QString& program, const QStringList& arguments) override {
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> args;
    args.push_back(path);
    for (const QString& a : arguments) args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // inherit no handles
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return rc;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
  }
};

StartCheckPrompter* g_prompter = nullptr;
ProcessRunner* g_runner = nullptr;

}  // namespace

StartCheckPrompter& DefaultStartCheckPrompter() {
  static MessageBoxPrompter prompter;
  return prompter;
}

ProcessRunner& DefaultProcessRunner() {
  static SpawnRunner runner;
  return runner;
}

void SetStartCheckPrompter(StartCheckPrompter* prompter) { g_prompter = prompter; }
void SetProcessRunner(ProcessRunner* runner) { g_runner = runner; }

QString CheckerProgramPath() { return JoinPath(ExecutableFolder(), QStringLiteral("CheckVelm")); }

QString DateTimeToStr(const QDateTime& when) {
  const QLocale locale = QLocale::system();
  // Qt's long time format ends in the time zone, which the log never had.
  static const QRegularExpression kZone(QStringLiteral("\\s*\\bt+\\b"));
  QString timeFormat = locale.timeFormat(QLocale::LongFormat);
  timeFormat.remove(kZone);
  return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(when.time(), timeFormat.trimmed());
}

}  // namespace velm

QString RegisteredDomain(const QString& url) {
  const qsizetype scheme = url.indexOf(QLatin1String("://"));
  QString host = url.mid(scheme >= 0 ? scheme + 3 : 0, 100);
  const qsizetype slash = host.indexOf(QLatin1Char('/'));
  if (slash >= 0) host.truncate(slash);
  int dots = 0;
  for (qsizetype i = host.size() - 1; i >= 0; --i) {
    if (host[i] == QLatin1Char('.') && ++dots == 2) return host.mid(i + 1);
  }
  return host;
}
