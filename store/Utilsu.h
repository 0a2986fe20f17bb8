#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

// Small services of the program: single registry values under the program's
// key of the current user, the start flag with the offer to run the checker,
// and the registered domain of a URL.

// Writes a text value under RegistryPath + section (HKEY_CURRENT_USER),
// creating the key. While a settings profile is active a write to the section
// exactly "\Settings" goes to "\Settings\Profiles\<profile>". Failures of the
// write reach the caller (ERegistryException).
void RegWriteString(const QString& section, const QString& name, const QString& value);
// Reads a text value under RegistryPath + section (never redirected); empty
// when missing. A value of another type throws ERegistryException.
QString RegReadString(const QString& section, const QString& name);
void RegWriteBool(const QString& section, const QString& name, bool value);  // "1" / "0"
bool RegReadBool(const QString& section, const QString& name);              // true for "1"
// Deletes a key below HKEY_CURRENT_USER (full path) with all its values and sub-keys.
void RegDeleteKeyTree(const QString& key);

void MarkStarting();  // start flag "starting" := "1"
void MarkStarted();   // start flag "starting" := "0"
// True when the last start did not complete. Then asks whether to run the
// checker and, on Yes, runs it with "-auto", waits for it and says so when it
// did not finish.
bool CheckLastStart();
void FreeMessageHandler();

// Host of a URL from its second dot from the end: "a.b.c.com/x" -> "c.com".
QString RegisteredDomain(const QString& url);

namespace velm {

inline constexpr const char* kLastStartQuestion =
    "It looks like Velmorant's last start was not successfull. Do you want to run the diagnostic tool?";
inline constexpr const char* kCantLaunch = "Can't launch application. ";

// The questions and messages of the start check (tests answer them).
class StartCheckPrompter {
 public:
  virtual ~StartCheckPrompter() = default;
  virtual bool AskYesNo(const QString& text) = 0;
  virtual void ShowMessage(const QString& text) = 0;
};

// How a program started by a ProcessRunner ended.
struct ProcessEnd {
  int startError = 0;  // the system's error number when it could not be started
  int exitCode = -1;   // its exit code when it ended by itself
  int signal = 0;      // the signal that ended it
};

// Starts a program and waits for its end without a time limit.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  virtual ProcessEnd RunAndWait(const QString& program, const QStringList& arguments) = 0;
};

// What the checker's end means: its exit codes are those its usage lists.
enum class CheckerOutcome { Finished, Failed, Stopped, NotStarted };
CheckerOutcome OutcomeOf(const ProcessEnd& end);
// What Velmorant says of a checker run that did not finish its repair
// (empty for one that did): it could not start, failed, or was ended early.
QString CheckerOutcomeText(const ProcessEnd& end);

// Message boxes and a spawned process: what the program uses.
StartCheckPrompter& DefaultStartCheckPrompter();
ProcessRunner& DefaultProcessRunner();
ProcessRunner& CurrentProcessRunner();  // the one set, or the default
// Replaces them (null restores the default).
void SetStartCheckPrompter(StartCheckPrompter* prompter);
void SetProcessRunner(ProcessRunner* runner);

// The hidden message form of the browser shell is created by CheckLastStart
// and freed by FreeMessageHandler through these hooks; the shell installs them.
// Until it does, neither call has a form to create or free.
void SetMessageHandlerHooks(void (*create)(), void (*free)());

// The checker beside the running executable.
QString CheckerProgramPath();

// The class library's date and time text: the system's short date format, a
// blank and the long time format.
QString DateTimeToStr(const QDateTime& when);

// Writes text as lines ending in CR LF (a line per CR, LF or CR LF of the text).
bool WriteTextLines(const QString& path, const QString& text);

}  // namespace velm
