#include "platform/web/WebSetup.h"

#include <QUrl>

#include "platform/core/ProgramFolder.h"
#include "platform/web/InternalHost.h"
#include "platform/web/PageDownloads.h"
#include "platform/web/WaitingFiles.h"
#include "platform/web/RequestInterceptor.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace velm::web {
namespace {

bool g_prepared = false;
bool g_sandboxSwitchedOff = false;

// Command schemes are run by the shell and never loaded. A page's command
// navigation that may be the program's own is let through to its request,
// whose initiator the page's request filter hands to the page's browser
// (RequestInterceptor); here the request is aborted, which leaves the page
// as it was.
class CommandSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestAborted); }
};

// The empty image that replaces an advertisement, on a scheme of its own
// that counts as secure: pages loaded over https take it too, where a
// redirect to the plain-http internal host would be refused as mixed content.
class EmptyImageSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const InternalContent content = InternalHost::instance().serve(InternalHost::kEmptyImagePath);
    auto* buffer = new QBuffer(job);
    buffer->setData(content.body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(content.contentType.isEmpty() ? QByteArray("image/gif") : content.contentType, buffer);
  }
};

void RegisterEmptyImageScheme() {
  QWebEngineUrlScheme scheme(kEmptyImageScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void RegisterCommandScheme(const QByteArray& name) {
  QWebEngineUrlScheme scheme(name);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // No local-scheme flags: pages on the web must be able to link to commands.
  QWebEngineUrlScheme::registerScheme(scheme);
}

}  // namespace

void PrepareBeforeApplication(const WebSetupOptions& options) {
  if (g_prepared) return;
  g_prepared = true;
  RegisterCommandScheme("zaziv");
  RegisterCommandScheme("velmorant");
  {
    // The pages' script dialogs ask the program through this scheme (see
    // TEmbeddedWB): reachable from any page, whatever its own policies.
    QWebEngineUrlScheme scheme(kDialogScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
  }
  RegisterEmptyImageScheme();

  QStringList rules;
  InternalHost& host = InternalHost::instance();
  if (host.reserve(options.internalHost))
    rules << QString("MAP %1 127.0.0.1:%2").arg(host.hostName()).arg(host.port());
  const QString flags = ChromiumFlags(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"), rules, options);
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.toLocal8Bit());
  SwitchSandboxOffForRoot(::geteuid() == 0);
}

namespace {

QString Unquoted(const QString& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.mid(1, value.size() - 2);
  return value;
}

void AddRules(QStringList& rules, const QString& value) {
  for (const QString& rule : Unquoted(value).split(',', Qt::SkipEmptyParts))
    if (!rule.trimmed().isEmpty()) rules << rule.trimmed();
}

}  // namespace

QString ChromiumFlags(const QString& environmentFlags, const QStringList& programRules, const WebSetupOptions& options) {
  // The engine takes only the last --host-resolver-rules: every one given is
  // taken out and their rules join the program's, after its own (the first
  // rule that matches a name wins) and before the options' extra ones.
  static const QRegularExpression resolverFlag(QStringLiteral("--host-resolver-rules=(\"[^\"]*\"|'[^']*'|\\S*)"));
  QStringList userRules;
  QString flags = environmentFlags;
  for (QRegularExpressionMatch m = resolverFlag.match(flags); m.hasMatch(); m = resolverFlag.match(flags)) {
    AddRules(userRules, m.captured(1));
    flags.remove(m.capturedStart(), m.capturedLength());
  }
  QStringList engineArgs;
  const qsizetype separator = options.commandLine.indexOf("--webEngineArgs");
  if (separator >= 0)
    for (const QString& f : options.commandLine.mid(separator + 1)) {
      if (f.startsWith(QLatin1String("--host-resolver-rules="))) AddRules(userRules, f.mid(22));
      else engineArgs << f;
    }
  const QStringList rules = programRules + userRules + options.extraResolverRules;

  flags = flags.simplified();
  auto add = [&flags](const QString& flag) { flags += (flags.isEmpty() ? "" : " ") + flag; };
  if (!rules.isEmpty()) add("--host-resolver-rules=\"" + rules.join(", ") + "\"");
  for (const QString& f : options.extraChromiumFlags) add(f);
  for (const QString& f : engineArgs) add(f.contains(' ') ? '"' + f + '"' : f);
  return flags;
}

bool IsPrepared() { return g_prepared; }

void IsolateLocalFiles(QWebEngineSettings* settings, bool ownFolder) {
  // A page saved from the web and opened from disk must not read the user's
  // other files, nor send what it finds anywhere. Without the access the
  // engine loads no file for a local page at all (not even its pictures);
  // with it, local documents can reach one another, so it is given only
  // where no other page's script holds the window.
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, ownFolder);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
}

QString EngineStartProblem(QString* file) {
  // Where WebEngine itself looks: the environment first, then Qt's folders.
  QString process = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
  if (process.isEmpty())
    process = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
  const QFileInfo processInfo(process);
  if (!processInfo.isFile() || !processInfo.isExecutable()) {
    *file = process;
    return QStringLiteral("its helper program is missing or cannot be run");
  }
  QString resources = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
  if (resources.isEmpty()) resources = QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources");
  const QString pak = resources + QStringLiteral("/qtwebengine_resources.pak");
  if (!QFileInfo(pak).isReadable()) {
    *file = pak;
    return QStringLiteral("its resources are missing");
  }
  const QString flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") &&
      !flags.contains(QStringLiteral("--no-sandbox"))) {
    *file = process;
    return QStringLiteral("it does not run as root with its sandbox on (set QTWEBENGINE_DISABLE_SANDBOX=1 "
                          "or start the program as an ordinary user)");
  }
  return QString();
}

bool SwitchSandboxOffForRoot(bool runningAsRoot) {
  if (!runningAsRoot || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) return false;
  // WebEngine's sandbox cannot start for root and the first page would take
  // the whole program down without a word.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  g_sandboxSwitchedOff = true;
  std::fputs("Velmorant runs as root: WebEngine's sandbox is switched off.\n", stderr);
  return true;
}

bool SandboxSwitchedOff() { return g_sandboxSwitchedOff; }

namespace {

struct Profiles {
  QHash<int, QWebEngineProfile*> byUser;  // 0: nobody's
  // Set while the user's profile is not the one in use (its request filter reads it).
  QHash<int, std::shared_ptr<std::atomic<bool>>> left;
  QList<QWebEngineProfile*> made;
  int current = 0;
  std::vector<std::function<void(QWebEngineProfile*)>> setUps;
  std::vector<std::function<void()>> switchListeners;
};

Profiles& profiles() {
  static Profiles p;
  return p;
}

QWebEngineProfile* MakeProfile(int userId) {
  InternalHost::instance().start();
  // Downloads that runs which ended left waiting for an answer they never
  // got go, and the watch of this run's starts before its first download.
  static const bool waitingFilesWatched = (WaitingFiles::Start(), true);
  (void)waitingFilesWatched;
  QWebEngineProfile* p = nullptr;
  if (userId == 0) {
    // Nobody's: off the record, nothing of it reaches the disk.
    p = new QWebEngineProfile(QCoreApplication::instance());
  } else {
    p = new QWebEngineProfile(QStringLiteral("Velmorant-user-%1").arg(userId), QCoreApplication::instance());
    const QString root = UserProfileFolder(userId);
    QDir().mkpath(root);
    p->setPersistentStoragePath(root + "/storage");
    p->setCachePath(root + "/cache");
    p->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  }
  auto left = std::make_shared<std::atomic<bool>>(false);
  p->setUrlRequestInterceptor(new RequestInterceptor(p, nullptr, left));
  IsolateLocalFiles(p->settings());
  if (g_prepared) {
    p->installUrlSchemeHandler("zaziv", new CommandSchemeHandler(p));
    p->installUrlSchemeHandler("velmorant", new CommandSchemeHandler(p));
    p->installUrlSchemeHandler(kEmptyImageScheme, new EmptyImageSchemeHandler(p));
  }
  Profiles& all = profiles();
  all.byUser.insert(userId, p);
  all.left.insert(userId, left);
  all.made.append(p);
  // A copy: a set-up may add another.
  const auto setUps = all.setUps;
  for (const auto& setUp : setUps) setUp(p);
  return p;
}

}  // namespace

QString UserProfileFolder(int userId) {
  return QDir(velm::DataFolder()).filePath(QStringLiteral("web/users/%1").arg(userId));
}

QWebEngineProfile* CurrentProfile() {
  Profiles& all = profiles();
  if (QWebEngineProfile* p = all.byUser.value(all.current)) return p;
  return MakeProfile(all.current);
}

void UseProfileOf(int userId) {
  Profiles& all = profiles();
  const int id = qMax(0, userId);
  if (all.current == id) return;
  // Before any page moves: what the last user's profile still runs (a page
  // the engine has not let go yet, workers) sends nothing from now on.
  if (const auto left = all.left.value(all.current)) left->store(true);
  all.current = id;
  if (const auto left = all.left.value(id)) left->store(false);
  const auto listeners = all.switchListeners;
  for (const auto& switched : listeners) switched();
}

int ProfileUserId() { return profiles().current; }

QList<QWebEngineProfile*> ProfilesOfRun() { return profiles().made; }

void SetUpEveryProfile(const std::function<void(QWebEngineProfile*)>& setUp) {
  Profiles& all = profiles();
  all.setUps.push_back(setUp);
  const auto made = all.made;
  for (QWebEngineProfile* p : made) setUp(p);
}

void WhenProfileSwitches(const std::function<void()>& switched) { profiles().switchListeners.push_back(switched); }

bool IsPageAddress(const QString& url) {
  const QString scheme = QUrl(url.trimmed()).scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file") ||
         scheme == QLatin1String("ftp");
}

}  // namespace velm::web
