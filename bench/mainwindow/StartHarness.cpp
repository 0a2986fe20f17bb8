/*
 * Prepares the folders a browser start runs in, then starts the program as a child process and
 * times it until the page's load handler fetches /done from the loopback server. The child learns
 * its folders through environment variables alone. A load is recognised by the request count
 * rising above its value before the start, so starts that share a StartPage must run one after
 * another. Once the program has started, its process tree is ended before a time is returned or
 * Failed is thrown.
 */
#include "bench/mainwindow/StartHarness.h"

#include "bench/support/BenchPair.h"
#include "checker/CheckRun.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DayNumber.h"
#include "platform/registry/Registry.h"
#include "store/Constantsu.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace velm::bench {

namespace {

// Written to the users row and to the registry's session_id; the two must match for the start to
// take the session up.
const QString kSession = QStringLiteral("Bn4[x;Q|7~");

StartFolders MakeFolders(const QString& root) {
  StartFolders folders{root};
  for (const char* d : {"/home", "/config", "/data", "/cache", "/run"}) QDir().mkpath(root + d);
  // XDG requires the runtime folder to be open to its owner alone, so the mode is set to 0700
  // whatever the umask gave.
  QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return folders;
}

// Fills one row between Edit or Append and Post. An admin row that exists is changed in place; for
// other tables each call adds a row.
template <class F>
void AppendRow(TAdsConnection& conn, const QString& table, F&& fill) {
  TAdsTable t(&conn);
  t.SetTableName(table);
  OpenEncryptedTable(t);
  t.First();
  if (table == QLatin1String("admin") && !t.IsEmpty())
    t.Edit();
  else
    t.Append();
  fill(t);
  t.Post();
  CloseEncryptedTable(t);
}

// The process and every process below it (the web engine's helpers).
std::vector<pid_t> ProcessTree(pid_t root) {
  std::vector<pid_t> tree;
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t p = pending.back();
    pending.pop_back();
    tree.push_back(p);
    QDir tasks(QStringLiteral("/proc/%1/task").arg(p));
    // The kernel lists children under the thread that created them, so each thread's file is read.
    // The root stays at index 0, which EndStart relies on.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      std::ifstream in(tasks.filePath(task + "/children").toStdString());
      long child = 0;
      while (in >> child) pending.push_back(pid_t(child));
    }
  }
  return tree;
}

bool Gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // A zombie has ended; only its parent's wait is missing.
  const auto close = line.rfind(')');
  // The name in parentheses may itself hold spaces or parentheses, so the state is looked for
  // after the last one: in "12 (a) b) Z 1" it is the Z.
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Ends the started program and waits until its helper processes have ended
// too: the next start must not share the machine with the last one's end.
void EndStart(QProcess& process) {
  // Taken before the program ends, since orphaned helpers get another parent and could not be
  // found afterwards. If the program has already ended, its id is 0 and the tree holds just that;
  // the loops below start at 1, so kill(0), which signals this process's own group, is never
  // reached.
  const std::vector<pid_t> tree = ProcessTree(pid_t(process.processId()));
  process.terminate();
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished(5000);
  }
  const auto allGone = [&] {
    for (size_t i = 1; i < tree.size(); ++i)
      if (!Gone(tree[i])) return false;
    return true;
  };
  if (velm::test::WaitUntil(allGone, 10000, 2)) return;
  for (size_t i = 1; i < tree.size(); ++i) kill(tree[i], SIGKILL);
  velm::test::WaitUntil(allGone, 5000, 2);
}

}  // namespace

StartFolders PrepareEmptyFolders(const QString& root) { return MakeFolders(root); }

StartFolders PrepareVelmorantFolder(const QString& root) {
  const StartFolders folders = MakeFolders(root);
  // The first run creates the missing tables (and reports them missing);
  // the second must find everything in order.
  velm::CheckRun(folders.home()).Run();
  velm::CheckRun run(folders.home());
  run.Run();
  if (run.AnyError()) throw Failed("the checker's run reported errors, the first: " + run.ErrorLog().value(0).toStdString());
  TAdsConnection conn;
  conn.SetConnectPath(folders.home() + "/data");
  conn.Connect();
  AppendRow(conn, "admin", [](TAdsTable& t) {
    // As a fraction of a day, 1/48 is 30 minutes.
    t.FieldByName("SESSION_TIMEOUT")->SetAsFloat(1.0 / 48);
    t.FieldByName("SESSION_ALLOW_UNEXPIRED")->SetAsBoolean(true);
  });
  AppendRow(conn, "users", [](TAdsTable& t) {
    t.FieldByName("USERNAME")->SetAsString("bench");
    t.FieldByName("SESSION")->SetAsString(kSession);
    t.FieldByName("SESSION_LASTACCESS")->SetAsFloat(velm::NowDayNumber());
  });
  QDir().mkpath(folders.config() + "/Quillmarsh");
  TRegistry reg(folders.registryFile());
  reg.OpenKey("\\Software\\Quillmarsh\\Velmorant\\Settings", true);
  reg.WriteString("first_started", "1");
  reg.WriteString("check_def_browser", "0");  // no default-browser question in scripted runs
  // Each start measures the same work as the baseline's: no pages of the
  // previous start reopened, no tip window.
  reg.WriteString("tabs_reopen", "0");
  reg.WriteString("startup_tips", "0");
  reg.OpenKey("\\Software\\Quillmarsh\\Velmorant", true);
  reg.WriteString("username", "bench");
  reg.WriteString("session_id", kSession);
  reg.WriteString("session_unexpired", "1");
  return folders;
}

StartPage::StartPage() : server_(new velm::test::LoopbackHttpServer) {
  server_->setPage("/start", "<html><head><title>start</title></head><body onload=\"fetch('/done')\">"
                             "<h1>Start</h1><p>A small local page.</p></body></html>");
  server_->setPage("/done", "ok");
}

StartPage::~StartPage() { delete server_; }

QString StartPage::url() const { return server_->url("/start"); }

// The count is never reset; callers compare it with an earlier reading.
int StartPage::loads() const { return server_->requestCount("/done"); }

double SecondsToFirstPage(const QString& program, const StartFolders& folders, StartPage& page, int timeoutMs) {
  const int before = page.loads();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VELMORANT_HOME", folders.home());
  env.insert("XDG_CONFIG_HOME", folders.config());
  env.insert("XDG_DATA_HOME", folders.root + "/data");
  env.insert("XDG_CACHE_HOME", folders.root + "/cache");
  env.insert("XDG_RUNTIME_DIR", folders.root + "/run");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  if (geteuid() == 0) env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QProcess process;
  process.setProcessEnvironment(env);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  process.start(program, {page.url()});
  if (!process.waitForStarted(10000)) throw Failed(("cannot start " + program).toStdString());
  velm::test::WaitUntil(
      [&] { return page.loads() > before || process.state() == QProcess::NotRunning; }, timeoutMs, 2);
  // Read before EndStart, so the time to shut down is not counted.
  const double seconds = clock.nsecsElapsed() / 1e9;
  // Also read before EndStart, after which the two failures could not be told apart.
  const bool ended = process.state() == QProcess::NotRunning;
  EndStart(process);
  // Asked first, so a program that ended just after its page loaded still gives a time.
  if (page.loads() > before) return seconds;
  throw Failed(ended ? (program + " ended before its first page loaded").toStdString()
                     : (program + " did not reach its first page in time").toStdString());
}

}  // namespace velm::bench
