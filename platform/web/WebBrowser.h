#pragma once
// One browser interface for both engines: TEmbeddedWB (Qt WebEngine, the
// program's pages) and velm::web::HeadlessBrowser (Qt Network + gumbo, no
// rendering, no script). Events are Qt signals; arguments the handlers may
// change travel in a struct passed by pointer and are read back after the
// signal returns (connect with direct connections only). A handler that
// closes the page releases the browser with deleteLater(), never delete.
#include "platform/web/Dom.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>

namespace velm::web {

// Navigation flags.
enum NavigateFlag : int {
  navOpenInNewWindow = 0x1,
  navNoHistory = 0x2,
  navNoReadFromCache = 0x4,
  navNoWriteToCache = 0x8,
};

// Refresh levels.
enum RefreshLevel : int { REFRESH_NORMAL = 0, REFRESH_IFEXPIRED = 1, REFRESH_COMPLETELY = 3 };

// Load states (ReadyState).
enum ReadyStateValue : int {
  READYSTATE_UNINITIALIZED = 0,
  READYSTATE_LOADING = 1,
  READYSTATE_LOADED = 2,
  READYSTATE_INTERACTIVE = 3,
  READYSTATE_COMPLETE = 4,
};

// Download options: what a page may load and run.
enum DownloadControl : int {
  DLCTL_DLIMAGES = 0x10,
  DLCTL_VIDEOS = 0x20,
  DLCTL_BGSOUNDS = 0x40,
  DLCTL_NO_SCRIPTS = 0x80,
  DLCTL_NO_JAVA = 0x100,
  DLCTL_NO_RUNACTIVEXCTLS = 0x200,
  DLCTL_NO_DLACTIVEXCTLS = 0x400,
  DLCTL_PRAGMA_NO_CACHE = 0x4000,
  DLCTL_SILENT = 0x40000000,
};
inline constexpr int kDefaultDownloadOptions = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS;
// Why the option does nothing with the page engine here (ActiveX controls,
// Java applets), for the hint beside its disabled control; null for an
// option the engine has.
const char* MissingDownloadOptionHint(int option);
// Whether pages with `options` run what the "no …" member `noMember` stops
// (scripts, Java applets, ActiveX controls). What the engine here lacks never
// runs, whatever the stored option says, so its controls show it off.
bool FeatureRuns(int options, int noMember);

// User-interface options.
enum UserInterfaceOption : int {
  DOCHOSTUIFLAG_DIALOG = 0x1,
  DOCHOSTUIFLAG_DISABLE_HELP_MENU = 0x2,
  DOCHOSTUIFLAG_NO3DBORDER = 0x4,
  DOCHOSTUIFLAG_SCROLL_NO = 0x8,
  DOCHOSTUIFLAG_OPENNEWWIN = 0x20,
  DOCHOSTUIFLAG_FLAT_SCROLLBAR = 0x80,
  DOCHOSTUIFLAG_ENABLE_FORMS_AUTOCOMPLETE = 0x4000,
};

// ExecWB command ids and options.
enum ExecCommand : int {
  OLECMDID_SAVE = 3,
  OLECMDID_SAVEAS = 4,
  OLECMDID_PRINT = 6,
  OLECMDID_PRINTPREVIEW = 7,
  OLECMDID_PAGESETUP = 8,
  OLECMDID_PROPERTIES = 10,
  OLECMDID_CUT = 11,
  OLECMDID_COPY = 12,
  OLECMDID_PASTE = 13,
  OLECMDID_UNDO = 15,
  OLECMDID_SELECTALL = 17,
  OLECMDID_FIND = 32,
};
enum ExecOption : int {
  OLECMDEXECOPT_DODEFAULT = 0,
  OLECMDEXECOPT_PROMPTUSER = 1,
  OLECMDEXECOPT_DONTPROMPTUSER = 2,
};

// CommandStateChange ids.
enum CommandStateId : int { CSC_NAVIGATEFORWARD = 1, CSC_NAVIGATEBACK = 2, CSC_UPDATECOMMANDS = -1 };

// Results of ShowContextMenu: S_OK suppresses the engine's menu (the
// handler showed its own), S_FALSE lets the engine show its menu.
inline constexpr int S_OK_RESULT = 0;
inline constexpr int S_FALSE_RESULT = 1;

// Why a navigation failed (NavigateError).
enum class NavigateErrorKind { HostNotFound, HttpError, TimedOut, Refused, TooLarge, BadAddress, Other };

// The engine's own page for a failed navigation: NavigateComplete2 and
// DocumentComplete report these addresses (kind + "#" + the failed URL), so
// handlers can recognise and replace them as they would the platform's pages.
inline constexpr const char* kErrorPageDns = "res://velmorant-engine/dnserror.htm";
inline constexpr const char* kErrorPage404 = "res://velmorant-engine/http_404.htm";
inline constexpr const char* kErrorPageCancelled = "res://velmorant-engine/navcancl.htm";

class WebBrowser;

struct BeforeNavigate2Args {
  QString url;
  int flags = 0;
  QString targetFrameName;
  QByteArray postData;
  QString headers;
  bool topLevel = true;  // false for a frame's navigation
  bool cancel = false;
  // True when the program itself asked for it (Navigate); false for what the
  // page started (links, forms, scripts, frames, new windows).
  bool fromProgram = false;
  // The engine says one of the program's own documents (the internal host)
  // started it, in this window and in a window no page opened. Never set for
  // redirects, history steps, frames or navigations another window started.
  bool fromProgramPage = false;
  // The program loads again the address of a page renewed for the user now
  // logged in (or for nobody), as the page shows: the last user's document
  // went at the switch. A handler that cancels it leaves the page blank at
  // its address until it next shows or is refreshed.
  bool pageRenewed = false;
};

// An address for another program of the desktop (mailto:, ssh:, a
// vendor's scheme) that a page asked for. The engine never hands it over
// itself; the handler decides (CommandGate::ExternalStepFor) and may ask the
// user: it is raised on a later turn than the page's request.
struct ExternalAddressArgs {
  QString url;
  QString pageUrl;           // the page that asked
  bool userGesture = false;  // the user's own click or key on the page just before
  QString site;              // the name of the site whose document asked, fit for a question
};

struct NewWindow2Args {
  QString url;                     // what the new window will show (may be empty)
  WebBrowser* browser = nullptr;   // set by the handler: the browser to open it in
  bool cancel = false;
  // The user's click or key opened the window; false when the page's script
  // did on its own, which makes the window a pop-up.
  bool userGesture = false;
};

// Windows a page's script opens without the user's click or key (pop-ups)
// are limited, however the pop-up rules answer: one page opens at most this
// many in any second, and all pages together keep at most
// kDefaultScriptWindowLimit of them open (their own pop-ups included). The
// rest are refused before NewWindow2 and reported to the refused-window
// handler. A window the user opened is never limited. Set once at start
// from the program's settings.
inline constexpr int kDefaultWindowsPerSecond = 3;
inline constexpr int kDefaultScriptWindowLimit = 20;
void SetWindowsPerSecond(int count);
int WindowsPerSecond();
void SetScriptWindowLimit(int count);
int ScriptWindowLimit();
// Script-opened windows open now.
int OpenScriptWindows();
// Called at once, inside the engine's handler: count and return; anything
// slower belongs on a later turn of the event loop.
void SetRefusedWindowHandler(std::function<void(WebBrowser* opener, const QString& url)> handler);

struct ScriptErrorArgs {
  QString line, character, code, message, url;
  bool continueScript = true;
  bool showDialog = false;
};

struct ShowContextMenuArgs {
  int id = 0;  // what was clicked: 0 default, 1 image, 2 control, 4 text selection, 5 link
  QPoint screenPoint;
  Element element;      // the element under the pointer (may be null)
  QString linkUrl;      // the link under the pointer
  Qt::KeyboardModifiers modifiers;  // the keys held at the right click
  int result = S_FALSE_RESULT;
};

struct CloseQueryArgs {
  bool canClose = true;
};

struct NavigateErrorArgs {
  QString url;
  NavigateErrorKind kind = NavigateErrorKind::Other;
  int statusCode = 0;
  QString message;
  bool cancel = false;  // true: show no error page
};

// An entry of the travel log.
struct TravelEntry {
  QString title;
  QString url;
};
enum TravelDirection : int { TLEF_RELATIVE_BACK = 0x10, TLEF_RELATIVE_FORE = 0x20 };

// The security zone of an address: there are no Windows zones on Linux, so
// the layer classifies by address: 0 this computer (file:, the internal host,
// loopback), 1 local intranet (a host without dots, private addresses),
// 3 internet (everything else). 2 (trusted) and 4 (restricted) never occur.
struct ZoneInfo {
  int zone = 3;
  QString displayName;
  QString description;
};
ZoneInfo UrlZone(const QString& url);

// A search in the page: the match now selected (1-based, 0 none) and how many there are.
struct FindResult {
  int active = 0;
  int count = 0;
};

class FindBox;

class WebBrowser : public QWidget {
  Q_OBJECT
 public:
  explicit WebBrowser(QWidget* parent = nullptr);
  ~WebBrowser() override;

  // The page id.
  int Tag = 0;

  // Navigation.
  virtual void Navigate(const QString& url, int flags = 0, const QString& targetFrameName = {},
                        const QByteArray& postData = {}, const QString& headers = {}) = 0;
  // A navigation the page itself asked for (a link or form it followed, a
  // new window it opened): handlers see it as not the program's own.
  void NavigateFromPage(const QString& url, int flags = 0, const QString& targetFrameName = {},
                        const QByteArray& postData = {}, const QString& headers = {});
  virtual void GoBack() = 0;     // errors are swallowed
  virtual void GoForward() = 0;
  void GoHome();                 // navigates to HomeUrl
  virtual void Stop() = 0;
  void Refresh() { Refresh2(REFRESH_NORMAL); }
  virtual void Refresh2(int level) = 0;
  QString HomeUrl = "http://velmorant/about";

  // State.
  virtual bool Busy() const = 0;
  virtual int ReadyState() const = 0;
  virtual QString LocationURL() const = 0;
  virtual QString LocationName() const = 0;
  // The document of the top frame: null before the first document completed.
  virtual Document document() = 0;
  // Whether a document has been loaded at all (cheap: no snapshot taken).
  virtual bool HasDocument() const { return false; }
  // Takes a new snapshot of the live document (waits for the engine).
  virtual Document refreshDocument() = 0;
  virtual QList<TravelEntry> travelEntries(int direction) const = 0;
  virtual bool travelTo(int offset) = 0;  // relative: -1 back one, 1 forward one
  virtual bool CanGoBack() const = 0;
  virtual bool CanGoForward() const = 0;

  // Options.
  bool Offline() const { return offline_; }
  virtual void setOffline(bool on) { offline_ = on; }
  int Zoom() const { return zoom_; }       // 0 (smallest) .. 4 (largest), 2 normal
  virtual void setZoom(int level);
  int ZoomValue() const;                   // percent
  int DownloadOptions() const { return downloadOptions_; }
  virtual void setDownloadOptions(int options) { downloadOptions_ = options; }
  int UserInterfaceOptions() const { return uiOptions_; }
  virtual void setUserInterfaceOptions(int options) { uiOptions_ = options; }
  bool RegisterAsBrowser = false;
  bool ReplaceCaption = true;
  int HelpContext = 0;
  // Navigation gives up after this many milliseconds (NavigateError TimedOut).
  int NavigationTimeoutMs = 60000;

  // Commands. Returns false when the command does nothing in this engine.
  virtual bool ExecWB(int command, int option, const QVariant& input = {}) = 0;
  virtual bool printFrame(int frameIndex) = 0;
  // Selects the next (or previous) match of the text in the page, wrapping
  // at either end, and answers with the count; an empty text clears the
  // marks. The answer may come later (WebEngine answers asynchronously).
  virtual void FindInPage(const QString& text, bool backward, bool matchCase,
                          std::function<void(const FindResult&)> done);
  // The browser's own find box over this page, made on first use; a text
  // given is searched at once.
  FindBox* ShowFindBox(const QString& text = {});
  // The element a page menu was opened over: a command of that menu works
  // on it. Null outside such a menu.
  Element ContextElement;
  // Writes the current document's source to a file (not remembered as the page's file).
  virtual bool saveSource(const QString& fileName, QString* error = nullptr) = 0;
  QString PrintHeader, PrintFooter;
  bool PrintPortrait = true;
  void printHeaderFooter(const QString& header, const QString& footer) { PrintHeader = header; PrintFooter = footer; }
  // The desktop's mail, news, calendar and address-book programs.
  bool ShowMailClient();
  bool ShowNewsClient();
  bool ShowCalendar();
  bool ShowAddressBook();

  ZoneInfo zone(const QString& url) const { return UrlZone(url); }
  // A key press the page should treat as Enter in a form (the shell forwards it).
  virtual bool handleEnterKey() = 0;
  // Moves the browser into another parent widget (a pop-up window into a sheet).
  void reparent(QWidget* newParent);
  // Downloads of this browser still running.
  virtual int activeDownloads() const = 0;
  // The browser holds a window a page opened (or one such a window opened):
  // no command runs in it, whatever it shows, for as long as it lives.
  bool OpenedByPage() const { return openedByPage_; }
  // The engine's own page for the top document's failed navigation, as
  // NavigateComplete2 reported it (kind + "#" + the failed URL); empty while
  // the top document is anything else. Only this page stands for a failure:
  // a frame may carry any address.
  QString ErrorPage() const { return errorPage_; }

 signals:
  void BeforeNavigate2(velm::web::WebBrowser* sender, velm::web::BeforeNavigate2Args* args);
  void NewWindow2(velm::web::WebBrowser* sender, velm::web::NewWindow2Args* args);
  void NavigateComplete2(velm::web::WebBrowser* sender, const QString& url);
  // For every frame's document and then for the top document (topLevel true).
  void DocumentComplete(velm::web::WebBrowser* sender, const QString& url, bool topLevel);
  void NavigateError(velm::web::WebBrowser* sender, velm::web::NavigateErrorArgs* args);
  void DownloadBegin(velm::web::WebBrowser* sender);
  void DownloadComplete(velm::web::WebBrowser* sender);
  void ProgressChange(velm::web::WebBrowser* sender, int progress, int progressMax);
  void StatusTextChange(velm::web::WebBrowser* sender, const QString& text);
  void TitleChange(velm::web::WebBrowser* sender, const QString& text);
  void CommandStateChange(velm::web::WebBrowser* sender, int command, bool enable);
  void ScriptError(velm::web::WebBrowser* sender, velm::web::ScriptErrorArgs* args);
  void ShowContextMenu(velm::web::WebBrowser* sender, velm::web::ShowContextMenuArgs* args);
  void CloseQuery(velm::web::WebBrowser* sender, velm::web::CloseQueryArgs* args);  // the page asked to close
  void OnQuit(velm::web::WebBrowser* sender);
  void WindowResize(velm::web::WebBrowser* sender, const QRect& geometry);
  void FileDownload(velm::web::WebBrowser* sender, const QString& url, bool* cancel);
  // A web page's navigation or window to the program's own host was refused.
  void NavigationRefused(velm::web::WebBrowser* sender, const QString& url);
  void ExternalAddress(velm::web::WebBrowser* sender, const velm::web::ExternalAddressArgs& args);

 protected:
  // Raises NewWindow2 for a window this page asks for. A pop-up (no user
  // gesture) over the page's windows of the last second or over the open
  // script windows is refused (args->cancel) and reported to the
  // refused-window handler.
  void raiseNewWindow(NewWindow2Args* args);
  // Raises the back/forward command states when they changed.
  void updateCommandStates(bool canBack, bool canForward);
  bool fromPage_ = false;  // inside NavigateFromPage
  QString errorPage_;
  bool openedByPage_ = false;
  bool offline_ = false;
  int zoom_ = 2;
  int downloadOptions_ = kDefaultDownloadOptions;
  int uiOptions_ = 0;

 private:
  int lastBack_ = -1, lastForward_ = -1;
  std::deque<qint64> windowTimes_;
  FindBox* findBox_ = nullptr;  // a child: goes with the browser  // when this page's last windows were admitted (ms)
};

}  // namespace velm::web
