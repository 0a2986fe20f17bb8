// The directory driver against the stand-in program, started for real and
// driven over the accessibility bus of a private desktop (Xvfb and a session
// bus of its own).
#include "pagetools/PhoneDisc.h"

#include "platform/registry/Registry.h"
#include "testsupport/TempHome.h"
#include "testsupport/WaitUntil.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

// Xvfb, a session bus and the accessibility bus on it, for the whole suite.
class PrivateDesktop {
 public:
  // On failure, why names the cause and anything already started keeps running until the
  // destructor ends it. The launcher is started last because it needs the display and bus
  // addresses in the environment it inherits.
  bool Start(QString* why) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString bus = QStandardPaths::findExecutable("dbus-daemon");
    const QString launcher = "/usr/libexec/at-spi-bus-launcher";
    if (xvfb.isEmpty() || bus.isEmpty() || !QFile::exists(launcher)) {
      *why = "Xvfb, dbus-daemon or at-spi-bus-launcher is missing";
      return false;
    }
    // With -displayfd 1 the server picks a free display number itself and writes it to standard
    // output once it is ready, so the first readable line gives both the number and the start
    // signal.
    x_.start(xvfb, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (!x_.waitForReadyRead(20000)) {
      *why = "Xvfb did not start";
      return false;
    }
    const QByteArray display = ":" + x_.readLine().trimmed();
    bus_.start(bus, {"--session", "--nofork", "--print-address=1"});
    if (!bus_.waitForReadyRead(20000)) {
      *why = "dbus-daemon did not start";
      return false;
    }
    const QByteArray address = bus_.readLine().trimmed();
    qputenv("DISPLAY", display);
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    launcher_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launcher_.start(launcher, {"--launch-immediately"});
    if (!launcher_.waitForStarted(10000)) {
      *why = "at-spi-bus-launcher did not start";
      return false;
    }
    return true;
  }
  ~PrivateDesktop() {
    // Ends the processes in reverse order of their start. For one that never started, terminate,
    // kill and the waits do nothing, which covers a Start that gave up early.
    for (QProcess* p : {&launcher_, &bus_, &x_}) {
      p->terminate();
      if (!p->waitForFinished(3000)) p->kill();
      p->waitForFinished(3000);
    }
  }

 private:
  QProcess x_, bus_, launcher_;
};

PrivateDesktop* desktop = nullptr;
QString skipReason;

class PhoneDiscTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop = new PrivateDesktop;
    if (!desktop->Start(&skipReason)) return;
    // The stand-in is a Qt program on the private display.
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  static void TearDownTestSuite() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    delete desktop;
    desktop = nullptr;
  }

  void SetUp() override {
    if (!skipReason.isEmpty()) GTEST_SKIP() << skipReason.toStdString();
    qputenv("FAKE_PHONEDISC_LOG", log.toUtf8());
    SetAppPath(FAKE_PHONEDISC);
  }

  // Returns void because a failing ASSERT_TRUE leaves the function with a plain return. Call it
  // before Module(), since a new module already has AppPath filled in.
  static void SetAppPath(const QString& path) {
    TRegistry reg;
    reg.RootKey = TRegRoot::HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(reg.OpenKey(velm::kPhoneDiscKey, true));
    reg.WriteString(velm::kPhoneDiscAppPath, "  " + path + " ");
  }

  // The stand-in's events so far.
  QStringList Events() const {
    // A log not created yet reads as no events, so polling can begin before the program has
    // written a line.
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  bool WaitForEvent(const QString& line) {
    return velm::test::WaitUntil([&] { return Events().contains(line); }, 60000, 20);
  }

  // Short waits: the stand-in answers within a few seconds or not at all.
  std::unique_ptr<TdmPhoneDisc> Module() {
    auto module = std::make_unique<TdmPhoneDisc>();
    module->Waits = {20000, 10000, 5000, 5000, 3000, 50};
    // The callbacks hold the fixture's address, so a module must be destroyed before the fixture,
    // as the local pointers in the tests are.
    module->ShowMessage = [this](const QString& text) { messages << text; };
    module->UpdateActions = [this](bool run, bool close) { actions = {run, close}; };
    return module;
  }

  velm::test::TempHome home;
  QTemporaryDir dir;
  // Needs dir declared above it, since members are initialised in order of declaration.
  QString log = dir.filePath("events.txt");
  QStringList messages;
  std::pair<bool, bool> actions{true, false};
};

TEST_F(PhoneDiscTest, StartsConfirmsSwitchesIndexesTypesAndCloses) {
  auto pd = Module();
  EXPECT_EQ(pd->AppPath, FAKE_PHONEDISC);  // trimmed

  pd->SetPhoneDiscRunning(true);
  ASSERT_TRUE(pd->Running) << messages.join('|').toStdString();
  EXPECT_EQ(actions, std::make_pair(false, true));
  EXPECT_TRUE(WaitForEvent("ok"));

  pd->LookupPhone("(555)123-4567");
  pd->LookupCompany("Acme Tools");
  pd->LookupZip("02134");
  pd->LookupArea("212");
  pd->LookupArea("213");  // the index found before: no second switch
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  // The last expected event is awaited before the log is compared; otherwise the comparison could
  // read an unfinished list.
  ASSERT_TRUE(WaitForEvent("text 2 213"));
  const QStringList events = Events();
  // The phone lookup passes index 1 on its way to 2, while later lookups switch directly, as from
  // 1 to 3 for the ZIP code.
  const QStringList expected = {"started", "ok",         "index 1",        "index 2",          "text 2 555-123-4567",
                                "index 1", "text 1 Acme Tools", "index 3", "text 3 02134", "index 2",
                                "text 2 212", "text 2 213"};
  EXPECT_EQ(events, expected);

  const qint64 pid = pd->ProcessId;
  pd->SetPhoneDiscRunning(false);
  EXPECT_FALSE(pd->Running);
  EXPECT_EQ(actions, std::make_pair(true, false));
  // Signal 0 delivers nothing and just tests whether the pid exists. An ended child nobody has
  // waited for still exists as a zombie, so this also requires the module to have reaped it.
  EXPECT_NE(::kill(pid_t(pid), 0), 0) << "the program was ended";
}

TEST_F(PhoneDiscTest, ALookupAfterTheUserClosedTheProgramStartsItAgain) {
  auto pd = Module();
  pd->LookupZip("10001");
  ASSERT_TRUE(WaitForEvent("text 3 10001")) << messages.join('|').toStdString();
  const qint64 first = pd->ProcessId;
  ::kill(pid_t(first), SIGTERM);
  // Without this wait the next lookup could still meet the old program shutting down.
  ASSERT_TRUE(velm::test::WaitUntil([&] { return ::kill(pid_t(first), 0) != 0; }, 60000));

  pd->LookupZip("10002");
  EXPECT_TRUE(WaitForEvent("text 3 10002")) << messages.join('|').toStdString();
  EXPECT_NE(pd->ProcessId, first);
  EXPECT_EQ(Events().count("started"), 2);
  pd.reset();  // ending the module ends the program it started
}

TEST_F(PhoneDiscTest, AMissingProgramSaysSoAndStartsNothing) {
  const struct {
    QString path;
    const char* said;
  } cases[] = {{"", "not installed"}, {dir.filePath("nothing-here"), "not an executable program"},
               {log, "not an executable program"}};  // a file that is not a program
  QFile text(log);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.close();
  for (const auto& c : cases) {
    // The empty path is stored as three spaces, so "not installed" depends on the value being
    // trimmed before it is tested.
    SetAppPath(c.path);
    auto pd = Module();
    messages.clear();
    pd->LookupCompany("Acme");
    ASSERT_EQ(messages.size(), 1) << c.said;
    EXPECT_TRUE(messages[0].contains(c.said)) << messages[0].toStdString();
    EXPECT_FALSE(pd->Running);
    EXPECT_EQ(pd->ProcessId, 0);
    EXPECT_EQ(actions, std::make_pair(true, false));
  }
}

}  // namespace
