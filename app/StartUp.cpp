#include "app/StartUp.h"

#include "shell/KestdmBrowser.h"

#include "platform/ads/AdsSettings.h"
#include "platform/core/ProgramFolder.h"
#include "platform/core/StartFailure.h"
#include "pagetools/Install.h"
#include "research/Install.h"
#include "research/KestdmExportGrid.h"

#include "platform/ipc/SingleInstance.h"
#include "platform/registry/Registry.h"
#include "platform/web/StartLoadOrder.h"
#include "platform/web/WebBrowser.h"
#include "platform/web/WebSetup.h"
#include "app/Composition.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/Guard.h"
#include "app/SessionEnd.h"
#include "app/StartWarmUp.h"
#include "platform/core/Port.h"
#include "shell/KestdmCommandLine.h"
#include "shell/Messagehandlerfrm.h"
#include "shell/Mainfrm.h"
#include "shell/Protocolu.h"
#include "shell/Protocolvqu.h"
#include "shell/Splashfrm.h"
#include "shell/Tabu.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"
#include "store/Utilsu.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <optional>

#include <stdexcept>

namespace velm {

// "Not connected" lines of the ports go to the program log.
static void LogToProgramLog(const QString& line) {
  if (dmKestrova)
    dmKestrova->WriteLog(line);
  else
    AppendToProgramLog(FormatLogEntry(QString(), QDateTime::currentDateTime(), line));
}

static bool TitleSaysTerminate() { return ApplicationTitle() == QLatin1String(kTerminateTitle); }

bool CreateModules(const QList<StartModule>& modules) {
  if (TitleSaysTerminate() || app::ProgramEnding()) return false;
  for (const StartModule& module : modules) {
    if (module.create) module.create();
    // An end asked for meanwhile (the desktop's SIGTERM) is not kept waiting
    // for the modules still to come.
    if (TitleSaysTerminate() || app::ProgramEnding()) return false;
  }
  return true;
}

bool WriteCrashRecord(const std::exception& e) {
  return AppendToProgramLog(FormatLastResortLogEntry(QDateTime::currentDateTime(), e));
}

ipc::SingleInstanceClient::Result HandOverToRunningInstance(const QString& commandLine) {
  ipc::SingleInstanceClient client;
  QByteArray data = commandLine.toUtf8();
  data.append('\0');  // the record carries its terminating zero
  return client.send(QString::fromLatin1(kInstanceName), ipc::CD_COMMANDLINE, data);
}

int EndHandOver(ipc::SingleInstanceClient::Result result, int argc, char** argv) {
  using Result = ipc::SingleInstanceClient::Result;
  QString text;
  switch (result) {
    case Result::Delivered:
    case Result::NoInstance:
      return 0;
    case Result::Stopped:
      text = QStringLiteral("Velmorant is running but does not answer: its process is stopped. Continue it (or end "
                            "it) and try again.");
      break;
    case Result::Untrusted:
      text = QStringLiteral("The running Velmorant's socket belongs to another account: the command line was not "
                            "handed to it.");
      break;
    case Result::Hung:
      text = QStringLiteral("Velmorant is running but has not answered for %1 seconds: it seems to hang. End it "
                            "(or wait until it answers) and try again.")
                 .arg(ipc::kHungPeerMs / 1000);
      break;
    case Result::Failed:
      text = QStringLiteral("Velmorant is running but did not take the command line: it did not answer in time.");
      break;
    case Result::TooLong:
      text = QStringLiteral("The command line is too long to hand to the running Velmorant (more than %1 MB): "
                            "nothing was opened.")
                 .arg(ipc::kMaxMessageBytes / (1024 * 1024));
      break;
  }
  fprintf(stderr, "Velmorant: %s\n", qUtf8Printable(text));
  // Before the start's own application object there is none to show a box with.
  std::optional<QApplication> own;
  if (!QCoreApplication::instance()) own.emplace(argc, argv);
  if (CanShowMessages()) QMessageBox::warning(nullptr, QStringLiteral("Velmorant"), text);
  return kHandOverFailedExitCode;
}

void CreateDataModule(QObject* owner) {
  dmKestrova = new TdmKestrova(owner);
  if (web::SandboxSwitchedOff()) dmKestrova->WriteLog(QString::fromLatin1(web::kSandboxOffLogLine));
  // The real start: connection, tables, first-run wizard, log-in. A failure
  // leaves the title "terminate", which ends the start.
  dmKestrova->DataModuleCreate();
  InstallWindowLimit();
}

void InstallWindowLimit() {
  if (!dmKestrova) return;
  web::SetWindowsPerSecond(dmKestrova->popups_per_second);
  // A window over the limit counts as a blocked pop-up.
  web::SetRefusedWindowHandler([](web::WebBrowser*, const QString&) {
    if (dmKestrova) dmKestrova->SetPopupsBlockedCount(dmKestrova->PopupsBlockedCount + 1);
  });
}

QList<StartModule> StartModules(QObject* owner, TfrmMain** window) {
  return {
      {QStringLiteral("TdmKestrova"),
       [owner] {
         CreateDataModule(owner);
         shell::CreateBrowserCommands();
         research::CreateCommands();
       }},
      {QStringLiteral("TdmSpider"), [] { research::CreateSpider(); }},
      {QStringLiteral("TdmMain"), [owner] { pagetools::CreateModule(owner); }},
      {QStringLiteral("TfrmMain"),
       [window] {
         *window = new TfrmMain();
         app::EndWithMainWindow();
       }},
      {QStringLiteral("TdmPhoneDisc"), [owner] { pagetools::CreatePhoneDisc(owner); }},
      {QStringLiteral("TfrmSearchExpr"), [] { research::CreateSearchExprModule(); }},
  };
}

void StartEngineAndTables(bool firstPage) {
  // The splash, the data module and the window follow while the engine
  // finishes its own start.
  TdmKestrova::PrepareStartTables();
  if (StartWebEngine() && firstPage) web::startload::PrepareFirstBrowser();
}

int EndFailedStart() {
  const StartFailure failure = FirstStartFailure();
  const QString text = failure.Text();
  AppendToProgramLog((QDateTime::currentDateTime().toString(Qt::ISODate) + QStringLiteral(": The start failed: ") +
                      text + u'\n')
                         .toUtf8());
  fprintf(stderr, "Velmorant: the start failed: %s\n", qUtf8Printable(text));
  if (!failure.shown && CanShowMessages())
    QMessageBox::critical(nullptr, QStringLiteral("Velmorant"), QStringLiteral("Velmorant cannot start.\n\n") + text);
  return kStartFailedExitCode;
}

bool CanShowMessages() {
  // Without a screen (offscreen or minimal platforms) a box would wait for
  // nobody: the message goes to the log and the error output only.
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void TellMovedAsideSettings() {
  for (const MovedAsideStore& moved : TakeMovedAsideStores()) {
    const QString text = QStringLiteral("The settings file %1 was damaged (%2). It was moved aside to %3 and "
                                        "Velmorant starts with fresh settings.")
                             .arg(moved.file, moved.problem, moved.aside);
    AppendToProgramLog((QDateTime::currentDateTime().toString(Qt::ISODate) + QStringLiteral(": ") + text + u'\n')
                           .toUtf8());
    if (CanShowMessages()) QMessageBox::warning(nullptr, QStringLiteral("Velmorant"), text);
  }
}

int RunStartSequence(const QList<StartModule>& modules, const std::function<void()>& run,
                     const std::function<void()>& beforeSplash) {
  try {
    if (!TightenProgramLog()) LogToProgramLog(QStringLiteral("The program log ") + LogFilePath() +
                                              QStringLiteral(" is readable by others and its mode cannot be changed."));
    InitGlobals();
    SetMessageHandlerHooks(&CreateMessageHandler, &DestroyMessageHandler);
    CheckLastStart();
    // Ended in the question about the last start: it stays for the next one.
    if (app::ProgramEnding()) {
      app::LogEndAsked();
      FreeMessageHandler();
      return 0;
    }
    MarkStarting();
    TellMovedAsideSettings();
    if (beforeSplash) beforeSplash();

    frmSplash = new TfrmSplash();
    frmSplash->show();
    frmSplash->repaint();

    const bool started = CreateModules(modules);
    if (started) {
      frmSplash->StepBy(5);
      frmSplash->Complete();
    }
    delete frmSplash;
    frmSplash = nullptr;
    // A module stopped the start: the flag stays "1" for the next one. An
    // end asked for during the start is a normal end of what was made.
    if (!started && (TitleSaysTerminate() || !app::ProgramEnding())) return StartFailed() ? EndFailedStart() : 0;
    if (!started) app::LogEndAsked();

    MarkStarted();
    if (run) run();
    FreeMessageHandler();
    return 0;
  } catch (const ERegistryException& e) {
    delete frmSplash;
    frmSplash = nullptr;
    WriteCrashRecord(e);
    RecordStartFailure(QStringLiteral("The settings store cannot be used: ") + QString::fromUtf8(e.what()),
                       TRegistry::DefaultStoreFile());
    return EndFailedStart();
  } catch (const std::exception& e) {
    delete frmSplash;
    frmSplash = nullptr;
    WriteCrashRecord(e);
    RecordStartFailure(QString::fromUtf8(e.what()), LogFilePath());
    return EndFailedStart();
  }
}

int WinMain(int argc, char** argv) {
  // First: every way out of here ends the work started in the background.
  const BackgroundWorkEnd backgroundWork;
  velm::ads::PrepareEngine();
  SetPortLogSink(&LogToProgramLog);
  SetGuardLogSink(&LogToProgramLog);
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath();
  const QString commandLine = JoinCommandLine(program, arguments);

  // A first instance runs (or is starting): hand the command line over and end.
  if (ipc::InstanceLockHeld(QString::fromLatin1(kInstanceName)))
    if (const auto handed = HandOverToRunningInstance(commandLine);
        handed != ipc::SingleInstanceClient::Result::NoInstance)
      return EndHandOver(handed, argc, argv);

  // The table keys take tens of milliseconds each: derived in the background
  // while the application and the engine start.
  PrepareTableKeys();
  web::PrepareBeforeApplication();
  QString engineFile;
  const QString engineProblem = web::EngineStartProblem(&engineFile);
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Velmorant"));
  SetApplicationTitle(QStringLiteral("Velmorant"));
  if (!engineProblem.isEmpty()) {
    RecordStartFailure(QStringLiteral("The web engine cannot start: ") + engineProblem, engineFile);
    return EndFailedStart();
  }

  const StartWarmUp warmUp;  // ends before the application object
  app::InstallFeatures();
  app::CloseOnSessionEnd(&app);

  ipc::SingleInstanceServer server;
  if (!server.listen(QString::fromLatin1(kInstanceName))) {
    // Another start won the race for the name.
    if (server.anotherInstance())
      if (const auto handed = HandOverToRunningInstance(commandLine);
          handed != ipc::SingleInstanceClient::Result::NoInstance)
        return EndHandOver(handed, argc, argv);
    RecordStartFailure(QStringLiteral("The single-instance socket cannot be created: ") + server.errorString(),
                       server.folder());
    return EndFailedStart();
  }
  QObject::connect(&server, &ipc::SingleInstanceServer::messageReceived, [](quint32 number, const QByteArray& data) {
    CreateMessageHandler();
    frmJUMessageHandler001->Dispatch(number, data);
  });

  TfrmMain* window = nullptr;
  const int result = RunStartSequence(StartModules(&app, &window), [&] {
    // An end asked for during the start (the wizard, the log-in) runs no loop.
    if (!app::ProgramEnding()) {
      if (window) window->StartFirstIdle(commandLine, !arguments.isEmpty());
      app.exec();
    }
    app::CloseEveryWindow();
    server.close();
    delete window;
    // The end of the run (end event, on-exit clearing through the web
    // engine) while the engine still runs: it stops with the application.
    delete dmKestrova;
  }, [&] { StartEngineAndTables(!arguments.isEmpty()); });
  server.close();
  return result;
}

}  // namespace velm
