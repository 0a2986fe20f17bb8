#include "app/StartUp.h"
#include "app/Composition.h"

#include "shell/Messagehandlerfrm.h"
#include "shell/Splashfrm.h"
#include "store/Utilsu.h"

#include "platform/core/ProgramFolder.h"
#include "platform/core/StartFailure.h"
#include "platform/registry/Registry.h"
#include "platform/web/HeadlessBrowser.h"
#include "store/Kestdm.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/TempHome.h"
#include "testsupport/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include "shell/SiteIconPort.h"
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>
#include <thread>

namespace {

TEST(StartUp, TerminateTitleStopsBeforeTheNextModule) {
  QStringList created;
  velm::SetApplicationTitle("Velmorant");
  const QList<velm::StartModule> modules = {
      {"first", [&] { created << "first"; }},
      {"absent", nullptr},
      {"stopper", [&] { created << "stopper"; velm::SetApplicationTitle("terminate"); }},
      {"never", [&] { created << "never"; }},
  };
  EXPECT_FALSE(velm::CreateModules(modules));
  EXPECT_EQ(created, (QStringList{"first", "stopper"}));

  created.clear();
  EXPECT_FALSE(velm::CreateModules(modules));  // the check before the first module
  EXPECT_TRUE(created.isEmpty());

  velm::SetApplicationTitle("Terminate");  // the check is case-sensitive
  EXPECT_TRUE(velm::CreateModules({{"first", [&] { created << "first"; }}}));
  velm::SetApplicationTitle("Velmorant");
}

TEST(StartUp, CrashRecordIsTwoLinesInTheProgramLog) {
  velm::test::TempHome home;
  ASSERT_TRUE(velm::WriteCrashRecord(std::runtime_error("disk gone")));
  QFile log(velm::LogFilePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(QRegularExpression("^.+: JU Exception:\nstd::runtime_error: disk gone\n$").match(text).hasMatch())
      << text.toStdString();
}

}  // namespace

namespace {

QString StartFlag() { return RegReadString(QString(), "starting"); }

// Answers the start check's question with No and remembers it.
class NoPrompter : public velm::StartCheckPrompter {
 public:
  NoPrompter() { velm::SetStartCheckPrompter(this); }
  ~NoPrompter() override { velm::SetStartCheckPrompter(nullptr); }
  bool AskYesNo(const QString& text) override {
    questions << text;
    return false;
  }
  void ShowMessage(const QString&) override {}
  QStringList questions;
};

// The splash's picture is drawn ahead on the warm-up's thread while the engine
// starts; the splash shows that picture, or draws the same one itself when
// none was drawn ahead.
TEST(StartUp, TheSplashShowsItsPictureDrawnAheadOnAnotherThreadOrItsOwn) {
  const QImage expected = velm::shell::SplashTitlePicture();
  const auto shown = [](const TfrmSplash& splash) {
    for (const QLabel* label : splash.findChildren<QLabel*>())
      if (label->pixmap().size() == QSize(308, 92)) return label->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    return QImage();
  };
  std::thread warmUp([] { velm::shell::PrepareSplashTitle(); });
  warmUp.join();
  const TfrmSplash ahead;
  EXPECT_EQ(shown(ahead), expected);
  const TfrmSplash own;  // the one drawn ahead was taken
  EXPECT_EQ(shown(own), expected);
}

TEST(StartSequence, StoppedOrFailedStartLeavesTheFlagAndNoSplash) {
  velm::test::TempHome home;
  NoPrompter prompter;
  velm::SetApplicationTitle("Velmorant");
  bool ran = false;
  EXPECT_EQ(velm::RunStartSequence({{"stopper", [] { velm::SetApplicationTitle("terminate"); }}}, [&] { ran = true; }), 0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(StartFlag(), "1");
  EXPECT_EQ(frmSplash, nullptr);

  velm::SetApplicationTitle("Velmorant");
  EXPECT_EQ(velm::RunStartSequence({{"broken", [] { throw std::runtime_error("no tables"); }}}, [&] { ran = true; }),
            velm::kStartFailedExitCode);
  EXPECT_EQ(velm::FirstStartFailure().cause, "no tables");
  velm::ClearStartFailure();
  EXPECT_FALSE(ran);
  EXPECT_EQ(StartFlag(), "1");
  EXPECT_EQ(prompter.questions, QStringList{velm::kLastStartQuestion});  // the start after the stopped one asked
  QFile log(velm::LogFilePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains(": JU Exception:\nstd::runtime_error: no tables\n"));
}

// A log left readable by everyone (made by an older version, or by hand) is
// closed at the start as a new one would be: to the group when the folder is
// shared with it, else to the owner.
TEST(StartSequence, StartClosesAnOpenLog) {
  velm::test::TempHome home;
  NoPrompter prompter;
  const QByteArray log = QFile::encodeName(velm::LogFilePath());
  const QByteArray folder = QFile::encodeName(QFileInfo(velm::LogFilePath()).absolutePath());
  for (const auto& [folderMode, expected] : {std::pair{0750, 0640}, {0700, 0600}}) {
    SCOPED_TRACE(folderMode);
    ASSERT_EQ(::chmod(folder.constData(), folderMode), 0);
    {
      QFile f(velm::LogFilePath());
      ASSERT_TRUE(f.open(QIODevice::Append));
      f.write("old entry\n");
    }
    ASSERT_EQ(::chmod(log.constData(), 0644), 0);
    velm::SetApplicationTitle("Velmorant");
    EXPECT_EQ(velm::RunStartSequence({}, [] {}), 0);
    struct stat st {};
    ASSERT_EQ(::stat(log.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(expected));
  }
}

TEST(StartSequence, CompleteStartClearsTheFlagAndRuns) {
  velm::test::TempHome home;
  NoPrompter prompter;
  velm::SetApplicationTitle("Velmorant");
  int splashProgress = -1;
  bool ran = false;
  QStringList order;
  EXPECT_EQ(velm::RunStartSequence(
                {{"module", [&] {
                    order << "module";
                    splashProgress = frmSplash->Progress->value();
                  }}},
                [&] {
                  ran = true;
                  EXPECT_EQ(StartFlag(), "0");
                },
                [&] {
                  // Ahead of the splash, and under the flag: a start that dies here counts as unfinished.
                  order << QStringLiteral("before splash: flag %1, splash %2").arg(StartFlag()).arg(frmSplash != nullptr);
                }),
            0);
  EXPECT_EQ(order, (QStringList{"before splash: flag 1, splash 0", "module"}));
  EXPECT_TRUE(ran);
  EXPECT_EQ(splashProgress, 0);  // the splash exists while the modules start
  EXPECT_EQ(frmSplash, nullptr);
  EXPECT_EQ(frmJUMessageHandler001, nullptr);  // freed after the run
}

// A module that meets a failure records it: the start ends with the failure's
// code and its message in the log; a start the user stopped ends with 0.
TEST(StartSequence, RecordedFailureEndsWithItsCodeAndMessage) {
  velm::test::TempHome home;
  NoPrompter prompter;
  velm::SetApplicationTitle("Velmorant");
  const auto failing = [] {
    velm::RecordStartFailure("Error in connection with server! table users is damaged", "/srv/data");
    velm::SetApplicationTitle("terminate");
  };
  EXPECT_EQ(velm::RunStartSequence({{"failing", failing}}, [] {}), velm::kStartFailedExitCode);
  velm::ClearStartFailure();
  QFile log(velm::LogFilePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains(": The start failed: Error in connection with server! table users is damaged\n"
                                     "File: /srv/data\n"));
  velm::SetApplicationTitle("Velmorant");
}

// A damaged settings file is moved aside by the registry layer; the start
// logs it and tells it once.
TEST(StartSequence, MovedAsideSettingsAreLoggedOnce) {
  velm::test::TempHome home;
  const QString store = TRegistry::DefaultStoreFile();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(store).path()));
  {
    QFile f(store);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("not a settings store ").repeated(300));
  }
  TRegistry reg;
  EXPECT_FALSE(reg.KeyExists("\\Software\\Quillmarsh\\Velmorant"));  // opens, finds damage, starts afresh
  velm::TellMovedAsideSettings();
  velm::TellMovedAsideSettings();
  QFile log(velm::LogFilePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_EQ(text.count("The settings file " + store + " was damaged"), 1) << text.toStdString();
  EXPECT_TRUE(text.contains("moved aside to " + store + ".damaged-")) << text.toStdString();
}

// The start hands the settings' window limit to the web layer, and the
// windows it refuses count as blocked pop-ups of the data module. (The
// program's click in the headless engine is no user's: its windows are pop-ups.)
TEST(StartUp, WindowLimitComesFromTheSettingsAndRefusalsCountAsPopups) {
  velm::test::TempHome home;
  velm::test::LoopbackHttpServer server;
  server.setPage("/", "<html><body><a id='l' href='/w' target='_blank'>w</a></body></html>");
  server.setPage("/w", "<html><body>w</body></html>");
  TdmKestrova dm;
  dmKestrova = &dm;
  dm.popups_per_second = 2;
  velm::InstallWindowLimit();
  EXPECT_EQ(velm::web::WindowsPerSecond(), 2);

  velm::web::HeadlessBrowser page;
  std::vector<std::unique_ptr<velm::web::HeadlessBrowser>> opened;
  QObject::connect(&page, &velm::web::WebBrowser::NewWindow2, [&](velm::web::WebBrowser*, velm::web::NewWindow2Args* a) {
    opened.push_back(std::make_unique<velm::web::HeadlessBrowser>());
    a->browser = opened.back().get();
  });
  page.Navigate(server.url("/"));
  ASSERT_TRUE(velm::test::WaitUntil([&] { return !page.document().getElementById("l").isNull(); }, 60000));
  // Refusals are counted at once and run no event loop (they come inside
  // the engine's own handler).
  bool pendingRan = false;
  QMetaObject::invokeMethod(qApp, [&] { pendingRan = true; }, Qt::QueuedConnection);
  for (int i = 0; i < 5; ++i) page.document().getElementById("l").click();
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(dm.PopupsBlockedCount, 3);
  EXPECT_FALSE(pendingRan);
  velm::web::SetRefusedWindowHandler({});
  velm::web::SetWindowsPerSecond(velm::web::kDefaultWindowsPerSecond);
  dmKestrova = nullptr;
}

}  // namespace

// Every port whose provider the program has is installed once the features are.
TEST(Composition, EveryRequiredPortIsInstalled) {
  velm::app::InstallFeatures();
  for (const velm::app::RequiredPort& port : velm::app::RequiredPorts()) {
    // The icon store installs its port when the data module makes it (the wiring test sees it).
    if (port.port == &velm::siteIconPort) continue;
    EXPECT_TRUE(port.installed()) << port.name;
  }
  EXPECT_GE(velm::app::RequiredPorts().size(), 8);
}
