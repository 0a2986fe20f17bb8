#include "app/StartUp.h"

#include "pagetools/Install.h"

#include "platform/ipc/SingleInstance.h"
#include "platform/web/WebSetup.h"
#include "app/Composition.h"
#include "app/SessionEnd.h"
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
  if (TitleSaysTerminate()) return false;
  for (const StartModule& module : modules) {
    if (module.create) module.create();
    if (TitleSaysTerminate()) return false;
  }
  return true;
}

bool WriteCrashRecord(const std::exception& e) {
  return AppendToProgramLog(FormatLastResortLogEntry(QDateTime::currentDateTime(), e));
}

bool HandOverToRunningInstance(const QString& commandLine) {
  ipc::SingleInstanceClient client;
  QByteArray data = commandLine.toUtf8();
  data.append('\0');  // the record carries its terminating zero
  const auto result = client.send(QString::fromLatin1(kInstanceName), ipc::CD_COMMANDLINE, data);
  return result != ipc::SingleInstanceClient::Result::NoInstance;
}

void CreateDataModule(QObject* owner) {
  dmKestrova = new TdmKestrova(owner);
  // The real start: connection, tables, first-run wizard, log-in. A failure
  // leaves the title "terminate", which ends the start.
  dmKestrova->DataModuleCreate();
}

QList<StartModule> StartModules(QObject* owner, TfrmMain** window) {
  return {
      {QStringLiteral("TdmKestrova"),
       [owner] { CreateDataModule(owner); }},
      {QStringLiteral("TdmSpider"), nullptr},
      {QStringLiteral("TdmMain"), [&app] { pagetools::CreateModule(&app); }},
      {QStringLiteral("TfrmMain"),
       [window] {
         *window = new TfrmMain();
         pagetools::ConnectMainWindow();
       }},
      {QStringLiteral("TdmPhoneDisc"), nullptr},
      {QStringLiteral("TfrmSearchExpr"), nullptr},
  };
}

int RunStartSequence(const QList<StartModule>& modules, const std::function<void()>& run) {
  try {
    InitGlobals();
    SetMessageHandlerHooks(&CreateMessageHandler, &DestroyMessageHandler);
    CheckLastStart();
    MarkStarting();

    frmSplash = new TfrmSplash();
    frmSplash->show();
    frmSplash->repaint();

    const bool started = CreateModules(modules);
    if (started) {
      frmSplash->StepBy(5);
      frmSplash->repaint();
    }
    delete frmSplash;
    frmSplash = nullptr;
    // A module stopped the start: the flag stays "1" for the next one.
    if (!started) return 0;

    MarkStarted();
    if (run) run();
    FreeMessageHandler();
    return 0;
  } catch (const std::exception& e) {
    delete frmSplash;
    frmSplash = nullptr;
    WriteCrashRecord(e);
    return 0;
  }
}

int WinMain(int argc, char** argv) {
  SetPortLogSink(&LogToProgramLog);
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath();
  const QString commandLine = JoinCommandLine(program, arguments);

  // A first instance runs (or is starting): hand the command line over and end.
  if (ipc::InstanceLockHeld(QString::fromLatin1(kInstanceName)) && HandOverToRunningInstance(commandLine)) return 1;

  web::PrepareBeforeApplication();
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Velmorant"));
  SetApplicationTitle(QStringLiteral("Velmorant"));

  app::InstallFeatures();
  app::CloseOnSessionEnd(&app);

  ipc::SingleInstanceServer server;
  if (!server.listen(QString::fromLatin1(kInstanceName))) {
    // Another start won the race for the name.
    if (server.anotherInstance() && HandOverToRunningInstance(commandLine)) return 1;
    WriteCrashRecord(std::runtime_error(
        ("The single-instance socket cannot be created: " + server.errorString()).toStdString()));
    return 0;
  }
  QObject::connect(&server, &ipc::SingleInstanceServer::messageReceived, [](quint32 number, const QByteArray& data) {
    CreateMessageHandler();
    frmJUMessageHandler001->Dispatch(number, data);
  });

  TfrmMain* window = nullptr;
  const int result = RunStartSequence(StartModules(&app, &window), [&] {
    if (window) window->StartFirstIdle(commandLine, !arguments.isEmpty());
    app.exec();
    server.close();
    delete window;
    // The end of the run (end event, on-exit clearing through the web
    // engine) while the engine still runs: it stops with the application.
    delete dmKestrova;
  });
  server.close();
  return result;
}

}  // namespace velm
