/*
 * Gives the admin tests a copy of the checked folder with an open connection to it, and stands in
 * for the log-in dialog. The table helpers go through WithTable, which opens a table, runs the
 * given code on it and closes it again, so rows are written and read apart from a console under
 * test. The scripted log-in hands back preset answers and notes what it was offered. PdfTextOf
 * turns a report into searchable text.
 */
#pragma once
// A program folder with every table made by the checker's run, and helpers
// that write users, permitted hours, events, tracking and audit rows into it.
#include <gtest/gtest.h>

#include "admin/Admin_maindm.h"
#include "admin/AuditReport.h"
#include "platform/ads/DayNumber.h"
#include "store/tests/DataModuleSupport.h"

#include <QProcess>

namespace velm::admin::test {

using velm::test::Md5Of;

// A report saved as PDF and read back as text.
inline QString PdfTextOf(TfrmQRAudit& report, const QString& pdf) {
  // A failure comes back as its own text, so a check for words of the report fails and prints the
  // cause. waitForFinished is also false when pdftotext can't be started.
  if (!report.SaveAsPdf(pdf)) return "no PDF written";
  QProcess p;
  p.start("pdftotext", {"-layout", pdf, "-"});
  if (!p.waitForFinished(60000)) return "pdftotext did not finish";
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Answers the log-in dialog with a choice and a password, or cancels.
struct ScriptedAdminLogin : AdminLoginPrompt {
  bool answer = true;
  int index = 0;
  QString password;
  std::vector<LoginChoice> offered;
  int shown = 0;
  bool Execute(const std::vector<LoginChoice>& choices, int* i, QString* p) override {
    ++shown;
    offered = choices;
    *i = index;
    *p = password;
    return answer;
  }
};

class AdminFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(velm::test::CopyCheckedFolder(home.dataFolder()));
    conn.SetConnectPath(home.dataFolder());
    conn.Connect();
  }

  template <class F>
  void WithTable(const QString& name, F&& f) {
    TAdsTable t(&conn);
    t.SetTableName(name);
    OpenEncryptedTable(t);
    // An ASSERT inside f leaves just f, so the table is still closed.
    f(t);
    CloseEncryptedTable(t);
  }

  int AddUser(const QString& name, const QString& password, bool admin = false) {
    int id = 0;
    WithTable("users", [&](TAdsTable& t) {
      t.Append();
      t.FieldByName("USERNAME")->SetAsString(name);
      // A null password leaves PASSWORD unset, while an empty one would store the digest of an
      // empty string.
      if (!password.isNull()) t.FieldByName("PASSWORD")->SetAsString(Md5Of(password));
      t.FieldByName("ADMIN")->SetAsBoolean(admin);
      t.Post();
      id = t.FieldByName("USERID")->AsInteger();
    });
    return id;
  }

  void SetRootDigest(const QString& digest) {
    WithTable("admin", [&](TAdsTable& t) {
      t.First();
      if (t.IsEmpty()) t.Append(); else t.Edit();
      t.FieldByName("ADMIN_PASSWORD")->SetAsString(digest);
      t.Post();
    });
  }

  void AddRow(const QString& table, const QVariantMap& values) {
    WithTable(table, [&](TAdsTable& t) {
      t.Append();
      for (auto it = values.begin(); it != values.end(); ++it) t.FieldByName(it.key())->SetValue(it.value());
      t.Post();
    });
  }

  int CountRows(const QString& table, const QString& filter = QString()) {
    int n = 0;
    WithTable(table, [&](TAdsTable& t) {
      if (!filter.isEmpty()) {
        t.SetFilter(filter);
        t.SetFiltered(true);
      }
      n = t.RecordCount();
    });
    return n;
  }

  void AddAudit(int user, const QString& path, const QDateTime& at, int hits, double days) {
    AddRow("audit", {{"USER_ID", user}, {"PATH", path}, {"ACCESS_TIME", at},
                     {"ACCESSES", hits}, {"TIME_SPEND", days}});
  }

  // Declared before conn, so that the connection is destroyed first and doesn't outlive the folder
  // object.
  velm::test::TempHome home;
  TAdsConnection conn;
};

}  // namespace velm::admin::test
