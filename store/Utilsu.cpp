/*
 * Gives access to single registry values, checks whether the last start was completed, and holds a
 * few text helpers. MarkStarting raises a flag in the registry and MarkStarted lowers it;
 * CheckLastStart has to run before MarkStarting, or it would meet the flag of the present start.
 * When the flag is still up, it asks through the prompter, starts the checker through the runner
 * and turns the way that run ended into a message. Prompter and runner sit in globals, where null
 * stands for the default.
 */
#include "store/Utilsu.h"
#include "platform/core/Guard.h"

#include "platform/core/ProgramFolder.h"
#include "platform/core/WaitIndication.h"
#include "platform/registry/Registry.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"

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
  ProcessEnd RunAndWait(const QString& program, const QStringList& arguments) override {
    const QByteArray path = QFile::encodeName(program);
    // args owns the bytes that argv points into, so it is filled completely first and kept until
    // posix_spawn returns. By convention the first argument is the program itself, and a null
    // pointer ends the list.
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
    // posix_spawn does not search PATH, so `program` has to be a path to the file. When the result
    // is not 0 there is no child to wait for.
    const int rc = posix_spawn(&pid, path.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ProcessEnd end;
    if (rc != 0) {
      end.startError = rc;
      return end;
    }
    int status = 0;
    // The windows behind (the splash) keep painting while the program runs.
    velm::RunShowingWait([&] {
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    });
    // One of the two is filled and the other keeps its default: an exit with 1 gives exitCode 1
    // and signal 0, an end by signal 9 gives exitCode -1 and signal 9.
    if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
  }
};

// Not owned: whoever sets a prompter or runner keeps the object alive until it is replaced.
StartCheckPrompter* g_prompter = nullptr;
ProcessRunner* g_runner = nullptr;
void (*g_createMessageHandler)() = nullptr;
void (*g_freeMessageHandler)() = nullptr;

StartCheckPrompter& Prompter() { return g_prompter ? *g_prompter : DefaultStartCheckPrompter(); }
ProcessRunner& Runner() { return g_runner ? *g_runner : DefaultProcessRunner(); }

// Writes to exactly "\Settings" go to the active settings profile.
QString WriteSection(const QString& section) {
  // With profile 0000000003 active, "\Settings" becomes "\Settings\Profiles\0000000003", while a
  // deeper section such as "\Settings\X" stays as it is.
  if (dmKestrova && !dmKestrova->SettingsProfile.isEmpty() && section == QLatin1String("\\Settings")) {
    return QStringLiteral("\\Settings\\Profiles\\") + dmKestrova->SettingsProfile;
  }
  return section;
}

}  // namespace

ProcessRunner& CurrentProcessRunner() { return Runner(); }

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

void SetMessageHandlerHooks(void (*create)(), void (*free)()) {
  g_createMessageHandler = create;
  g_freeMessageHandler = free;
}

QString CheckerProgramPath() { return JoinPath(ExecutableFolder(), QStringLiteral("CheckVelm")); }

// The start error is tested first, since such a result still holds exitCode -1 and would otherwise
// count as Failed. Exit code 2 is treated like a signal: both mean the run was cut short.
CheckerOutcome OutcomeOf(const ProcessEnd& end) {
  if (end.startError != 0) return CheckerOutcome::NotStarted;
  if (end.signal != 0 || end.exitCode == 2) return CheckerOutcome::Stopped;
  return end.exitCode == 0 ? CheckerOutcome::Finished : CheckerOutcome::Failed;
}

QString CheckerOutcomeText(const ProcessEnd& end) {
  switch (OutcomeOf(end)) {
    case CheckerOutcome::Finished:
      return QString();
    case CheckerOutcome::NotStarted:
      return QString::fromUtf8(kCantLaunch) + QString::number(end.startError);
    case CheckerOutcome::Stopped:
      return QStringLiteral("CheckVelm was ended before it finished") +
             (end.signal != 0 ? QStringLiteral(" (signal %1)").arg(end.signal) : QString()) +
             QStringLiteral(
                 ": the tables are not repaired yet. Run it again (answer Yes when Velmorant offers it, "
                 "or run CheckVelm -auto): it takes up a repair it did not finish.");
    case CheckerOutcome::Failed:
      if (end.exitCode == 1)
        return QStringLiteral(
            "CheckVelm finished with critical errors: a table it could not repair was left as it "
            "was (its window named it, and its error log lists it). Velmorant cannot use the data "
            "folder until that table is mended.");
      return QStringLiteral("CheckVelm ended with the code %1 before it checked the tables.").arg(end.exitCode);
  }
  return QString();
}

QString DateTimeToStr(const QDateTime& when) {
  const QLocale locale = QLocale::system();
  // Qt's long time format ends in the time zone, which the log never had.
  static const QRegularExpression kZone(QStringLiteral("\\s*\\bt+\\b"));
  // From a format such as "HH:mm:ss t" the pattern takes the zone with the blanks before it and
  // leaves "HH:mm:ss"; the trim below covers a zone at the front.
  QString timeFormat = locale.timeFormat(QLocale::LongFormat);
  timeFormat.remove(kZone);
  return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(when.time(), timeFormat.trimmed());
}

}  // namespace velm

void RegWriteString(const QString& section, const QString& name, const QString& value) {
  TRegistry reg;
  reg.RootKey = TRegRoot::HKEY_CURRENT_USER;
  if (reg.OpenKey(RegistryPath + velm::WriteSection(section), true)) reg.WriteString(name, value);
  reg.CloseKey();
}

// The key is opened with creation allowed, so reading from a section that does not exist yet makes
// an empty key and returns empty text.
QString RegReadString(const QString& section, const QString& name) {
  TRegistry reg;
  reg.RootKey = TRegRoot::HKEY_CURRENT_USER;
  QString value;
  if (reg.OpenKey(RegistryPath + section, true)) value = reg.ReadString(name);
  reg.CloseKey();
  return value;
}

void RegWriteBool(const QString& section, const QString& name, bool value) {
  RegWriteString(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool RegReadBool(const QString& section, const QString& name) {
  return RegReadString(section, name) == QLatin1String("1");
}

// A path made of backslashes and blanks alone is refused as well. A key that does not exist is
// passed over quietly, so a second delete does nothing.
void RegDeleteKeyTree(const QString& key) {
  // An empty path would name the whole of HKEY_CURRENT_USER: never delete that.
  if (QString(key).remove(QLatin1Char('\\')).trimmed().isEmpty()) return;
  TRegistry reg;
  reg.RootKey = TRegRoot::HKEY_CURRENT_USER;
  if (!reg.KeyExists(key)) return;
  reg.DeleteKey(key);  // values and sub-keys with it, in one transaction
}

// The empty section puts the flag directly under RegistryPath, where WriteSection leaves it alone,
// so the profiles share one flag.
void MarkStarting() { RegWriteBool(QString(), QStringLiteral("starting"), true); }

void MarkStarted() { RegWriteBool(QString(), QStringLiteral("starting"), false); }

bool CheckLastStart() {
  try {
    if (velm::g_createMessageHandler) velm::g_createMessageHandler();
  } catch (...) {
    velm::GuardCaught(__LINE__, ": Utilsu:: Exception:\n");
  }
  bool unfinished = false;
  try {
    unfinished = RegReadBool(QString(), QStringLiteral("starting"));
  } catch (const std::exception&) {
    // A flag of another type cannot say "1": the start goes on as after a clean one.
  }
  if (!unfinished) return false;
  // Declining still returns true: the result tells of the unfinished start, not of the checker.
  if (!velm::Prompter().AskYesNo(QString::fromUtf8(velm::kLastStartQuestion))) return true;
  const velm::ProcessEnd end = velm::Runner().RunAndWait(velm::CheckerProgramPath(), {QStringLiteral("-auto")});
  // A finished check lets the start go on; anything else is said first.
  const QString outcome = velm::CheckerOutcomeText(end);
  if (!outcome.isEmpty()) velm::Prompter().ShowMessage(outcome);
  return true;
}

void FreeMessageHandler() {
  try {
    if (velm::g_freeMessageHandler) velm::g_freeMessageHandler();
  } catch (...) {
    velm::GuardCaught(__LINE__, ": Utilsu:: Exception:\n");
  }
}

// Cuts off the scheme and the path, then walks back from the end: in "a.b.c.com" the second dot
// stands before "c", which gives "c.com". A host with fewer than two dots, such as "localhost",
// comes back whole. At most 100 characters after the scheme are looked at.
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

namespace velm {

bool WriteTextLines(const QString& path, const QString& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  if (text.isEmpty()) return true;
  // CR LF stands first so that the pair counts as one break; matched singly it would add an empty
  // line.
  static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
  QStringList lines = text.split(breaks);
  // "a\n" splits into "a" and an empty rest, which is dropped; an empty line in the middle is
  // kept.
  if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();  // a final break ends the last line
  QByteArray out;
  for (const QString& line : lines) out += line.toUtf8() + "\r\n";
  return file.write(out) == out.size();
}
}  // namespace velm
