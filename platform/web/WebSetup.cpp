#include "platform/web/WebSetup.h"

#include "platform/core/ProgramFolder.h"
#include "platform/web/InternalHost.h"
#include "platform/web/RequestInterceptor.h"

#include <QBuffer>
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
  RegisterEmptyImageScheme();

  QStringList rules;
  InternalHost& host = InternalHost::instance();
  if (host.reserve(options.internalHost))
    rules << QString("MAP %1 127.0.0.1:%2").arg(host.hostName()).arg(host.port());
  rules << options.extraResolverRules;

  QString flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
  auto add = [&flags](const QString& flag) { flags += (flags.isEmpty() ? "" : " ") + flag; };
  if (!rules.isEmpty()) add("--host-resolver-rules=\"" + rules.join(", ") + "\"");
  for (const QString& f : options.extraChromiumFlags) add(f);
  const qsizetype separator = options.commandLine.indexOf("--webEngineArgs");
  if (separator >= 0)
    for (const QString& f : options.commandLine.mid(separator + 1)) add(f.contains(' ') ? '"' + f + '"' : f);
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
      p->installUrlSchemeHandler(kEmptyImageScheme, new EmptyImageSchemeHandler(p));
    }
    return p;
  }();
  return profile;
}

bool IsCommandScheme(const QString& url) {
  return url.startsWith("zaziv:", Qt::CaseInsensitive) || url.startsWith("velmorant:", Qt::CaseInsensitive);
}

}  // namespace velm::web
