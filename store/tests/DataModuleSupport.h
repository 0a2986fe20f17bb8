/*
 * Gives data module tests a ready program folder and scripted surroundings. The checker's run
 * fills a template folder shared between tests, and each test copies it into its own temporary
 * home. The fixture writes and reads rows through short-lived connections of its own, while the
 * module gets a settable clock, recorded messages and scripted log-in answers. Rows, registry
 * values and log-in attempts must be in place before DataModuleCreate, because that call already
 * performs the log-in.
 */
#pragma once
// A program folder with every table made by the checker's run, rows for it,
// and a data module with a clock, dialogs and a log-in dialog scripted by the test.
#include "checker/CheckRun.h"
#include "checker/Schema.h"
#include "platform/ads/AdsConnection.h"
#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DayNumber.h"
#include "platform/core/ProgramFolder.h"
#include "platform/registry/Registry.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"
#include "store/tests/FakePorts.h"
#include "store/md5class.h"
#include "testsupport/TempHome.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <deque>
#include <sys/stat.h>
#include <functional>
#include <memory>
#include <vector>

namespace velm::test {

// The bytes stay in a named array so that the pointer given to SetText is valid until the digest
// has been read.
inline QString Md5Of(const QString& text) {
  CMD5 md5;
  const QByteArray b = text.toUtf8();
  md5.SetText(b.constData());
  return QString::fromLatin1(md5.GetDigestText());
}

// A data folder as the checker's run leaves it on a fresh program folder.
// The run takes seconds, so it is made once and shared by the test processes
// of this build (under a lock); each test copies it into its own folder.
inline QString CheckedFolderTemplate() {
  const QByteArray schema = (TableSchema().join('\n') + IndexSchema().join('\n')).toUtf8();
  const QString base = qEnvironmentVariable("VELM_TEST_OUTPUT", QDir::tempPath());
  // The name carries 12 hex digits of a hash over tables and indexes, so a changed schema gets a
  // new template instead of reusing an outdated one.
  const QString folder = base + "/datamodule-template-" +
                         QString::fromLatin1(QCryptographicHash::hash(schema, QCryptographicHash::Sha1).toHex().left(12));
  QDir().mkpath(base);
  // The lock file lies beside the folder, not in it, because the folder is removed while the lock
  // is held.
  QLockFile lock(folder + ".lock");
  lock.setStaleLockTime(300000);  // the run takes seconds; a lock this old was left behind
  lock.lock();
  // The marker is written last, so a folder without it comes from a run that was cut short or
  // failed, and is rebuilt from nothing.
  if (!QFile::exists(folder + "/complete")) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    CheckRun run(folder);
    run.Run();
    if (!run.CriticalError()) QFile(folder + "/complete").open(QIODevice::WriteOnly);
  }
  return folder + "/data";
}

// Stops with false at the first failure. QFile::copy does not overwrite, so the target must not
// yet hold files of these names.
inline bool CopyCheckedFolder(const QString& dataFolder) {
  const QString from = CheckedFolderTemplate();
  if (!QDir().mkpath(dataFolder)) return false;
  // As the checker makes it: the program's group shares it, nobody else.
  if (::chmod(QFile::encodeName(dataFolder).constData(), velm::kDataFolderMode) != 0) return false;
  for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden)) {
    // SQLite keeps -wal and -shm files beside a database in use; the copy starts without them and
    // without lock files.
    if (name.endsWith(".lck") || name.endsWith("-wal") || name.endsWith("-shm")) continue;
    if (!QFile::copy(from + "/" + name, dataFolder + "/" + name)) return false;
  }
  return true;
}

// Questions and plain messages share one list, so its size also shows whether a question was
// asked. onMessage runs after the text is stored and only for plain messages; it may call back
// into the module.
class RecordingDialogs : public SettingsDialogs {
 public:
  QStringList messages;
  bool confirmAnswer = true;
  std::function<void()> onMessage;
  void ShowMessage(QWidget*, const QString& text) override {
    messages << text;
    if (onMessage) onMessage();
  }
  bool ConfirmYesNo(QWidget*, const QString& text) override {
    messages << text;
    return confirmAnswer;
  }
};

struct LoginAttempt {
  QString name, password;
  bool save = false;
};

// Answers each showing of the dialog with the next attempt; cancels when none is left.
struct ScriptedLogin {
  std::deque<LoginAttempt> attempts;
  // Counts the cancelled showing too: two attempts followed by a cancel give 3.
  int shown = 0;
  bool saveBoxHidden = false;
  QString offeredName;
};

// Keeps its script outside the dialog, so the remaining attempts and the counters outlive it. The
// script is borrowed and must live longer than the dialog.
class ScriptedLoginDialog : public LoginDialog {
 public:
  explicit ScriptedLoginDialog(ScriptedLogin* s) : s_(s) {}
  void HideSaveBox() override { s_->saveBoxHidden = true; }
  void SetUserName(const QString& name) override { s_->offeredName = name_ = name; }
  QString UserName() const override { return name_; }
  QString Password() const override { return password_; }
  bool SaveChecked() const override { return save_; }
  bool Execute() override {
    ++s_->shown;
    if (s_->attempts.empty()) return false;
    name_ = s_->attempts.front().name;
    password_ = s_->attempts.front().password;
    save_ = s_->attempts.front().save;
    s_->attempts.pop_front();
    return true;
  }

 private:
  ScriptedLogin* s_;
  QString name_, password_;
  bool save_ = false;
};

// Monday 14 December 2026, 09:20 local time.
inline QDateTime DefaultClock() { return QDateTime(QDate(2026, 12, 14), QTime(9, 20)); }

class DataModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CopyCheckedFolder(home.dataFolder()));
    // Timeouts are fractions of a day: 30.0 / 1440 is 30 minutes.
    SetAdmin(3, 30.0 / 1440, false);
    SetRegistry("\\Software\\Quillmarsh\\Velmorant\\Settings", "first_started", "1");
    velm::SetApplicationTitle("Velmorant");
  }
  void TearDown() override {
    // The module holds callbacks and pointers into this fixture, so it goes while they still
    // exist.
    dm.reset();
    // A log-in that ends without a user leaves the title "terminate", which must not reach the
    // next test.
    velm::SetApplicationTitle("Velmorant");
  }

  // Uses a connection of its own, so it works beside a running module. A fatal assertion inside f
  // returns from f only; the table is still closed.
  template <class F>
  void WithTable(const QString& name, F&& f) {
    TAdsConnection conn;
    conn.SetConnectPath(home.dataFolder());
    conn.Connect();
    TAdsTable t(&conn);
    t.SetTableName(name);
    OpenEncryptedTable(t);
    f(t);
    CloseEncryptedTable(t);
  }

  // Edits the first row if there is one, so a test's own call replaces the values from SetUp
  // instead of adding a second row.
  void SetAdmin(int depth, double timeout, bool allowUnexpired) {
    WithTable("admin", [&](TAdsTable& t) {
      t.First();
      if (t.IsEmpty()) t.Append(); else t.Edit();
      t.FieldByName("HISTORY_DOMAIN_DEPTH")->SetAsInteger(depth);
      t.FieldByName("SESSION_TIMEOUT")->SetAsFloat(timeout);
      t.FieldByName("SESSION_ALLOW_UNEXPIRED")->SetAsBoolean(allowUnexpired);
      t.Post();
    });
  }

  int AddUser(const QString& name, const QString& password, bool advancedAudit = false,
              const QString& session = QString(), double lastAccess = 0) {
    int id = 0;
    WithTable("users", [&](TAdsTable& t) {
      t.Append();
      t.FieldByName("USERNAME")->SetAsString(name);
      t.FieldByName("PASSWORD")->SetAsString(Md5Of(password));
      t.FieldByName("FIRST")->SetAsString(name + " first");
      t.FieldByName("ADVANCED_AUDIT")->SetAsBoolean(advancedAudit);
      if (!session.isEmpty()) t.FieldByName("SESSION")->SetAsString(session);
      if (lastAccess != 0) t.FieldByName("SESSION_LASTACCESS")->SetAsFloat(lastAccess);
      t.Post();
      // Read after Post because the id is not set here but assigned by the table.
      id = t.FieldByName("USERID")->AsInteger();
    });
    return id;
  }

  // Appends a row on each call. The mask covers the whole week, one character for each hour.
  void SetPolicy(int userId, const QString& mask) {
    WithTable("user_policy", [&](TAdsTable& t) {
      t.Append();
      t.FieldByName("USER_ID")->SetAsInteger(userId);
      t.FieldByName("DAY")->SetAsString(mask);
      t.Post();
    });
  }

  static void SetRegistry(const QString& key, const QString& name, const QString& value) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString(name, value);
  }
  // A missing key reads as an empty string, just as an empty value does.
  static QString ReadRegistry(const QString& key, const QString& name) {
    TRegistry reg;
    return reg.OpenKeyReadOnly(key) ? reg.ReadString(name) : QString();
  }

  // Event ids in the order written.
  std::vector<int> Events() {
    std::vector<int> ids;
    WithTable("event", [&](TAdsTable& t) {
      for (t.First(); !t.Eof(); t.Next()) ids.push_back(t.FieldByName("EVENT_ID")->AsInteger());
    });
    return ids;
  }

  // Stops short of the log-in, so a test can still change the module before calling
  // DataModuleCreate.
  TdmKestrova& MakeModule() {
    dm = std::make_unique<TdmKestrova>();
    dmKestrova = dm.get();
    // The clock is read at each call, so a test moves the module's time by assigning to it.
    dm->Now = [this] { return clock; };
    dm->Dialogs = &dialogs;
    dm->LoginDialogFactory = [this] { return std::make_unique<ScriptedLoginDialog>(&login); };
    return *dm;
  }

  TdmKestrova& Start() {
    MakeModule().DataModuleCreate();
    return *dm;
  }

  QString Log() {
    QFile f(velm::LogFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  TempHome home;
  RecordingDialogs dialogs;
  ScriptedLogin login;
  QDateTime clock = DefaultClock();
  // The main window as the data module sees it: window.exists, window.closeRequests…
  FakeMainWindow window;
  std::unique_ptr<TdmKestrova> dm;
};

}  // namespace velm::test
