#pragma once
// A program folder past its first start, as the installation leaves it: the
// tables made by the checker's run, the admin values, one user whose saved
// session the start takes up without asking, and the registry values of a
// finished first start. Also the way to start the built program on it.
#include <gtest/gtest.h>

#include "store/tests/DataModuleSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>

namespace velm::test {

struct PreparedUser {
  QString name = QStringLiteral("tester");
  bool advancedAudit = false;
  QString dayMask;  // permitted hours; empty = no policy row (always allowed)
};

// Sets fields of a table's first row (made when there is none), or of a new row.
inline int EditTable(TAdsConnection& conn, const char* table, bool append, const std::function<void(TAdsTable&)>& f) {
  TAdsTable t(&conn);
  t.SetTableName(table);
  OpenEncryptedTable(t);
  t.First();
  if (append || t.IsEmpty())
    t.Append();
  else
    t.Edit();
  f(t);
  t.Post();
  const TField* key = t.FindField("USERID");
  const int id = key ? key->AsInteger() : 0;
  CloseEncryptedTable(t);
  return id;
}

// Returns the user's id (0 when the folder could not be prepared).
inline int PrepareLoggedInHome(const QString& dataFolder, const PreparedUser& user = {}) {
  if (!CopyCheckedFolder(dataFolder)) return 0;
  TAdsConnection conn;
  conn.SetConnectPath(dataFolder);
  conn.Connect();
  // The checker may already have written the admin row: its values are set either way.
  EditTable(conn, "admin", false, [](TAdsTable& t) {
    t.FieldByName("HISTORY_DOMAIN_DEPTH")->SetAsInteger(3);
    t.FieldByName("SESSION_TIMEOUT")->SetAsFloat(1);
    t.FieldByName("SESSION_ALLOW_UNEXPIRED")->SetAsBoolean(true);
  });
  const int id = EditTable(conn, "users", true, [&](TAdsTable& t) {
    t.FieldByName("USERNAME")->SetAsString(user.name);
    t.FieldByName("PASSWORD")->SetAsString(Md5Of(user.name));
    t.FieldByName("SESSION")->SetAsString("0123456789");
    t.FieldByName("ADVANCED_AUDIT")->SetAsBoolean(user.advancedAudit);
  });
  if (!user.dayMask.isEmpty())
    EditTable(conn, "user_policy", true, [&](TAdsTable& t) {
      t.FieldByName("USER_ID")->SetAsInteger(id);
      t.FieldByName("DAY")->SetAsString(user.dayMask);
    });
  TRegistry reg;
  if (!reg.OpenKey("\\Software\\Quillmarsh\\Velmorant\\Settings", true)) return 0;
  reg.WriteString("first_started", "1");
  reg.WriteString("check_def_browser", "0");  // no default-browser question in scripted runs
  reg.WriteString("startup_tips", "0");  // no modal tip window in the way of a scripted run
  if (!reg.OpenKey("\\Software\\Quillmarsh\\Velmorant", true)) return 0;
  reg.WriteString("username", user.name);
  reg.WriteString("session_id", "0123456789");
  reg.WriteString("session_unexpired", "1");
  return id;
}

// build/bin beside build/tests when the environment does not name it.
inline QString ProgramPath() {
  QString bin = qEnvironmentVariable("VELM_BIN_DIR");
  if (bin.isEmpty()) bin = QCoreApplication::applicationDirPath() + "/../bin";
  return QDir(bin).absoluteFilePath("Velmorant");
}

// The environment of a program started on the test's folders, with a private
// runtime folder for its single-instance socket.
inline QProcessEnvironment ProgramEnvironment(const TempHome& home, const QTemporaryDir& dir) {
  QDir(dir.path()).mkpath("runtime");
  ::chmod(QFile::encodeName(dir.path() + "/runtime").constData(), 0700);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VELMORANT_HOME", home.programFolder());
  env.insert("XDG_CONFIG_HOME", home.configFolder());
  env.insert("XDG_RUNTIME_DIR", dir.path() + "/runtime");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
  env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  return env;
}

}  // namespace velm::test
