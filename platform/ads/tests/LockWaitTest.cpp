// A table another program holds: a write waits for it as the program's
// windows show, with a busy pointer and what was asked to be painted painted.
#include "platform/ads/TableFile.h"
#include "platform/ads/Sqlite.h"
#include "platform/ads/tests/AdsFixture.h"
#include "platform/core/Guard.h"
#include "testsupport/WaitUntil.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace velm::test {
namespace {

// Paints once asked; says what the pointer was then, lets the lock go, and
// does what it was given to do in its paint.
class Probe : public QWidget {
 public:
  std::atomic<bool>* release = nullptr;
  bool painted = false;
  Qt::CursorShape pointer = Qt::ArrowCursor;
  std::function<void()> inPaint;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::white);
    if (!release) return;
    painted = true;
    const QCursor* busy = QGuiApplication::overrideCursor();
    pointer = busy ? busy->shape() : Qt::ArrowCursor;
    release->store(true);
    if (inPaint) inPaint();
  }
};

class LockWaitTest : public AdsFixture {
 protected:
  void SetUp() override {
    Create("HELD.ADT", "DBID,AutoInc,0;LABEL,Char,20;");
    ads::SetBusyTimeoutMs(kWaitLimitMs);
    OpenEncrypted(table, "HELD");
    probe.resize(120, 80);
    probe.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
  }
  void TearDown() override { ads::SetBusyTimeoutMs(-1); }

  // Another program holds the table until the probe is painted (or a
  // deadline, so that a wait that paints nothing ends too) while a row is
  // posted here.
  void PostWhileHeld() {
    std::atomic<bool> holding{false}, release{false};
    const QString file = Path("HELD.ADT");
    std::thread other([&] {
      const QByteArray key = ads::KeyForPassword(kPassword);
      sqlite3* db = nullptr;
      sqlite3_open(QFile::encodeName(file).constData(), &db);
      sqlite3_key(db, key.constData(), int(key.size()));
      const bool locked = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
      holding = true;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (locked && !release && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    });
    ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));

    probe.release = &release;
    probe.update();
    table.Append();
    table.FieldByName("LABEL")->SetAsString("waited");
    table.Post();  // waits for the lock
    other.join();
    probe.release = nullptr;
  }

  TAdsTable table{&conn};
  Probe probe;
};

TEST_F(LockWaitTest, AWriteWaitingForAnotherProgramsLockShowsTheWait) {
  PostWhileHeld();
  EXPECT_TRUE(probe.painted) << "the window kept its old picture through the wait";
  EXPECT_EQ(probe.pointer, Qt::WaitCursor);
  // The busy pointer goes once the program is back in its event loop.
  EXPECT_TRUE(WaitUntil([] { return QGuiApplication::overrideCursor() == nullptr; }));
  table.Refresh();
  EXPECT_EQ(table.RecordCount(), 1);
}

// A paint that reads a table while the engine waits is refused; the wait
// goes on, and the log says what was refused.
TEST_F(LockWaitTest, APaintThatReadsATableDuringTheWaitIsRefusedAndLogged) {
  static QStringList logged;
  logged.clear();
  SetGuardLogSink([](const QString& line) { logged << line; });
  TAdsTable other(&conn);
  OpenEncrypted(other, "HELD");
  probe.inPaint = [&] { other.Refresh(); };
  PostWhileHeld();
  SetGuardLogSink(nullptr);

  EXPECT_TRUE(probe.painted);
  ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
  EXPECT_TRUE(logged[0].contains(": TAdsConnection:: Exception:\nEADSDatabaseError: ")) << logged[0].toStdString();
  EXPECT_TRUE(logged[0].contains("the table waits for another program's lock")) << logged[0].toStdString();
  EXPECT_TRUE(WaitUntil([] { return QGuiApplication::overrideCursor() == nullptr; })) << "the busy pointer stayed";
  table.Refresh();
  EXPECT_EQ(table.RecordCount(), 1);
}

}  // namespace
}  // namespace velm::test
