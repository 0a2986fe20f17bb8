#include "platform/web/WebSetup.h"

#include "platform/core/ProgramFolder.h"
#include "platform/web/InternalHost.h"
#include "platform/web/RequestInterceptor.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace velm::web {
namespace {

bool g_prepared = false;

// Command schemes are run by the shell and cancelled in before-navigate; a
// request that still reaches the network layer is refused.
class CommandSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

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

  QStringList rules;
  InternalHost& host = InternalHost::instance();
  if (host.reserve(options.internalHost))
    rules << QString("MAP %1 127.0.0.1:%2").arg(host.hostName()).arg(host.port());
  rules << options.extraResolverRules;

  QString flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
  auto add = [&flags](const QString& flag) { flags += (flags.isEmpty() ? "" : " ") + flag; };
  if (!rules.isEmpty()) add("--host-resolver-rules=\"" + rules.join(", ") + "\"");
  for (const QString& f : options.extraChromiumFlags) add(f);
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.toLocal8Bit());
}

bool IsPrepared() { return g_prepared; }

QWebEngineProfile* SharedProfile() {
  static QWebEngineProfile* profile = [] {
    InternalHost::instance().start();
    auto* p = new QWebEngineProfile("Velmorant", QCoreApplication::instance());
    const QString root = QDir(velm::DataFolder()).filePath("web");
    QDir().mkpath(root);
    p->setPersistentStoragePath(root + "/storage");
    p->setCachePath(root + "/cache");
    p->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    p->setUrlRequestInterceptor(new RequestInterceptor(p));
    if (g_prepared) {
      p->installUrlSchemeHandler("zaziv", new CommandSchemeHandler(p));
      p->installUrlSchemeHandler("velmorant", new CommandSchemeHandler(p));
    }
    return p;
  }();
  return profile;
}

bool IsCommandScheme(const QString& url) {
  return url.startsWith("zaziv:", Qt::CaseInsensitive) || url.startsWith("velmorant:", Qt::CaseInsensitive);
}

}  // namespace velm::web
