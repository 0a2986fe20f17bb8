#pragma once
// The entry of Velmorant: one instance per user, the hand-over of a second
// start's command line, every feature created and connected, the modules
// created in order behind the splash, and the crash record of an exception
// that reaches the entry.
#include <QString>
#include <QStringList>

#include "platform/ipc/SingleInstance.h"
#include "store/Kestdm.h"

#include <functional>
#include <exception>

class QApplication;
namespace velm::shell {
class TfrmMain;
}
using velm::shell::TfrmMain;

class TdmKestrova;

namespace velm {

inline constexpr const char* kInstanceName = "_qen_vq_udfgef234_";
// A module that must stop the start sets the application title to
// kTerminateTitle (ApplicationTitle/SetApplicationTitle of the data module).

// One module of the start, created in order; a null `create` is a module
// whose subsystem is not built yet (skipped, but the title checks around it run).
struct StartModule {
  QString name;
  std::function<void()> create;
};

// The title check, then each module followed by the title check. False when
// the title said "terminate" or an end was asked for (the start stops before
// the next module).
bool CreateModules(const QList<StartModule>& modules);

// Appends the crash record "<date time>: JU Exception:\n<class>: <message>\n"
// to Velmorant.log in the program's folder; false when it cannot be written.
bool WriteCrashRecord(const std::exception& e);

// Hands this start's command line to a running instance; NoInstance when
// none runs (this process then starts as the first).
ipc::SingleInstanceClient::Result HandOverToRunningInstance(const QString& commandLine);
// The exit code of a start that handed its command line over: 0 when the
// running instance took it; otherwise kHandOverFailedExitCode after a
// message saying why (on the error output, and in a box on a screen).
inline constexpr int kHandOverFailedExitCode = 3;
int EndHandOver(ipc::SingleInstanceClient::Result result, int argc, char** argv);

// From the start-up globals to the end of the message loop: the start check,
// the start flag, the splash, the modules with their title checks, and then
// `run` (the first idle and the message loop). Ends with 0; a start that a
// module stopped, or an exception (written as the crash record), ends early
// and leaves the start flag "1". An end asked for during the start ends it
// there: in the question about the last start, with the flag as it was;
// later, with what was made closed by `run` as at a normal end. A failed
// start (recorded by its module, or an exception) ends with
// kStartFailedExitCode and its message. `beforeSplash` runs once the start
// flag is set, ahead of the splash: work that holds the main thread while
// other processes and threads start what the modules need (the web engine).
int RunStartSequence(const QList<StartModule>& modules, const std::function<void()>& run,
                     const std::function<void()>& beforeSplash = {});

// Logs the recorded start failure, writes it to the error output, shows it
// (unless its module did, or there is no screen) and returns the exit code.
int EndFailedStart();
// Whether message boxes can reach a user (an application on a real screen).
bool CanShowMessages();
// Logs and shows, once, each damaged settings file moved aside in this run.
void TellMovedAsideSettings();

// The first module of the start: creates dmKestrova and runs its start (the
// ports it calls are installed before, by InstallFeatures).
void CreateDataModule(QObject* owner);

// Hands the data module's window limit to the web layer and counts the
// windows it refuses as blocked pop-ups.
void InstallWindowLimit();

// The modules of the start in their order: the data module (owned by
// `owner`) first, the main window (kept in *window) later. Only what exists
// is created; the others stay visibly absent until their subsystems are built.
QList<StartModule> StartModules(QObject* owner, TfrmMain** window);
// What the program runs ahead of the splash (RunStartSequence's
// `beforeSplash`): the start's table files opened on a thread of their own
// while the web engine starts, its helper processes keeping the main thread
// waiting. With a page to open first (a command line), its browser is
// readied too: its renderer starts while the window is built.
void StartEngineAndTables(bool firstPage = false);

// The whole start of the browser; returns the process's exit code.
int WinMain(int argc, char** argv);

}  // namespace velm
