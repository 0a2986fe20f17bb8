#include "checker/CheckMain.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "checker/TableAccess.h"
#include "platform/ads/AdsTable.h"
#include "testsupport/TempHome.h"
#include "testsupport/WaitUntil.h"

namespace {

using velm::checker::TfrmMain;

struct Answers {
  QStringList messages, questions;
  bool yes = false;
  QString file;
};

void Script(TfrmMain& form, Answers& answers) {
  form.dialogs().message = [&](QWidget*, const QString& text) { answers.messages << text; };
  form.dialogs().confirm = [&](QWidget*, const QString& text) {
    answers.questions << text;
    return answers.yes;
  };
  form.dialogs().saveFileName = [&](QWidget*) { return answers.file; };
  form.dialogs().exception = [&](QWidget*, const QString& text) { answers.messages << "exception: " + text; };
}

QStringList Column(const QTreeWidget* list, int column) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(column);
  return texts;
}

TEST(CheckWindow, ShowsTheSixStepsAndTheirStatuses) {
  velm::test::TempHome home;
  TfrmMain form({"CheckVelm"});
  Answers answers;
  Script(form, answers);
  EXPECT_EQ(form.windowTitle(), "Velmorant diagnostics");
  EXPECT_EQ(form.bFix->text(), "Start");
  ASSERT_EQ(form.list->columnCount(), 2);
  EXPECT_EQ(form.list->headerItem()->text(0), "Operation");
  EXPECT_EQ(form.list->headerItem()->text(1), "Status");
  const QStringList steps = {"Folders and files checking", "Connection to database",
                             "Database tables checking",   "Database indexes checking",
                             "Database cleaning",          "Database tables packing"};
  EXPECT_EQ(Column(form.list, 0), steps);
  EXPECT_EQ(Column(form.list, 1), QStringList(6, QString()));

  // The first run repairs the empty folder, the second finds nothing to do;
  // the inserted node of the first run does not shift the second run's statuses.
  answers.yes = true;
  answers.file = home.root() + "/errorlog.txt";
  QTest::mouseClick(form.bFix, Qt::LeftButton);
  ASSERT_EQ(answers.questions.size(), 1);
  EXPECT_EQ(answers.questions[0], "Work completed with errors. Do you want to save error log?");
  EXPECT_EQ(Column(form.list, 0).at(3), "Recreating missing tables");
  EXPECT_EQ(Column(form.list, 1),
            QStringList({"ok.", "connected.", "errors!", "ok.", "ok.", "ok.", "ok."}));
  form.grab().save(velm::test::OutputFolder() + "/checkvelm-after-repair.png");
  QFile saved(answers.file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(saved.readAll()).split('\n', Qt::SkipEmptyParts), form.run().ErrorLog());

  QTest::mouseClick(form.bFix, Qt::LeftButton);
  EXPECT_EQ(answers.messages, QStringList{"Work completed successfully"});
  EXPECT_EQ(Column(form.list, 0), steps);
  EXPECT_EQ(Column(form.list, 1), QStringList({"ok.", "connected.", "ok.", "ok.", "ok.", "ok."}));
  EXPECT_EQ(form.Progress->value(), 100);  // a finished run fills the bar
}

// The window opens at the size its steps and buttons need: every step's name,
// the row a repair inserts and a table's status show whole, and Close closes it.
TEST(CheckWindow, OpensWithItsStepsWholeAndCloses) {
  velm::test::TempHome home;
  TfrmMain form({"CheckVelm"});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 60000));
  const QFontMetrics fm = form.list->fontMetrics();
  const QHeaderView* header = form.list->header();
  for (const QString& caption :
       Column(form.list, 0) + QStringList{"Recreating missing tables", "Recreating damaged tables"})
    EXPECT_LE(form.list->iconSize().width() + fm.horizontalAdvance(caption) + 8, header->sectionSize(0))
        << caption.toStdString();
  EXPECT_LE(fm.horizontalAdvance("recreating FAVORITES_LOGIN.ADT... ") + 8,
            form.list->viewport()->width() - header->sectionSize(0));
  EXPECT_GE(form.list->viewport()->height(), 7 * form.list->sizeHintForRow(0));
  ASSERT_NE(form.bClose, nullptr);
  EXPECT_EQ(form.bClose->text(), "Close");
  QTest::mouseClick(form.bClose, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
}

// The window's exit code tells Velmorant how the repair it asked for ended:
// not done until a run came to its end, then the run's own code.
TEST(CheckWindow, ExitCodeIsThatOfTheLastRun) {
  velm::test::TempHome home;
  TfrmMain form({"CheckVelm", "-auto"});
  Answers answers;
  Script(form, answers);
  EXPECT_EQ(form.ExitCode(), velm::kCheckStopped);
  form.bFixClick(nullptr);
  EXPECT_EQ(form.ExitCode(), velm::kCheckReady);
  TfrmMain plain({"CheckVelm"});
  EXPECT_EQ(plain.ExitCode(), velm::kCheckReady);
}

TEST(CheckWindow, NoOrCancelWritesNoLog) {
  velm::test::TempHome home;
  for (bool yes : {false, true}) {
    QDir(home.dataFolder()).removeRecursively();
    TfrmMain form({"CheckVelm"});
    Answers answers;
    Script(form, answers);
    answers.yes = yes;  // with Yes, the save dialog is cancelled (empty name)
    form.bFixClick(nullptr);
    EXPECT_EQ(answers.questions.size(), 1);
    EXPECT_TRUE(QDir(home.root()).entryList({"*.txt"}).isEmpty());
  }
}

TEST(CheckWindow, ClosingDuringARunWaitsForItsEnd) {
  velm::test::TempHome home;
  TfrmMain form({"CheckVelm"});
  Answers answers;
  Script(form, answers);
  form.show();
  QTimer::singleShot(0, &form, &QWidget::close);  // delivered while the run works
  form.bFixClick(nullptr);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.run().Nodes().back().status, "ok.");
  QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 60000);
  EXPECT_TRUE(answers.questions.isEmpty());
}

// Started by Velmorant to repair ("-auto"), the window whose run is asked to
// stop (what a SIGTERM does) while it copies a damaged table's rows: the
// program ends with the "run stopped" code,
// asks nothing, and leaves the damaged table as it found it.
TEST(CheckWindow, StopDuringTheCopyEndsWithTheStoppedCode) {
  velm::test::TempHome home;
  velm::CheckRun(home.programFolder()).Run();
  const QString path = home.dataFolder() + "/HISTORY.ADT";
  {
    TAdsConnection conn;
    conn.SetConnectPath(home.dataFolder());
    TAdsTable t(&conn);
    t.SetTableName("HISTORY.ADT");
    OpenEncryptedTable(t);
    for (int i = 0; i < 2000; ++i) {
      t.Append();
      t.FieldByName("URL")->SetAsString(QString("http://site%1.example/").arg(i) + QString(150, 'p'));
      t.Post();
    }
    CloseEncryptedTable(t);
  }
  QByteArray found;
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(f.size() / 2));
    f.write(QByteArray(8192, '\x5a'));
    ASSERT_TRUE(f.seek(0));
    found = f.readAll();
  }

  TfrmMain form({"CheckVelm", "-auto"});
  Answers answers;
  Script(form, answers);
  // The new table stands in the salvage folder only while the rows are
  // copied into it, and no status changes meanwhile: only the copy asks then.
  const QString made = home.dataFolder() + "/.salvage/HISTORY.ADT";
  int asked = 0;
  form.run().SetStopCheck([&] { return QFileInfo::exists(made) && ++asked > 0; });
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  deadline.start(120000);
  EXPECT_EQ(QCoreApplication::exec(), velm::kCheckStopped);
  EXPECT_EQ(form.ExitCode(), velm::kCheckStopped);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(answers.questions.isEmpty());
  EXPECT_TRUE(answers.messages.isEmpty());
  EXPECT_TRUE(Column(form.list, 1).contains("salvaging HISTORY.ADT... "));
  EXPECT_FALSE(QFileInfo::exists(home.dataFolder() + "/.salvage"));
  EXPECT_TRUE(QDir(home.dataFolder()).entryList({"HISTORY.ADT.*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), found);
}

TEST(CheckWindow, AutoStartsOnlyWithExactFirstArgument) {
  const std::vector<std::pair<QStringList, bool>> cases = {
      {{"CheckVelm", "-auto"}, true},
      {{"CheckVelm", "-AUTO"}, false},
      {{"CheckVelm", "x", "-auto"}, false},
      {{"CheckVelm"}, false},
  };
  for (const auto& [arguments, starts] : cases) {
    velm::test::TempHome home;
    TfrmMain form(arguments);
    Answers answers;
    Script(form, answers);
    // The idle start is posted from the constructor.
    QCoreApplication::processEvents();
    if (starts) velm::test::WaitUntil([&] { return answers.questions.size() + answers.messages.size() > 0; }, 60000);
    EXPECT_EQ(answers.questions.size() + answers.messages.size(), starts ? 1u : 0u)
        << arguments.join(' ').toStdString();
    EXPECT_EQ(QDir(home.dataFolder()).exists(), starts);
    // The idle start happens once.
    form.ApplicationEvents1Idle();
    EXPECT_EQ(answers.questions.size() + answers.messages.size(), starts ? 1u : 0u);
  }
}

}  // namespace
