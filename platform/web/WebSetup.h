#pragma once
#include <QString>
#include <QList>
#include <QStringList>

#include <functional>

class QWebEngineProfile;
class QWebEngineSettings;
class QUrl;

namespace velm::web {

struct WebSetupOptions {
  QString internalHost = "velmorant";
  // More host-resolver rules after the internal host's, e.g. tests keep every
  // other name off the network with kOfflineResolverRules.
  QStringList extraResolverRules;
  QStringList extraChromiumFlags;
  // The program's arguments: what follows "--webEngineArgs" is kept (WebEngine
  // itself ignores those once the flags variable is set).
  QStringList commandLine;
};

// The scheme of the pages' script dialogs (registered by PrepareBeforeApplication).
inline constexpr const char* kDialogScheme = "velm-dialog";
// The scheme whose every address answers with the internal empty image; the
// request filter sends advertisements there (in place of the internal host's
// plain-http address, which pages loaded over https may not use).
inline constexpr const char* kEmptyImageScheme = "velmorant-empty";
inline constexpr const char* kEmptyImageAddress = "velmorant-empty:image.gif";

// Sends every host name but loopback nowhere.
inline constexpr const char* kOfflineResolverRules = "MAP * ~NOTFOUND, EXCLUDE 127.0.0.1";

// Call once before the application object exists: registers the `zaziv` and
// `velmorant` URL schemes, reserves the internal host's loopback port and
// adds the host-resolver rule that sends the internal host there to
// QTWEBENGINE_CHROMIUM_FLAGS (which WebEngine reads in preference to
// --webEngineArgs).
void PrepareBeforeApplication(const WebSetupOptions& options = {});
// The engine's flags: `environmentFlags` (QTWEBENGINE_CHROMIUM_FLAGS as the
// user set it) with one --host-resolver-rules holding the program's rules,
// then the user's own (from the variable and after "--webEngineArgs"), then
// the options' extra ones; then the options' extra flags and the engine
// arguments of the command line.
QString ChromiumFlags(const QString& environmentFlags, const QStringList& programRules, const WebSetupOptions& options);
bool IsPrepared();

// Why the web engine would not start here (its helper program or resources
// missing, or root with the sandbox on), with the file concerned; empty when
// nothing stands in its way. The engine itself would end the process
// without a word.
QString EngineStartProblem(QString* file);
// WebEngine's sandbox cannot run as root: for root (and unless the
// environment already decides) it is switched off, and SandboxSwitchedOff()
// tells the start-up so it can say so in the program log. Called by
// PrepareBeforeApplication with the process's own user.
bool SwitchSandboxOffForRoot(bool runningAsRoot);
bool SandboxSwitchedOff();
inline constexpr const char* kSandboxOffLogLine =
    "The program runs as root: WebEngine's sandbox is switched off (it cannot run as root).";

// The web profile of the user logged in now: cookies, storage and cache of
// that user alone, in UserProfileFolder(). Before a log-in and after a
// log-out it is a profile of nobody's that keeps nothing on disk. Every
// profile has the request filter and the scheme handlers installed. Needs
// the application object.
QWebEngineProfile* CurrentProfile();
// The profile of `userId` (0: nobody's) is the one in use from now on: pages
// made later take it, and each open browser takes a new page on it
// (TEmbeddedWB). The profile left sends no request from then on, whatever
// of it still runs, until it is in use again. User ids are never reused, so a folder named after one is
// that user's for good.
void UseProfileOf(int userId);
int ProfileUserId();
// DataFolder()/web/users/<id>.
QString UserProfileFolder(int userId);
// Every profile made in this run, nobody's among them.
QList<QWebEngineProfile*> ProfilesOfRun();
// Runs `setUp` on each profile made so far and on each made later, so every
// profile gets the same set-up.
void SetUpEveryProfile(const std::function<void(QWebEngineProfile*)>& setUp);
// Runs `switched` after each change of the profile new pages take.
void WhenProfileSwitches(const std::function<void()>& switched);

// A local (file:) page reads no other local file and reaches no remote
// address; set on the profile and on every page the program makes. With
// `ownFolder` (a page the user opened, never a window a page opened, which
// its opener's script could read) the engine asks the request filter for the
// page's files, which lets through only what MayLoadLocalFile (LocalSite.h)
// allows.
void IsolateLocalFiles(QWebEngineSettings* settings, bool ownFolder = false);

// Addresses a page can show: http, https, file and ftp (letter case ignored).
bool IsPageAddress(const QString& url);

}  // namespace velm::web
