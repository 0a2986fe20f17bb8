#include "platform/web/EmbeddedWB.h"

#include "platform/core/Guard.h"
#include "platform/web/BrowserServices.h"
#include "platform/web/CommandGate.h"
#include "platform/web/InternalHost.h"
#include "platform/web/PageDialog.h"
#include "platform/web/QuestionText.h"
#include "platform/web/PageDownloads.h"
#include "platform/web/RequestInterceptor.h"
#include "platform/web/StartLoadOrder.h"
#include "platform/web/UserInput.h"
#include "platform/web/WebSetup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QBuffer>
#include <QHash>
#include <QUrlQuery>
#include <QUuid>
#include <utility>

using namespace velm::web;

namespace velm::web {

// The page of a TEmbeddedWB: hands navigation requests, script errors and
// script dialogs to the browser.
class EnginePage : public QWebEnginePage {
 public:
  // Marks the engine's own task, where no script of the page can answer.
  // The page it calls into stays while it runs, even when its browser has
  // taken another page meanwhile (a handler's dialog waited through a log-out).
  struct EngineTask {
    explicit EngineTask(TEmbeddedWB* b) : browser(b), page(b->page_) {
      ++browser->engineTaskDepth_;
      ++page->calls_;
    }
    ~EngineTask() {
      const bool last = --browser->engineTaskDepth_ == 0;
      if (--page->calls_ == 0 && page->retired_) page->deleteLater();
      if (last) emit browser->engineCallsEnded();
    }
    TEmbeddedWB* browser;
    EnginePage* page;
  };

  EnginePage(QWebEngineProfile* profile, TEmbeddedWB* owner) : QWebEnginePage(profile, owner), owner_(owner) {}

  // The page's request filter (its own, made with it).
  void setFilter(RequestInterceptor* filter) {
    filter_ = filter;
    setUrlRequestInterceptor(filter);
  }
  // Shows the window a page opened. The engine puts the window's contents in
  // place of this page's own, and they come without a request filter: the
  // window's requests would go unnoted (who asked, how) and unchecked
  // (offline, no-cache) unless the page's filter is given to them.
  void openWindow(QWebEngineNewWindowRequest& request) {
    request.openIn(this);
    setUrlRequestInterceptor(filter_);
  }

  // The browser took a page of another profile: this one hands nothing to it
  // any more, and goes as soon as the engine has left its calls into it.
  void retire(QObject* browserPart) {
    disconnect(this, nullptr, owner_, nullptr);
    disconnect(this, nullptr, browserPart, nullptr);
    owner_ = nullptr;
    triggerAction(Stop);
    if (calls_ == 0) {
      delete this;
      return;
    }
    // The engine is still inside a call into it (a handler's question or
    // notice waits in a loop of its own): until that returns, its documents
    // run nothing and ask for nothing more with the last user's cookies.
    setVisible(false);
    setLifecycleState(LifecycleState::Frozen);
    retired_ = true;
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (!owner_) return false;
    EngineTask task(owner_);
    return owner_->acceptNavigation(url, type, isMainFrame) && owner_;
  }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override {
    if (!owner_ || level != ErrorMessageLevel || !message.startsWith("Uncaught")) return;
    ScriptErrorArgs args{QString::number(line), "0", "0", message, source, true, false};
    {
      EngineTask task(owner_);
      emit owner_->ScriptError(owner_, &args);
    }
    if (!args.continueScript && owner_) {
      owner_->jsSuppressed_ = true;
      owner_->applySettings();
    }
  }
  // The engine's own dialogs wait in a nested event loop inside the engine's
  // task, which stops every page's loading until they are answered. Script
  // dialogs come through the dialog scheme instead (see kDialogPageScript); what
  // still arrives here (leaving a page, frames that cannot use the scheme)
  // is answered at once and asked on the page's own dialog.
  void javaScriptAlert(const QUrl& origin, const QString& msg) override {
    if (!owner_ || owner_->noteModalProbe(origin, msg)) return;
    if (owner_->DownloadOptions() & DLCTL_SILENT) return;
    owner_->pageDialog()->ask(PageDialogKind::Alert, InitiatorSiteName(origin), msg, {}, nullptr);
  }
  bool javaScriptConfirm(const QUrl& origin, const QString& msg) override {
    // Leaving the page asks here. The first request stays; "Leave" lets the
    // next one go and repeats the program's own navigation.
    if (!owner_ || owner_->DownloadOptions() & DLCTL_SILENT) return false;
    if (std::exchange(owner_->state_.leaveAllowed, false)) return true;
    QPointer<TEmbeddedWB> owner(owner_);
    const QString pending = owner_->state_.requestedUrl;
    owner_->pageDialog()->ask(PageDialogKind::Leave, InitiatorSiteName(origin), msg, {}, [owner, pending](bool leave, const QString&) {
      if (!owner || !leave) return;
      owner->state_.leaveAllowed = true;
      if (!pending.isEmpty() && pending != owner->LocationURL()) owner->Navigate(pending);
    });
    return false;
  }
  bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
  // A page's save picker: the engine makes the chosen file before it asks
  // whether the page may write to it, and no page writes to the user's files
  // here. Refused before the dialog, nothing is made.
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                          const QStringList& acceptedMimeTypes) override {
    if (mode == FileSelectSave || !owner_) return {};
    EngineTask task(owner_);  // the picker waits in a loop of its own
    return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
  }

 private:
  TEmbeddedWB* owner_;
  RequestInterceptor* filter_ = nullptr;
  int calls_ = 0;          // the engine's calls into this page under way
  bool retired_ = false;   // goes once they are over
};

// Answers the dialog requests of pages: "velm-dialog://<page token>/<kind>?m=<message>&v=<value>".
// The renderer of the asking page waits for the answer; nothing else does.
class DialogSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl url = job->requestUrl();
    TEmbeddedWB* browser = TEmbeddedWB::byDialogToken(url.host().toLatin1());
    if (!browser || job->requestMethod() != "GET") {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    if (url.path() == QLatin1String("/claim")) browser->noteClaim(job);
    else if (url.path() == QLatin1String("/user")) browser->noteUserStart(job);
    else browser->askFromScript(job);
  }
};

}  // namespace velm::web

namespace {

constexpr int kMaxSnapshotFrames = 1000;

// Put in every document of a page before its own scripts, in the page's
// world: alert, confirm and prompt hand their question to the channel script
// below with a synchronous DOM event and take its answer from another, so
// only this page's script waits. This world holds no secret: the page may
// wrap anything it calls. Without an answer the engine's own function is
// used; "x" means the page is being left, and its script is stopped.
const char* kDialogPageScript = R"JS(
(function () {
  var w = window, answer = null;
  var listen = EventTarget.prototype.addEventListener, dispatch = EventTarget.prototype.dispatchEvent;
  var Custom = CustomEvent, stringify = JSON.stringify, text = String;
  var nativeAlert = w.alert, nativeConfirm = w.confirm, nativePrompt = w.prompt;
  listen.call(w, 'velm-dialog-answer', function (e) { answer = e.detail; }, true);
  function wrap(kind, fallback, convert) {
    return function (message, value) {
      answer = null;
      var question = stringify([kind, message === undefined ? '' : text(message).slice(0, 4000),
                                value === undefined ? '' : text(value).slice(0, 4000)]);
      dispatch.call(w, new Custom('velm-dialog-ask', {detail: question}));
      var a = answer;
      answer = null;
      if (typeof a !== 'string') return fallback.apply(w, arguments);
      if (a === 'x') throw new Error('the page is being left');
      return convert(a);
    };
  }
  w.alert = wrap('alert', nativeAlert, function () { return undefined; });
  w.confirm = wrap('confirm', nativeConfirm, function (a) { return a.charAt(0) === '1'; });
  w.prompt = wrap('prompt', nativePrompt, function (a) { return a.charAt(0) === '1' ? a.slice(1) : null; });
})();
)JS";

// The channel to the program, in the layer's own world: the page's scripts
// can neither see the page token nor touch the request that carries it. Each
// document names itself with an id of its own, so that the questions of a
// document being left can be told from those of the next one, and sends its
// address with each question: a sandboxed document has no origin to name it.
// Before each question the channel calls the engine's own alert with a
// mark only this world knows: the engine passes it on only where it would
// show a dialog itself (never in a frame sandboxed without allow-modals, or
// in one inside it), and tells the asking document's origin with it. The
// program asks only a question whose mark came through.
const char* kDialogChannelScript = R"JS(
(function () {
  var base = '%1://%2/', probe = '%3', nativeAlert = window.alert;
  var id = '', asked = 0;
  for (var i = 0; i < 4; i++) id += Math.floor(Math.random() * 4294967296).toString(36);
  window.addEventListener('velm-dialog-ask', function (e) {
    var q;
    try { q = JSON.parse(e.detail); } catch (err) { return; }
    if (!Array.isArray(q) || q.length !== 3) return;
    var kind = q[0] === 'confirm' || q[0] === 'prompt' ? q[0] : 'alert';
    var mark = id + '.' + (++asked);
    try { nativeAlert.call(window, probe + mark); } catch (err) { return; }
    var x = new XMLHttpRequest();
    try {
      x.open('GET', base + kind + '?d=' + id + '&p=' + mark + '&m=' + encodeURIComponent(String(q[1]).slice(0, 4000)) +
                    '&v=' + encodeURIComponent(String(q[2]).slice(0, 4000)) + '&a=' + address(), false);
      x.send();
    } catch (err) { return; }
    if (x.status !== 200) return;
    window.dispatchEvent(new CustomEvent('velm-dialog-answer', {detail: x.responseText}));
  }, true);
  function address() { return encodeURIComponent(location.href.slice(0, 4000)); }
  // The engine names no frame when a page asks for another program, or for
  // a download in a document without an origin of its own: the document
  // claims the address once its navigation has left it, not cancelled, and
  // says when it left; the program names that document's site. Only the
  // engine's word counts: its navigate event, for this document's own
  // navigations (the page's script can make none), or, in a document
  // without an origin (which the engine gives no such events) or at its first
  // about:blank, its own link or form going to its own frame. The engine
  // hands another program's address on only after the user's click or key
  // in the document: one without it is not claimed.
  // The user's own action (his click or Enter on a link, button or form,
  // which the engine reports as trusted and user-initiated) starts a
  // navigation: told at once, before it leaves, so that the program knows a
  // download it becomes as his before the engine writes it. What the page's
  // script starts, also from its handler of his click or key, is not told.
  function userStarted(url) {
    var x = new XMLHttpRequest();
    try {
      x.open('GET', base + 'user?u=' + encodeURIComponent(String(url).slice(0, 4000)) + '&a=' + address(), false);
      x.send();
    } catch (err) {}
  }
  function otherProgram(url) { return !/^(https?|blob|data|about|file|filesystem|javascript):/i.test(url); }
  function worthClaiming(url) {
    if (otherProgram(url)) return navigator.userActivation.isActive;
    return self.origin === 'null' && !/^javascript:/i.test(url);
  }
  var leaving = [];
  function left(url, e) {
    try { url = new URL(url, document.baseURI).href; } catch (err) { return; }
    if (!worthClaiming(url) || leaving.length >= 16) return;
    if (!leaving.length) setTimeout(claimLeaving, 0);
    leaving.push([url, e, Date.now()]);
  }
  // Each claim waits for the program's answer: a page that navigates in a
  // flood goes no faster than the program hears its claims.
  function claimLeaving() {
    var all = leaving;
    leaving = [];
    for (var i = 0; i < all.length; i++) {
      var e = all[i][1];
      if (e.defaultPrevented || (e.signal && e.signal.aborted)) continue;
      var x = new XMLHttpRequest();
      try {
        x.open('GET', base + 'claim?u=' + encodeURIComponent(all[i][0].slice(0, 4000)) + '&t=' + all[i][2] +
                      '&f=' + (window === top ? 'top' : 'sub') + '&a=' + address(), false);
        x.send();
      } catch (err) {}
    }
  }
  if (self.origin !== 'null' && location.href !== 'about:blank' && typeof navigation === 'object' && navigation) {
    navigation.addEventListener('navigate', function (e) {
      if (!e.isTrusted) return;
      if (e.userInitiated && (e.navigationType === 'push' || e.navigationType === 'replace'))
        userStarted(e.destination.url);
      left(e.destination.url, e);
    });
    return;
  }
  var getAttribute = Element.prototype.getAttribute;
  var formAction = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, 'action').get;
  var activatable = {a: 1, area: 1, button: 1, input: 1, label: 1, select: 1, summary: 1, textarea: 1};
  function ownFrame(target) {
    if (!target) {
      var b = document.querySelector('base[target]');
      target = b ? getAttribute.call(b, 'target') : '';
    }
    target = String(target).toLowerCase();
    return target === '' || target === '_self' || (window === top && (target === '_top' || target === '_parent'));
  }
  // A click follows the first link or control on its way, when it is a mouse
  // click of the first button with no key that opens another window.
  // Without the engine's navigate event, the user's own is his trusted click
  // on a link, or on the button that sends a form.
  var clicked = null;
  window.addEventListener('click', function (e) {
    clicked = null;
    if (!(e instanceof MouseEvent) || e.button !== 0 || e.ctrlKey || e.shiftKey || e.metaKey || e.altKey) return;
    var path = e.composedPath();
    for (var i = 0; i < path.length; i++) {
      var n = path[i];
      if (!(n instanceof Element) || !activatable[n.localName]) continue;
      if (e.isTrusted) clicked = n;
      if ((n.localName === 'a' || n.localName === 'area') && typeof n.href === 'string' && n.href &&
          (n.hasAttribute('download') || ownFrame(getAttribute.call(n, 'target')))) {
        if (e.isTrusted) userStarted(n.href);
        left(n.href, e);
      }
      return;
    }
  }, true);
  // A form sent with GET goes to its action with its fields as the query
  // (for mail, spaces escaped rather than as +): the claim names that whole address. A named
  // submit button counts as the last field; where it is not, the claim
  // names an address the form does not go to, and so nothing.
  function sentTo(form, s, action) {
    var method = s && s.hasAttribute('formmethod') ? s.formMethod : form.method;
    if (method !== 'get') return action;
    var data = new FormData(form);
    if (s && s.name && s.type !== 'image') data.append(s.name, s.value);
    var query = new URLSearchParams(data).toString(), at = action.indexOf('#');
    var hash = at < 0 ? '' : action.slice(at), bare = at < 0 ? action : action.slice(0, at);
    if (/^mailto:/i.test(bare)) query = query.replace(/\+/g, '%' + '20');  // not a placeholder of arg()
    return bare.split('?')[0] + '?' + query + hash;
  }
  // Only the engine's own submit event sends a form.
  window.addEventListener('submit', function (e) {
    if (!e.isTrusted || !(e.target instanceof HTMLFormElement)) return;
    var s = e.submitter, action = s && s.hasAttribute('formaction') ? s.formAction : formAction.call(e.target);
    if (s && s === clicked && typeof action === 'string') userStarted(action);
    clicked = null;
    var target = s && s.hasAttribute('formtarget') ? getAttribute.call(s, 'formtarget') : getAttribute.call(e.target, 'target');
    if (typeof action === 'string' && ownFrame(target)) left(sentTo(e.target, s, action), e);
  }, true);
})();
)JS";

// Command navigations of one window let through to their request, which
// alone tells who started them. Bounded: a page that floods the window with
// command addresses loses the oldest.
constexpr int kMaxPendingCommands = 64;
constexpr qint64 kPendingCommandMs = 30000;
// How long a navigation asked for after Stop waits for the engine's own
// report of the stop before it goes ahead anyway.
constexpr int kStopReportWaitMs = 2000;
qint64 CommandClock() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

QHash<QByteArray, QPointer<TEmbeddedWB>>& DialogTokens() {
  static QHash<QByteArray, QPointer<TEmbeddedWB>> tokens;
  return tokens;
}

// Every browser of the run, to follow the profile in use.
QList<TEmbeddedWB*>& LiveBrowsers() {
  static QList<TEmbeddedWB*> browsers;
  return browsers;
}
constexpr int kMaxSnapshotDepth = 6;

bool HasControlCharacters(const QString& s) {
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
  return false;
}

QString JsString(const QString& s) {
  QString out = "\"";
  for (QChar c : s) {
    if (c == '"' || c == '\\') out += '\\' + QString(c);
    else if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029 || c == '<')
      out += QString("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
    else out += c;
  }
  return out + "\"";
}

QString JsIntList(const QList<int>& l) {
  QStringList parts;
  for (int i : l) parts << QString::number(i);
  return "[" + parts.join(",") + "]";
}

// Shared helpers of the layer's scripts: the document at a frame path, an
// element by its index in document order, and text offsets.
const char* kPrelude = R"JS(
function velmDoc(path) {
  var d = document;
  for (var i = 0; i < path.length; i++) {
    var f = d.querySelectorAll('frame,iframe')[path[i]];
    if (!f) return null;
    try { d = f.contentDocument; } catch (e) { return null; }
    if (!d) return null;
  }
  return d;
}
function velmIndexOf(d, el) {
  if (!el) return -1;
  return Array.prototype.indexOf.call(d.getElementsByTagName('*'), el);
}
function velmTextPos(d, node, offset) {
  var r = d.createRange();
  r.setStart(d.documentElement || d, 0);
  try { r.setEnd(node, offset); } catch (e) { return 0; }
  return r.toString().length;
}
function velmFindPos(d, pos, isStart) {
  var w = d.createTreeWalker(d.documentElement || d, NodeFilter.SHOW_TEXT, null);
  var n, seen = 0, last = null;
  while ((n = w.nextNode())) {
    // A start on a node boundary belongs to the next node, an end to the previous.
    if (isStart ? seen + n.data.length > pos : seen + n.data.length >= pos) return [n, pos - seen];
    seen += n.data.length; last = n;
  }
  return last ? [last, last.data.length] : [d.body || d.documentElement, 0];
}
)JS";

NavigateErrorKind KindOf(const QWebEngineLoadingInfo& info) {
  if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) return NavigateErrorKind::HttpError;
  if (info.errorDomain() == QWebEngineLoadingInfo::DnsErrorDomain) return NavigateErrorKind::HostNotFound;
  switch (info.errorCode()) {
    case -105: case -137: return NavigateErrorKind::HostNotFound;  // name not resolved
    case -102: case -15: return NavigateErrorKind::Refused;
    case -7: case -118: return NavigateErrorKind::TimedOut;
    case -300: return NavigateErrorKind::BadAddress;
    default: return NavigateErrorKind::Other;
  }
}

}  // namespace

TEmbeddedWB::TEmbeddedWB(QWidget* parent)
    : WebBrowser(parent), flags_(std::make_shared<PageRequestFlags>()), link_(std::make_shared<BridgeLink>()) {
  link_->bridge = this;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new QWebEngineView(this);
  layout->addWidget(view_);
  userInput_ = new UserInput(view_);

  timeout_.setSingleShot(true);
  connect(&timeout_, &QTimer::timeout, this, [this] {
    const QString url = state_.requestedUrl;
    page_->triggerAction(QWebEnginePage::Stop);
    finishLoad(false, url, NavigateErrorKind::TimedOut, 0,
               QString("no complete answer within %1 ms").arg(NavigationTimeoutMs));
  });
  stopWait_.setSingleShot(true);
  connect(&stopWait_, &QTimer::timeout, this, &TEmbeddedWB::releaseAfterStop);
  titleInterval_.setSingleShot(true);
  titleInterval_.setInterval(kTitleIntervalMs);
  connect(&titleInterval_, &QTimer::timeout, this, [this] {
    if (!state_.heldTitle) return;
    flushTitle();
    titleInterval_.start();   // still changing: the next one waits its turn too
  });
  makePage();
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view_, &QWidget::customContextMenuRequested, this, &TEmbeddedWB::showContextMenu);
  // At every log-in and log-out each browser takes a page of the profile now in use.
  static const bool followingProfiles = (WhenProfileSwitches([] {
    const QList<QPointer<TEmbeddedWB>> browsers(LiveBrowsers().cbegin(), LiveBrowsers().cend());
    for (const QPointer<TEmbeddedWB>& browser : browsers)
      if (browser) browser->renewPage();
  }), true);
  (void)followingProfiles;
  LiveBrowsers().append(this);
}

void TEmbeddedWB::makePage() {
  ++pageSerial_;
  page_ = new EnginePage(CurrentProfile(), this);
  // The request filter runs inside the engine: the command is judged on a
  // later turn, and only while this page is the browser's.
  flags_->commandRequested = [this, serial = pageSerial_](const QUrl& url, const QUrl& initiator) {
    QMetaObject::invokeMethod(this, [this, serial, url, initiator] {
      if (serial == pageSerial_) commandRequested(url, initiator);
    }, Qt::QueuedConnection);
  };
  page_->setFilter(new RequestInterceptor(page_, flags_));
  view_->setPage(page_);
  // A click that led to another document is not the new document's.
  connect(page_, &QWebEnginePage::urlChanged, userInput_, &UserInput::forget);
  applySettings();
  installDialogScript();
  connect(page_, &QWebEnginePage::loadingChanged, this, &TEmbeddedWB::onLoadingChanged);
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    if (!ok) return;
    QTimer::singleShot(0, this, [this, engineLoad = engineLoads_] {
      if (engineLoad == engineLoads_) finishLoad(true, {}, NavigateErrorKind::Other, 0, {});
    });
  });
  connect(page_, &QWebEnginePage::loadProgress, this, [this](int p) {
    if (state_.load.busy) emit ProgressChange(this, p, 100);
  });
  connect(page_, &QWebEnginePage::titleChanged, this, &TEmbeddedWB::titleFromEngine);
  connect(page_, &QWebEnginePage::linkHovered, this, [this](const QString& u) { emit StatusTextChange(this, u); });
  connect(page_, &QWebEnginePage::windowCloseRequested, this, [this] {
    EnginePage::EngineTask task(this);  // a handler may ask the user meanwhile
    CloseQueryArgs args;
    emit CloseQuery(this, &args);
    if (args.canClose) emit OnQuit(this);
  });
  connect(page_, &QWebEnginePage::geometryChangeRequested, this, [this](const QRect& g) { emit WindowResize(this, g); });
  connect(page_, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
    const QUrl requested = request.requestedUrl();
    // A page's window never opens on a command or on the internal host: the
    // request is dropped (no window) and reported.
    switch (KindOfAddress(requested)) {
      case AddressKind::Command: refuseCommand(requested.toString(), true); return;
      case AddressKind::Mail:
      case AddressKind::External:
        // Another program's address opens no window: it is asked about here.
        askExternal(requested, request.isUserInitiated(), ExternalFrom::Window);
        return;
      case AddressKind::Page: break;
    }
    if (IsInternalAddress(requested)) {
      EnginePage::EngineTask task(this);
      emit NavigationRefused(this, requested.toString());
      return;
    }
    NewWindow2Args args{requested.toString(), nullptr, false, request.isUserInitiated()};
    const quint64 serial = pageSerial_;
    {
      EnginePage::EngineTask task(this);
      raiseNewWindow(&args);
    }
    if (args.cancel || !args.browser) return;  // not accepted: no window
    if (serial != pageSerial_) return;  // the page that asked went with its user meanwhile
    if (auto* other = qobject_cast<TEmbeddedWB*>(args.browser)) {
      other->adoptWindow(request);
      other->downloads_->setOpener(downloads_);
    }
    else args.browser->NavigateFromPage(args.url);
  });
  downloads_ = new PageDownloads(page_, this);
  connect(userInput_, &UserInput::acted, downloads_, &PageDownloads::userActed);
  downloads_->Status = [this](const QString& text) { emit StatusTextChange(this, text); };
  downloads_->Veto = [this](const QString& url) {
    bool cancel = false;
    emit FileDownload(this, url, &cancel);
    return cancel;
  };
  downloads_->Silent = [this] { return (downloadOptions_ & DLCTL_SILENT) != 0; };
  downloads_->StartOf = [this](const QUrl& url) {
    const RequestStart start = flags_->takeStartOf(url);
    return PageDownloads::DownloadStart{start.method, [this, url, start](std::function<void(const QString&)> answer) {
      askDownloadSite(url, start, std::move(answer));
    }};
  };
}

TEmbeddedWB::~TEmbeddedWB() {
  LiveBrowsers().removeOne(this);
  // The engine answers the page's open scripts as the page goes: a read on
  // its way raises nothing then.
  state_.completion.reset();
  flags_->commandRequested = nullptr;
  startload::Cancel(this);
  link_->bridge = nullptr;
  timeout_.stop();
  DialogTokens().remove(dialogToken_);
  delete dialog_;  // answers what is still open, before the page goes
  // The downloads go while this browser is whole, and say nothing as they
  // go: left to the widget's teardown, a question they refuse would report
  // through a browser that is half gone.
  downloads_->Status = nullptr;
  delete downloads_;
  downloads_ = nullptr;
  // The page goes before the view, as WebEngine asks.
  view_->setPage(nullptr);
  delete page_;
}

void TEmbeddedWB::renewPage() {
  if (page_->profile() == CurrentProfile()) return;
  // What the page is to the program stays: its address and title (shown in
  // its tab, saved with the open pages, loaded again by a refresh), the
  // settings on this browser (zoom, download and interface options,
  // offline, a page's window) and its page id. Its document, history and
  // session go with the user: nothing the old page asked, opened, read or
  // had waiting reaches the next person, and nothing loads for him until
  // he asks.
  const QString address = LocationURL();
  const QString title = LocationName();
  const bool wasBusy = state_.load.busy;
  // Nothing its documents asked, claimed, let through or left loading remains.
  state_ = PageState();
  startload::Cancel(this);
  timeout_.stop();
  stopWait_.stop();
  // Its script questions are answered "cancel", its marks and tokens no
  // longer open a question.
  if (dialog_) dialog_->cancelAll();
  DialogTokens().remove(dialogToken_);
  dialogToken_.clear();
  // A download waiting for its answer is refused, its question or save
  // dialog closed (the downloads ask over this browser), and nothing of the
  // old page's downloads is said in the next one's status.
  downloads_->Status = nullptr;
  for (QDialog* question : findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
    if (qobject_cast<QMessageBox*>(question) || qobject_cast<QFileDialog*>(question)) question->reject();
  // The page's file picker (the engine waits in it for the last user's
  // choice, over the view) closes: the old page gets no file, and goes once
  // the engine is out of it.
  for (QFileDialog* picker : view_->findChildren<QFileDialog*>(Qt::FindDirectChildrenOnly)) picker->reject();
  delete downloads_;
  downloads_ = nullptr;
  // Documents read from the old page no longer reach any page.
  link_->bridge = nullptr;
  link_ = std::make_shared<BridgeLink>();
  link_->bridge = this;
  flags_->retired = true;
  flags_ = std::make_shared<PageRequestFlags>();
  ContextElement = Element();
  // Late answers of the old page (it answers its open scripts as it goes) find nothing to take.
  ++generation_;
  ++engineLoads_;
  EnginePage* old = page_;
  makePage();
  old->retire(userInput_);
  errorPage_.clear();
  state_.load.keptUrl = address;
  state_.load.keptTitle = title;
  if (hasDocument_) {
    // What the page shows now: nothing, at the address it keeps.
    state_.doc = ParseDocument(QByteArray(), address);
    state_.doc->link = link_;
    state_.doc->generation = generation_;
  }
  state_.load.readyState = hasDocument_ ? READYSTATE_COMPLETE : READYSTATE_UNINITIALIZED;
  userInput_->forget();
  if (wasBusy) {
    emit ProgressChange(this, 0, 0);
    emit DownloadComplete(this);
  }
  updateCommandStates(false, false);
  loadKeptAddressWhenShown();
}

bool TEmbeddedWB::showsKeptAddress() const {
  return !state_.load.keptUrl.isEmpty() && state_.requestedUrl.isEmpty() && page_->url().isEmpty();
}

void TEmbeddedWB::showEvent(QShowEvent* event) {
  WebBrowser::showEvent(event);
  loadKeptAddressWhenShown();
}

void TEmbeddedWB::loadKeptAddressWhenShown() {
  if (!showsKeptAddress() || !isVisible()) return;
  QTimer::singleShot(0, this, [this, serial = pageSerial_] {
    // Still the same page, still waiting, still shown: a page hidden
    // meanwhile waits for its next show.
    if (serial == pageSerial_ && showsKeptAddress() && isVisible()) loadKeptAddress(0, true);
  });
}

bool TEmbeddedWB::loadKeptAddress(int flags, bool asShown) {
  // A typed address: a GET, whatever brought the document the last user saw
  // (a form is not sent again). A blank page has nothing to load, and a
  // command address never runs again from here.
  const QString address = state_.load.keptUrl;
  if (address == QLatin1String("about:blank") || IsCommandAddress(address)) return false;
  loadingKeptAddress_ = asShown;
  Navigate(address, flags);
  loadingKeptAddress_ = false;
  return true;
}

QWebEnginePage* TEmbeddedWB::page() const { return page_; }

void TEmbeddedWB::adoptWindow(QWebEngineNewWindowRequest& request) {
  // The engine hands the new window over without the web preferences a page
  // computes when it starts, and takes them from the adopting page only when
  // that page has started: a window whose opener wrote a document into it
  // would otherwise crash the engine at its first paint, once shown. A
  // script of no effect starts the page (its own start page goes at once).
  page_->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld);
  applySettings();  // as a window a page opened
  page_->openWindow(request);
}

int TEmbeddedWB::activeDownloads() const { return downloads_->active(); }
bool TEmbeddedWB::downloadQuestionOpen() const { return downloads_->waitingForUser(); }

PageDialog* TEmbeddedWB::pageDialog() {
  if (!dialog_) dialog_ = new PageDialog(this, view_);
  return dialog_;
}

TEmbeddedWB* TEmbeddedWB::byDialogToken(const QByteArray& token) { return DialogTokens().value(token); }

void TEmbeddedWB::installDialogScript() {
  if (!IsPrepared()) return;  // the scheme is registered before the application only
  QWebEngineProfile* profile = page_->profile();  // each user's profile needs its own
  if (!profile->urlSchemeHandler(kDialogScheme))
    profile->installUrlSchemeHandler(kDialogScheme, new DialogSchemeHandler(profile));
  dialogToken_ = QUuid::createUuid().toByteArray(QUuid::Id128);
  DialogTokens().insert(dialogToken_, this);
  const auto add = [this](const char* name, quint32 world, const QString& source) {
    QWebEngineScript script;
    script.setName(QString::fromLatin1(name));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(source);
    page_->scripts().insert(script);
  };
  add("velm-dialogs", QWebEngineScript::MainWorld, QString::fromLatin1(kDialogPageScript));
  add("velm-dialog-channel", QWebEngineScript::ApplicationWorld,
      QString::fromLatin1(kDialogChannelScript)
          .arg(kDialogScheme, QString::fromLatin1(dialogToken_), modalProbePrefix()));
}

void TEmbeddedWB::askFromScript(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  const QUrlQuery query(url);
  const QString kindName = url.path().mid(1);
  const PageDialogKind kind = kindName == QLatin1String("confirm") ? PageDialogKind::Confirm
                              : kindName == QLatin1String("prompt") ? PageDialogKind::Prompt
                                                                    : PageDialogKind::Alert;
  QPointer<QWebEngineUrlRequestJob> pending(job);
  auto send = [pending](const QByteArray& answer) {
    if (!pending) return;  // the page went away meanwhile
    auto* body = new QBuffer(pending);
    body->setData(answer);
    body->open(QIODevice::ReadOnly);
    pending->reply("text/plain;charset=utf-8", body);
  };
  auto reply = [send](bool accepted, const QString& text) { send((accepted ? "1" : "0") + text.toUtf8()); };
  const QByteArray document = query.queryItemValue("d").toLatin1().left(64);
  if (state_.leavingDocuments.contains(document)) {
    send("x");  // the page is being left: its script stops asking
    return;
  }
  // Bounded: a document's id is only needed until the page is next left.
  if (state_.askingDocuments.size() >= kMaxAskingDocuments) state_.askingDocuments.clear();
  state_.askingDocuments.insert(document);
  if (downloadOptions_ & DLCTL_SILENT) {
    reply(false, {});
    return;
  }
  // Only a document the engine would give a dialog asks: without its mark
  // the request fails, and the page's own call goes to the engine, which
  // shows nothing there.
  const auto mark = state_.modalProbes.constFind(query.queryItemValue("p"));
  if (mark == state_.modalProbes.cend()) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const QString origin = InitiatorSiteName(mark.value(), QUrl(query.queryItemValue("a", QUrl::FullyDecoded)));
  state_.modalProbes.erase(mark);
  pageDialog()->ask(kind, origin, query.queryItemValue("m", QUrl::FullyDecoded),
                    query.queryItemValue("v", QUrl::FullyDecoded), reply);
}

QString TEmbeddedWB::modalProbePrefix() const {
  return QStringLiteral("velm-modal-probe:") + QString::fromLatin1(dialogToken_) + QLatin1Char(':');
}

bool TEmbeddedWB::noteModalProbe(const QUrl& origin, const QString& message) {
  if (dialogToken_.isEmpty() || !message.startsWith(modalProbePrefix())) return false;
  // Bounded: a mark is taken by its question at once.
  if (state_.modalProbes.size() >= kMaxAskingDocuments) state_.modalProbes.clear();
  state_.modalProbes.insert(message.mid(modalProbePrefix().size()).left(64), origin);
  return true;
}

namespace {
// Claims tell when their navigation left the document by the wall clock,
// the one clock the page's script and the program share.
qint64 ClaimClock() { return QDateTime::currentMSecsSinceEpoch(); }
}  // namespace

void TEmbeddedWB::noteClaim(QWebEngineUrlRequestJob* job) {
  const QUrlQuery query(job->requestUrl());
  const QUrl target(query.queryItemValue("u", QUrl::FullyDecoded));
  bool timed = false;
  const qint64 leftAt = query.queryItemValue("t").toLongLong(&timed);
  if (target.isValid() && !target.isEmpty() && timed) {
    // The engine names the claiming document's origin; its own world, the
    // address it came from.
    const QString site = InitiatorSiteName(job->initiator(), QUrl(query.queryItemValue("a", QUrl::FullyDecoded)));
    const auto frame = query.queryItemValue("f") == QLatin1String("top") ? PageClaims::Frame::Top : PageClaims::Frame::Sub;
    state_.claims.claim(target, frame, site, leftAt, ClaimClock());
  }
  auto* body = new QBuffer(job);
  body->open(QIODevice::ReadOnly);
  job->reply("text/plain;charset=utf-8", body);
}

void TEmbeddedWB::noteUserStart(QWebEngineUrlRequestJob* job) {
  const QUrl target(QUrlQuery(job->requestUrl()).queryItemValue("u", QUrl::FullyDecoded));
  if (target.isValid() && !target.isEmpty()) downloads_->userStarted(target);
  auto* body = new QBuffer(job);
  body->open(QIODevice::ReadOnly);
  job->reply("text/plain;charset=utf-8", body);
}

void TEmbeddedWB::whenClaimed(const QUrl& url, PageClaims::Frame frame, std::function<void(const QString&)> answer) {
  // The claim comes once the navigation has left its document, often after
  // the engine's report: the question waits a moment for it, and is given
  // on a later turn, only while this page is the browser's.
  QPointer<TEmbeddedWB> self(this);
  const quint64 serial = pageSerial_;
  auto later = [self, serial, answer = std::move(answer)](const QString& site) {
    QTimer::singleShot(0, self, [self, serial, answer, site] {
      if (self && serial == self->pageSerial_) answer(site.isEmpty() ? InitiatorSiteName(QUrl()) : site);
    });
  };
  const quint64 id = state_.claims.wait(url, frame, ClaimClock(), std::move(later));
  if (id == 0) return;
  QTimer::singleShot(ClaimWaitMs, this, [this, serial, id] {
    if (serial == pageSerial_) state_.claims.giveUp(id);
  });
}

void TEmbeddedWB::askDownloadSite(const QUrl& url, const RequestStart& start, std::function<void(const QString&)> answer) {
  // The engine names the document that asked, unless it has no origin of
  // its own; then the document's claim. A download of the program's own
  // navigation comes from the page as it stands, and so does one of a local
  // page, which holds no other site's document (it loads no frame from disk
  // or the network) and cannot claim. Whatever else is unnamed: a frame may
  // have asked as well as the top.
  const QString named = InitiatorSiteName(start.initiator);
  if (named != InitiatorSiteName(QUrl())) {
    answer(named);
  } else if (start.byProgram || page_->url().isLocalFile()) {
    const QString claimed = state_.claims.take(url, PageClaims::Frame::Any, ClaimClock());
    answer(claimed.isEmpty() ? InitiatorSiteName(page_->url()) : claimed);
  } else {
    whenClaimed(url, PageClaims::Frame::Any, std::move(answer));
  }
}

void TEmbeddedWB::applySettings() {
  QWebEngineSettings* s = page_->settings();
  const int o = downloadOptions_;
  s->setAttribute(QWebEngineSettings::AutoLoadImages, o & DLCTL_DLIMAGES);
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, !(o & DLCTL_NO_SCRIPTS) && !jsSuppressed_);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  // The engine's plug-ins (its PDF viewer) are no ActiveX controls: the
  // ActiveX option, shown disabled, switches nothing.
  s->setAttribute(QWebEngineSettings::PluginsEnabled, true);
  s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, !(o & DLCTL_VIDEOS));
  s->setAttribute(QWebEngineSettings::ShowScrollBars, !(uiOptions_ & DOCHOSTUIFLAG_SCROLL_NO));
  s->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
  IsolateLocalFiles(s, !openedByPage_);
  page_->setAudioMuted(!(o & DLCTL_BGSOUNDS));
  flags_->noCache = o & DLCTL_PRAGMA_NO_CACHE;
  flags_->offline = offline_;
  page_->setZoomFactor(ZoomValue() / 100.0);
}

void TEmbeddedWB::setOffline(bool on) { WebBrowser::setOffline(on); applySettings(); }
void TEmbeddedWB::setZoom(int level) { WebBrowser::setZoom(level); applySettings(); }
void TEmbeddedWB::setDownloadOptions(int options) { WebBrowser::setDownloadOptions(options); applySettings(); }
void TEmbeddedWB::setUserInterfaceOptions(int options) { WebBrowser::setUserInterfaceOptions(options); applySettings(); }

void TEmbeddedWB::Navigate(const QString& url, int flags, const QString& targetFrameName, const QByteArray& postData,
                           const QString& headers) {
  // A question of the page being left is answered "cancel": its script goes on and the page goes.
  if (dialog_) dialog_->cancelAll();
  BeforeNavigate2Args args{url, flags, targetFrameName, postData, headers, true, false, !fromPage_};
  args.pageRenewed = loadingKeptAddress_;
  emit BeforeNavigate2(this, &args);
  if (args.cancel || IsCommandAddress(url)) return;
  const QUrl target(url, QUrl::StrictMode);
  if (HasControlCharacters(url) || !target.isValid() || target.scheme().isEmpty()) {
    onLoadStarted();
    state_.requestedUrl = url;
    finishLoad(false, url, NavigateErrorKind::BadAddress, 0,
               HasControlCharacters(url) ? "the address contains control characters" : "not a valid address");
    return;
  }
  QWebEngineHttpRequest request(target, postData.isEmpty() ? QWebEngineHttpRequest::Get : QWebEngineHttpRequest::Post);
  if (!postData.isEmpty()) request.setPostData(postData);
  {
    std::lock_guard lock(flags_->referrerMutex);
    flags_->referrer.clear();
    flags_->referrerFor.clear();
  }
  for (const QString& line : headers.split('\n')) {
    const int colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray value = line.mid(colon + 1).trimmed().toLatin1();
    if (HasControlCharacters(QString::fromLatin1(value))) continue;
    const QByteArray name = line.left(colon).trimmed().toLatin1();
    if (name.compare("referer", Qt::CaseInsensitive) == 0) {
      // Sent by the page's request filter with the navigation's first request.
      std::lock_guard lock(flags_->referrerMutex);
      flags_->referrerFor = target;
      flags_->referrer = value;
      continue;
    }
    request.setHeader(name, value);
  }
  if (flags & navNoReadFromCache) request.setHeader("Cache-Control", "no-cache");
  state_.expectedUrl = target.toString();
  state_.requestedUrl = url;
  if (startload::Wait(this, [this, request] { loadInEngine(request); })) return;
  loadInEngine(request);
}

void TEmbeddedWB::startEngine() {
  page_->load(QUrl(QStringLiteral("about:blank")));
  // The engine lowers the priority of a hidden page's renderer: on a busy
  // machine the page the user waits for would come after everything else.
  page_->setVisible(true);
}

void TEmbeddedWB::syncVisibility() { page_->setVisible(view_->isVisible()); }

void TEmbeddedWB::titleFromEngine(const QString& title) {
  if (titleInterval_.isActive()) {
    state_.heldTitle = title;
    return;
  }
  titleInterval_.start();
  emit TitleChange(this, title);
}

// The load's own events read the tab's title: a title held back goes first.
void TEmbeddedWB::flushTitle() {
  if (!state_.heldTitle) return;
  const QString title = *std::exchange(state_.heldTitle, std::nullopt);
  emit TitleChange(this, title);
}

void TEmbeddedWB::loadInEngine(const QWebEngineHttpRequest& request) {
  startload::Started(this);
  if (state_.stopPending) {
    state_.afterStop = request;
    return;
  }
  page_->load(request);
}

void TEmbeddedWB::releaseAfterStop() {
  state_.stopPending = false;
  stopWait_.stop();
  if (!state_.afterStop) return;
  const QWebEngineHttpRequest request = *state_.afterStop;
  state_.afterStop.reset();
  page_->load(request);
}

bool TEmbeddedWB::acceptNavigation(const QUrl& url, int type, bool isMainFrame) {
  if (!isMainFrame) state_.subframesSeen = true;
  const QString text = url.toString();
  switch (KindOfAddress(url)) {
    case AddressKind::Command: return acceptCommand(url, type, isMainFrame);
    case AddressKind::Mail:
    case AddressKind::External:
      // The engine would hand it to the desktop itself (it asks only after
      // the user's click or key): it goes to the handler instead.
      askExternal(url, true, isMainFrame ? ExternalFrom::Top : ExternalFrom::Frame);
      return false;
    case AddressKind::Page: break;
  }
  downloads_->navigationRequested(url, type, isMainFrame);
  const bool own = isMainFrame && !state_.expectedUrl.isEmpty() && QUrl(state_.expectedUrl) == url;
  if (!own && IsInternalAddress(url) && !CommandGate::MayNavigateToInternalHost(facts(type, isMainFrame))) {
    emit NavigationRefused(this, text);
    return false;
  }
  // A load the program, the address or the history started brings a new
  // document even at the same address: the clicks before it were not on it.
  if (isMainFrame && (own || type == QWebEnginePage::NavigationTypeTyped ||
                      type == QWebEnginePage::NavigationTypeReload || type == QWebEnginePage::NavigationTypeBackForward))
    userInput_->forget();
  if (type == QWebEnginePage::NavigationTypeRedirect) return true;
  if (own) {
    state_.expectedUrl.clear();
    leaveDocuments(url);
    return true;
  }
  BeforeNavigate2Args args{text, 0, {}, {}, {}, isMainFrame, false};
  const quint64 serial = pageSerial_;
  emit BeforeNavigate2(this, &args);
  // A page that went with its user while a handler asked goes nowhere.
  if (args.cancel || IsCommandAddress(text) || serial != pageSerial_) return false;
  if (isMainFrame) {
    state_.requestedUrl = text;
    leaveDocuments(url);
  }
  return true;
}

NavigationFacts TEmbeddedWB::facts(int type, bool isMainFrame) const {
  return {type, isMainFrame, openedByPage_, page_->url(), QUrl(state_.requestedUrl)};
}

bool TEmbeddedWB::acceptCommand(const QUrl& url, int type, bool isMainFrame) {
  if (!CommandGate::MayAskForCommand(facts(type, isMainFrame))) {
    refuseCommand(url.toString(), isMainFrame);
    return false;
  }
  if (state_.pendingCommands.size() >= size_t(kMaxPendingCommands)) state_.pendingCommands.pop_front();
  state_.pendingCommands.push_back({url, CommandClock()});
  return true;
}

void TEmbeddedWB::refuseCommand(const QString& url, bool topLevel) {
  BeforeNavigate2Args args{url, 0, {}, {}, {}, topLevel, false, false, false};
  EnginePage::EngineTask task(this);
  emit BeforeNavigate2(this, &args);
}

void TEmbeddedWB::commandRequested(const QUrl& url, const QUrl& initiator) {
  // Only a navigation this window let through counts, and each by its own
  // initiator: a page's request for the same address takes nothing from the
  // program page's.
  const qint64 now = CommandClock();
  while (!state_.pendingCommands.empty() && now - state_.pendingCommands.front().at > kPendingCommandMs)
    state_.pendingCommands.pop_front();
  const auto it = std::find_if(state_.pendingCommands.begin(), state_.pendingCommands.end(),
                               [&url](const PendingCommand& p) { return p.url == url; });
  if (it == state_.pendingCommands.end()) return;
  state_.pendingCommands.erase(it);
  BeforeNavigate2Args args{url.toString(), 0, {}, {}, {}, true, false, false,
                           CommandGate::IsProgramsOwnInitiator(initiator)};
  emit BeforeNavigate2(this, &args);
}

void TEmbeddedWB::askExternal(const QUrl& url, bool engineSawGesture, ExternalFrom from) {
  // The engine's word and the view's own: the user clicked or pressed a key
  // on this page just before.
  ExternalAddressArgs args{url.toString(), page_->url().toString(),
                           engineSawGesture && userInput_->recent(), {}};
  // The question names the site of the document that asks. The engine says
  // only whether the top or a frame goes to the address, or a window the
  // page opens: what a document claimed names it, and nothing else does —
  // the top may be sent there by another window (its opener), and the
  // user's click in this one does not make that navigation its document's.
  // A window comes from one of the page's own documents: in a page of one
  // document, the top one as the engine knows it (a pop-up at about:blank
  // has its opener's origin, whatever its address says); in a page with
  // frames it is nobody's. Scripts of the layer's world run even where the
  // page's may not.
  QPointer<TEmbeddedWB> self(this);
  const quint64 serial = pageSerial_;
  if (from != ExternalFrom::Window) {
    whenClaimed(url, from == ExternalFrom::Top ? PageClaims::Frame::Top : PageClaims::Frame::Sub,
                [self, args](const QString& site) mutable {
                  args.site = site;
                  emit self->ExternalAddress(self, args);
                });
    return;
  }
  page_->runJavaScript(QStringLiteral("[self.origin, location.href, window.frames.length]"),
                       QWebEngineScript::ApplicationWorld, [self, args, serial](const QVariant& answer) mutable {
                         if (!self || serial != self->pageSerial_) return;  // its page went with its user
                         const QVariantList top = answer.toList();
                         args.site = top.size() == 3 && top[2].toInt() == 0
                                         ? InitiatorSiteName(QUrl(top[0].toString()), QUrl(top[1].toString()))
                                         : InitiatorSiteName(QUrl());
                         emit self->ExternalAddress(self, args);
                       });
}

void TEmbeddedWB::leaveDocuments(const QUrl& target) {
  // A jump inside the document keeps it.
  const QUrl current = page_->url();
  if (target.hasFragment() && target.adjusted(QUrl::RemoveFragment) == current.adjusted(QUrl::RemoveFragment)) return;
  // The documents that asked so far are being left: their open question is
  // answered and their next ones stop their script, so that a page looping
  // on alert() lets its navigation through.
  for (const QByteArray& id : std::as_const(state_.askingDocuments)) state_.leavingDocuments.insert(id);
  state_.askingDocuments.clear();
  if (state_.leavingDocuments.size() > kMaxAskingDocuments) state_.leavingDocuments.clear();
  if (dialog_) dialog_->cancelAll();
}

void TEmbeddedWB::onLoadStarted() {
  // A document whose read is still on its way completes before the next
  // load begins (a page that navigates as it loads keeps its completion).
  flushCompletion();
  ++generation_;
  errorPage_.clear();
  state_.load = LoadState();
  state_.load.busy = true;
  state_.load.readyState = READYSTATE_LOADING;
  emit DownloadBegin(this);
  emit ProgressChange(this, 0, 100);
  timeout_.start(NavigationTimeoutMs);
}

void TEmbeddedWB::onLoadingChanged(const QWebEngineLoadingInfo& loading) {
  // WebEngine raises this inside its own task, where a nested event loop
  // (the document snapshot waits in one) would stall it: handle it on the
  // next turn of the event loop.
  // Each event is tagged with the engine's load it belongs to, so that the
  // end of a stopped or replaced load arriving late is not taken for the end
  // of the next one.
  if (loading.status() == QWebEngineLoadingInfo::LoadStartedStatus && !loading.isErrorPage()) {
    ++engineLoads_;
    state_.subframesSeen = false;
  }
  QTimer::singleShot(0, this, [this, info = loading, engineLoad = engineLoads_, serial = pageSerial_] {
    if (serial == pageSerial_) handleLoading(info, engineLoad);  // not of a page gone with its user
  });
  // The stopped load's end: a navigation that waited for it goes now.
  if (state_.stopPending && loading.status() != QWebEngineLoadingInfo::LoadStartedStatus)
    QTimer::singleShot(0, this, &TEmbeddedWB::releaseAfterStop);
}

void TEmbeddedWB::handleLoading(const QWebEngineLoadingInfo& info, quint64 engineLoad) {
  // The engine's own error page loading after a failure.
  if (info.isErrorPage() && info.status() != QWebEngineLoadingInfo::LoadFailedStatus) return;
  if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus && engineLoad != engineLoads_) return;
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
      if (state_.requestedUrl.isEmpty()) state_.requestedUrl = info.url().toString();
      onLoadStarted();
      break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
      break;  // finished on loadFinished: scripts run only from then on
    case QWebEngineLoadingInfo::LoadFailedStatus:
      // A server that answers an error status with a page of its own has
      // that page shown, as in any browser: it completes as a document.
      // Only an empty answer gets the engine's error page.
      if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && !info.isErrorPage()) {
        finishLoad(true, {}, NavigateErrorKind::Other, 0, {});
        break;
      }
      finishLoad(false, info.url().toString(), KindOf(info),
                 info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain ? info.errorCode() : 0,
                 info.errorString());
      break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
      if (state_.load.busy && !state_.load.finishing) {
        timeout_.stop();
        state_.load.busy = false;
        state_.load.readyState = hasDocument_ ? READYSTATE_COMPLETE : READYSTATE_UNINITIALIZED;
        emit DownloadComplete(this);
      }
      break;
  }
}

void TEmbeddedWB::finishLoad(bool ok, const QString& failedUrl, NavigateErrorKind kind, int status,
                             const QString& message) {
  if (state_.load.finishing || !state_.load.busy) return;
  state_.load.finishing = true;
  timeout_.stop();
  const quint64 generation = generation_;
  if (!ok) {
    startload::Finished(this);
    NavigateErrorArgs args{failedUrl, kind, status, message, false};
    emit NavigateError(this, &args);
    if (generation != generation_) return;  // a handler navigated elsewhere
    state_.load.busy = false;
    state_.load.readyState = READYSTATE_COMPLETE;
    if (!args.cancel) {
      const QString errorUrl =
          QString(kind == NavigateErrorKind::HttpError ? kErrorPage404 : kErrorPageDns) + "#" + failedUrl;
      errorPage_ = errorUrl;
      auto doc = ParseDocument(("<html><head><title>Cannot display the page</title></head><body><p>" +
                                message.toHtmlEscaped() + "</p></body></html>").toUtf8(), errorUrl);
      doc->link = link_;
      doc->generation = generation_;
      state_.doc = doc;
      state_.docStale = false;
      hasDocument_ = true;
      flushTitle();
      emit NavigateComplete2(this, errorUrl);
      emit DownloadComplete(this);
      emit DocumentComplete(this, errorUrl, true);
    } else {
      emit DownloadComplete(this);
    }
    return;
  }
  // WebEngine tells no commit apart from a failure before the load ends, so
  // the top's navigate-complete comes here, before the frames' events.
  state_.leavingDocuments.clear();  // the documents left are gone
  const QString location = LocationURL();
  state_.load.readyState = READYSTATE_INTERACTIVE;
  BrowserCache::recordVisit(location);
  flushTitle();
  emit NavigateComplete2(this, location);
  updateCommandStates(CanGoBack(), CanGoForward());
  if (generation != generation_) {
    startload::Finished(this);
    return;
  }
  // The document is read when it is first asked for; only the frames' events
  // need the page now, and only when frames navigated.
  state_.docStale = true;
  hasDocument_ = true;
  if (state_.subframesSeen) queryFrames(generation, std::make_shared<FrameQuery>(), 0);
  else completeTop(generation, {});
}

void TEmbeddedWB::queryFrames(quint64 generation, std::shared_ptr<FrameQuery> query, int attempt) {
  // The frames' addresses in the order their events come: a frame's own
  // frames before it.
  static const QString script = QString(R"JS(
(function() {
  var budget = %1, out = [];
  function walk(d, depth) {
    var fs = d.querySelectorAll('frame,iframe');
    for (var i = 0; i < fs.length; i++) {
      var cd = null;
      if (depth < %2 && budget-- > 0) { try { cd = fs[i].contentDocument; } catch (e) {} }
      if (cd) { walk(cd, depth + 1); out.push([cd.URL, true]); }
      else if (fs[i].src) out.push([fs[i].src, false]);
    }
  }
  walk(document, 0);
  return out;
})())JS").arg(kMaxSnapshotFrames).arg(kMaxSnapshotDepth);
  QPointer<TEmbeddedWB> self(this);
  page_->runJavaScript(script, QWebEngineScript::ApplicationWorld, [self, query, generation](const QVariant& v) {
    if (query->done || !self || generation != self->generation_ || !self->state_.load.busy) return;
    query->done = true;
    QList<QPair<QString, bool>> frames;
    for (const QVariant& f : v.toList()) frames.append({f.toList().value(0).toString(), f.toList().value(1).toBool()});
    // Raised on the next turn: inside this answer no other script of the page
    // can answer, so handlers reading the document would wait in vain.
    QTimer::singleShot(0, self, [self, generation, frames] {
      if (self && generation == self->generation_ && self->state_.load.busy) self->completeTop(generation, frames);
    });
  });
  // The engine now and then drops a script sent to a fresh document: ask
  // again, waiting longer each time (the first answer to come counts), and
  // complete without the frames' events when the page never answers.
  constexpr int kAttempts = 4;
  QTimer::singleShot(2000 << attempt, this, [this, query, generation, attempt] {
    if (query->done || generation != generation_ || !state_.load.busy) return;
    if (attempt + 1 < kAttempts) {
      queryFrames(generation, query, attempt + 1);
    } else {
      query->done = true;
      completeTop(generation, {});
    }
  });
}

void TEmbeddedWB::completeTop(quint64 generation, const QList<QPair<QString, bool>>& frames) {
  for (const auto& [url, readable] : frames) {
    flushTitle();
    emit NavigateComplete2(this, url);
    emit DocumentComplete(this, url, false);
    if (generation != generation_) {
      startload::Finished(this);
      return;
    }
  }
  // Its handlers read the document: it is read first, without holding up
  // the other pages.
  if (state_.docStale && engineTaskDepth_ == 0) readThenComplete(generation);
  else finishTop(generation);
}

void TEmbeddedWB::finishTop(quint64 generation) {
  // The loads held back for this one go once it has completed.
  startload::Finished(this);
  state_.load.busy = false;
  state_.load.readyState = READYSTATE_COMPLETE;
  updateCommandStates(CanGoBack(), CanGoForward());
  flushTitle();
  emit ProgressChange(this, 100, 100);
  emit DownloadComplete(this);
  if (generation != generation_) return;
  emit DocumentComplete(this, LocationURL(), true);
}

QVariant TEmbeddedWB::evaluate(const QString& script, bool* ok, int timeoutMs, bool repeatable) {
  struct State {
    bool done = false;
    QVariant value;
    QEventLoop* loop = nullptr;
  };
  auto state = std::make_shared<State>();
  QEventLoop loop;
  state->loop = &loop;
  // Only the page asked first answers: one that went with its user meanwhile
  // leaves the script unanswered.
  const quint64 serial = pageSerial_;
  auto send = [this, state, &script, serial] {
    if (serial != pageSerial_) return;
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld, [state](const QVariant& v) {
      if (state->done) return;
      state->value = v;
      state->done = true;
      if (state->loop) state->loop->quit();
    });
  };
  // The first script of the layer's world on a fresh document is sometimes
  // dropped by the engine; a script without side effects that has not
  // answered within a short while is sent again (waiting longer each time).
  QElapsedTimer clock;
  clock.start();
  send();
  for (int attempt = 0; !state->done && clock.elapsed() < timeoutMs; ++attempt) {
    if (attempt > 0 && repeatable) send();
    QTimer timer;
    timer.setSingleShot(true);
    bool waited = false;
    connect(&timer, &QTimer::timeout, &loop, [&] {
      waited = true;
      loop.quit();
    });
    timer.start(std::max<int>(1, std::min<int>(2000 << std::min(attempt, 3), timeoutMs - int(clock.elapsed()))));
    loop.exec();
    // Left neither by the answer nor by its own timer: the application (or
    // the thread) is ending and leaves every loop; until it has, each new
    // loop returns at once, so asking again would only spin.
    if (!state->done && !waited) break;
  }
  state->loop = nullptr;
  const bool answered = state->done && serial == pageSerial_;
  if (ok) *ok = answered;
  return answered ? state->value : QVariant();
}

namespace {

const QString& SnapshotScript() {
  static const QString script = QString(R"JS(
(function() {
  var budget = %1;
  function snap(d, depth) {
    var r = {url: d.URL, title: d.title, referrer: d.referrer, cookie: '', ready: d.readyState,
             type: d.contentType, html: '', frames: []};
    try { r.cookie = d.cookie; } catch (e) {}
    r.html = (d.doctype ? '<!DOCTYPE ' + d.doctype.name + '>' : '') +
             (d.documentElement ? d.documentElement.outerHTML : '');
    var fs = d.querySelectorAll('frame,iframe');
    for (var i = 0; i < fs.length; i++) {
      var sub = null, cd = null;
      if (depth < %2 && budget-- > 0) { try { cd = fs[i].contentDocument; } catch (e) {} }
      if (cd) sub = snap(cd, depth + 1);
      else sub = {cross: true, url: fs[i].src || ''};
      r.frames.push(sub);
    }
    return r;
  }
  return snap(document, 0);
})())JS").arg(kMaxSnapshotFrames).arg(kMaxSnapshotDepth);
  return script;
}

constexpr const char* kLogTag = ": TEmbeddedWB:: Exception:\n";

// A parse's result: the document, or the log line of what went wrong.
struct ParsedSnapshot {
  std::shared_ptr<DocumentData> doc;
  QString error;
};

// The documents of a snapshot's answer, parsed. Touches no object of the
// page: it runs on a worker thread for a completing page.
std::shared_ptr<DocumentData> BuildSnapshot(const QVariantMap& m, const QList<int>& path, quint64 generation,
                                            const std::shared_ptr<BridgeLink>& link,
                                            QList<QPair<QString, bool>>* frameUrls) {
  auto doc = ParseDocument(m.value("html").toString().toUtf8(), m.value("url").toString());
  doc->title = m.value("title").toString();
  doc->referrer = m.value("referrer").toString();
  doc->cookie = m.value("cookie").toString();
  doc->readyState = m.value("ready").toString();
  doc->contentType = m.value("type").toString();
  doc->framePath = path;
  doc->generation = generation;
  doc->link = link;
  const QVariantList frames = m.value("frames").toList();
  for (int i = 0; i < frames.size(); ++i) {
    const QVariantMap f = frames[i].toMap();
    if (f.value("cross").toBool()) {
      if (frameUrls && !f.value("url").toString().isEmpty()) frameUrls->append({f.value("url").toString(), false});
      continue;
    }
    auto child = BuildSnapshot(f, path + QList<int>{i}, generation, link, frameUrls);
    if (i < static_cast<int>(doc->frameDocuments.size())) doc->frameDocuments[i] = child;
    if (frameUrls) frameUrls->append({child->url, true});
  }
  return doc;
}

}  // namespace

std::shared_ptr<DocumentData> TEmbeddedWB::takeSnapshot(QList<QPair<QString, bool>>* frameUrls) {
  bool ok = false;
  const QVariantMap top = evaluate(SnapshotScript(), &ok, kSnapshotWaitMs, true).toMap();
  if (!ok || top.isEmpty()) return nullptr;
  return BuildSnapshot(top, {}, generation_, link_, frameUrls);
}

// One read of the page's documents: asked again while the page has not
// answered, its answer parsed on a worker thread. GUI thread only, but for
// the parse's own future.
struct TEmbeddedWB::SnapshotRead {
  quint64 generation = 0;
  quint64 page = 0;       // the engine page asked: another one's answer is none
  QElapsedTimer clock;
  bool answered = false;  // the first answer counts; later ones are dropped
  bool over = false;      // delivered, or nobody waits for it any more
  QFuture<ParsedSnapshot> parse;
  std::function<void(const std::shared_ptr<DocumentData>&)> done;
  // The document of an answer under parse, once parsed; null before the
  // page answered. The worker needs nothing of this thread, so the wait ends.
  std::shared_ptr<DocumentData> waitForParse() {
    if (!parse.isValid()) return nullptr;
    parse.waitForFinished();
    return parse.resultCount() > 0 ? parse.result().doc : nullptr;
  }
};

void TEmbeddedWB::readThenComplete(quint64 generation) {
  auto pending = std::make_shared<PendingCompletion>();
  pending->generation = generation;
  pending->read = std::make_shared<SnapshotRead>();
  pending->read->generation = generation;
  pending->read->page = pageSerial_;
  pending->read->clock.start();
  pending->read->done = [this, pending](const std::shared_ptr<DocumentData>& doc) { raiseCompletion(pending, doc); };
  state_.completion = pending;
  askSnapshot(pending->read, 0);
}

void TEmbeddedWB::readDocumentLater(QObject* context, std::function<void(const Document&)> done) {
  auto read = std::make_shared<SnapshotRead>();
  read->generation = generation_;
  read->page = pageSerial_;
  read->clock.start();
  read->done = [this, context = QPointer<QObject>(context), done = std::move(done)](
                   const std::shared_ptr<DocumentData>& doc) {
    // A read that failed leaves the last document, as a failed read on demand does.
    if (doc && doc->generation == generation_) {
      state_.doc = doc;
      state_.docStale = false;
    }
    if (context) done(Document(doc ? doc : state_.doc));
  };
  askSnapshot(read, 0);
}

void TEmbeddedWB::askSnapshot(const std::shared_ptr<SnapshotRead>& read, int attempt) {
  // The engine answers the scripts still open as the page goes, inside this
  // browser's destructor (its link already cleared): nothing is raised then.
  QPointer<TEmbeddedWB> self(this);
  page_->runJavaScript(SnapshotScript(), QWebEngineScript::ApplicationWorld, [self, read](const QVariant& v) {
    if (!self || !self->link_->bridge || read->over || read->answered || read->page != self->pageSerial_) return;
    read->answered = true;
    const QVariantMap top = v.toMap();
    if (top.isEmpty()) {
      read->over = true;
      read->done(nullptr);
      return;
    }
    self->parseSnapshot(read, top);
  });
  // The engine now and then drops a script sent to a fresh document: asked
  // again, waiting longer each time, as a document read does.
  const int wait = std::max<int>(1, std::min<int>(2000 << std::min(attempt, 3),
                                                  kSnapshotWaitMs - int(read->clock.elapsed())));
  QTimer::singleShot(wait, this, [this, read, attempt] {
    if (read->over || read->answered) return;
    if (read->clock.elapsed() < kSnapshotWaitMs && read->page == pageSerial_) {
      askSnapshot(read, attempt + 1);
    } else {
      read->over = true;
      read->done(nullptr);
    }
  });
}

void TEmbeddedWB::parseSnapshot(const std::shared_ptr<SnapshotRead>& read, const QVariantMap& top) {
  // The markup is parsed on a worker: the main thread serves the other pages
  // meanwhile. The worker holds nothing of this browser but the link its
  // documents answer through (cleared as the browser goes); its result
  // comes back through a watcher this browser owns, which takes it only
  // while both live.
  auto promise = std::make_shared<QPromise<ParsedSnapshot>>();
  read->parse = promise->future();
  auto* watcher = new QFutureWatcher<ParsedSnapshot>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, read] {
    watcher->deleteLater();
    const ParsedSnapshot parsed = watcher->future().resultCount() > 0 ? watcher->result() : ParsedSnapshot{};
    if (!parsed.error.isEmpty()) velm::WriteGuardLine(parsed.error);
    if (read->over) return;  // a load that began meanwhile took it, or nobody waits
    read->over = true;
    read->done(read->page == pageSerial_ ? parsed.doc : nullptr);
  });
  watcher->setFuture(read->parse);
  promise->start();
  QThreadPool::globalInstance()->start([promise, top, generation = read->generation, link = link_] {
    ParsedSnapshot parsed;
    try {
      parsed.doc = BuildSnapshot(top, {}, generation, link, nullptr);
    } catch (const std::exception& e) {
      parsed.error = velm::GuardLogLine(__LINE__, kLogTag, &e);  // completes as an unreadable document does
    } catch (...) {
      parsed.error = velm::GuardLogLine(__LINE__, kLogTag, nullptr);
    }
    promise->addResult(std::move(parsed));
    promise->finish();
  });
}

void TEmbeddedWB::raiseCompletion(const std::shared_ptr<PendingCompletion>& pending,
                                  const std::shared_ptr<DocumentData>& doc) {
  if (pending != state_.completion) return;  // raised already, or the page moved on
  state_.completion.reset();
  pending->read->over = true;
  // A read that failed leaves the last document, as a failed read on demand does.
  state_.docStale = false;
  if (doc) state_.doc = doc;
  finishTop(pending->generation);
}

void TEmbeddedWB::flushCompletion() {
  if (!state_.completion) return;
  // Its handlers read the completing document, never the one loading now:
  // an answer under parse is waited for; a page that has not answered keeps
  // the last document, as a failed read does.
  const std::shared_ptr<PendingCompletion> pending = state_.completion;
  pending->read->over = true;
  raiseCompletion(pending, pending->read->waitForParse());
}

Document TEmbeddedWB::document() {
  if (state_.docStale && engineTaskDepth_ == 0) {
    state_.docStale = false;
    if (auto doc = takeSnapshot(nullptr)) state_.doc = doc;
  }
  return Document(state_.doc);
}

Document TEmbeddedWB::refreshDocument() {
  if (auto doc = takeSnapshot(nullptr)) {
    state_.doc = doc;
    state_.docStale = false;
  }
  return Document(state_.doc);
}

QVariant TEmbeddedWB::runOn(const DocumentData& doc, const QString& body, bool repeatable, QString* error) {
  if (doc.generation != generation_) {
    if (error) *error = "the page has changed since the document was read";
    return {};
  }
  const QString script = QString(kPrelude) + "(function() { var d = velmDoc(" + JsIntList(doc.framePath) +
                         "); if (!d) return {error: 'the frame is gone'};\n" + body + "\n})()";
  bool ok = false;
  const QVariantMap r = evaluate(script, &ok, 10000, repeatable).toMap();
  if (!ok) {
    if (error) *error = "the page did not answer";
    return {};
  }
  if (r.contains("error")) {
    if (error) *error = r.value("error").toString();
    return {};
  }
  return r.value("value", true);
}

bool TEmbeddedWB::elementOp(DocumentData& doc, DomNode& element, ElementOp op, const QVariant& arg,
                            QVariant* result, QString* error) {
  QString action;
  const QString v = JsString(arg.toString());
  switch (op) {
    case ElementOp::GetValue: action = "return {value: ('value' in e) ? String(e.value) : (e.getAttribute('value') || '')};"; break;
    case ElementOp::SetValue:
      action = "e.value = " + v + "; e.dispatchEvent(new Event('input', {bubbles: true})); "
               "e.dispatchEvent(new Event('change', {bubbles: true})); return {value: true};";
      break;
    case ElementOp::GetChecked: action = "return {value: !!e.checked};"; break;
    case ElementOp::SetChecked:
      action = QString("if (!('checked' in e)) return {error: 'not a check box'}; e.checked = %1; "
                       "e.dispatchEvent(new Event('change', {bubbles: true})); return {value: true};")
                   .arg(arg.toBool() ? "true" : "false");
      break;
    case ElementOp::GetSelected: action = "return {value: !!e.selected};"; break;
    case ElementOp::SetSelected:
      action = QString("if (!('selected' in e)) return {error: 'not an option'}; e.selected = %1; "
                       "var s = e.parentElement; while (s && s.tagName != 'SELECT') s = s.parentElement; "
                       "if (s) s.dispatchEvent(new Event('change', {bubbles: true})); return {value: true};")
                   .arg(arg.toBool() ? "true" : "false");
      break;
    case ElementOp::GetSelectedIndex: action = "return {value: ('selectedIndex' in e) ? e.selectedIndex : -1};"; break;
    case ElementOp::SetSelectedIndex:
      action = QString("if (!('selectedIndex' in e)) return {error: 'not a list'}; e.selectedIndex = %1; "
                       "e.dispatchEvent(new Event('change', {bubbles: true})); return {value: true};")
                   .arg(arg.toInt());
      break;
    case ElementOp::Click: action = "e.click(); return {value: true};"; break;
    case ElementOp::Submit:
      action = "if (e.tagName != 'FORM') return {error: 'not a form'}; HTMLFormElement.prototype.submit.call(e); return {value: true};";
      break;
    case ElementOp::Focus: action = "e.focus(); return {value: true};"; break;
  }
  const QString body = QString("var e = d.getElementsByTagName('*')[%1];\n"
                               "if (!e || e.tagName.toLowerCase() != %2) return {error: 'the element has gone away'};\n")
                           .arg(element.elementIndex)
                           .arg(JsString(element.tag)) +
                       action;
  const bool read = op == ElementOp::GetValue || op == ElementOp::GetChecked || op == ElementOp::GetSelected ||
                    op == ElementOp::GetSelectedIndex;
  QString err;
  const QVariant value = runOn(doc, body, read, &err);
  if (!err.isEmpty()) {
    if (error) *error = err;
    return false;
  }
  *result = value;
  return true;
}

bool TEmbeddedWB::documentOp(DocumentData& doc, DocumentOp op, const QVariant& arg, QVariant* result, QString* error) {
  QString body;
  switch (op) {
    case DocumentOp::ReadyState: body = "return {value: d.readyState};"; break;
    case DocumentOp::ActiveElement: body = "return {value: velmIndexOf(d, d.activeElement)};"; break;
    case DocumentOp::ElementFromPoint: {
      const QPoint p = arg.toPoint();
      body = QString("return {value: velmIndexOf(d, d.elementFromPoint(%1, %2))};").arg(p.x()).arg(p.y());
      break;
    }
    case DocumentOp::Selection:
      body = R"JS(
var s = d.getSelection();
if (!s || s.rangeCount == 0 || s.isCollapsed) return {value: {type: 'None'}};
var r = s.getRangeAt(0), div = d.createElement('div');
div.appendChild(r.cloneContents());
return {value: {type: 'Text', start: velmTextPos(d, r.startContainer, r.startOffset),
                end: velmTextPos(d, r.endContainer, r.endOffset), text: s.toString(), html: div.innerHTML}};)JS";
      break;
    case DocumentOp::SelectRange: {
      const QVariantList l = arg.toList();
      body = QString("var a = velmFindPos(d, %1, true), b = velmFindPos(d, %2, false), r = d.createRange();"
                     "r.setStart(a[0], a[1]); r.setEnd(b[0], b[1]);"
                     "var s = d.getSelection(); s.removeAllRanges(); s.addRange(r); return {value: true};")
                 .arg(l.value(0).toInt())
                 .arg(l.value(1).toInt());
      break;
    }
    case DocumentOp::Open: body = "d.open(); return {value: true};"; break;
    case DocumentOp::Clear: body = "if (d.body) d.body.innerHTML = ''; return {value: true};"; break;
    case DocumentOp::Write: body = "d.write(" + JsString(arg.toString()) + "); return {value: true};"; break;
    case DocumentOp::Close: body = "d.close(); return {value: true};"; break;
  }
  const bool read = op == DocumentOp::ReadyState || op == DocumentOp::ActiveElement ||
                    op == DocumentOp::ElementFromPoint || op == DocumentOp::Selection;
  QString err;
  const QVariant value = runOn(doc, body, read, &err);
  if (!err.isEmpty()) {
    if (error) *error = err;
    return false;
  }
  *result = value;
  if (op == DocumentOp::Close) refreshDocument();
  return true;
}

QString TEmbeddedWB::LocationURL() const {
  if (!state_.requestedUrl.isEmpty() && page_->url().isEmpty()) return state_.requestedUrl;
  if (!state_.load.keptUrl.isEmpty() && page_->url().isEmpty()) return state_.load.keptUrl;
  return page_->url().toString();
}

QString TEmbeddedWB::LocationName() const {
  if (!state_.load.keptTitle.isEmpty() && showsKeptAddress()) return state_.load.keptTitle;
  const QString t = page_->title();
  return t.isEmpty() ? LocationURL() : t;
}

void TEmbeddedWB::GoBack() {
  if (CanGoBack()) page_->triggerAction(QWebEnginePage::Back);
}
void TEmbeddedWB::GoForward() {
  if (CanGoForward()) page_->triggerAction(QWebEnginePage::Forward);
}
bool TEmbeddedWB::CanGoBack() const { return page_->history()->canGoBack(); }
bool TEmbeddedWB::CanGoForward() const { return page_->history()->canGoForward(); }

void TEmbeddedWB::Stop() {
  state_.afterStop.reset();  // a navigation still waiting for an earlier stop is stopped too
  startload::Cancel(this);  // so is one waiting for the start's first page
  page_->triggerAction(QWebEnginePage::Stop);
  if (state_.load.busy && !state_.load.finishing) {
    state_.stopPending = true;
    stopWait_.start(kStopReportWaitMs);
    timeout_.stop();
    state_.load.busy = false;
    state_.load.readyState = hasDocument_ ? READYSTATE_COMPLETE : READYSTATE_UNINITIALIZED;
    emit ProgressChange(this, 0, 0);  // the load is over: no progress left to show
    emit DownloadComplete(this);
  }
}

void TEmbeddedWB::Refresh2(int level) {
  // A page renewed for the next user has no document to reload: its address loads afresh.
  if (showsKeptAddress()) {
    loadKeptAddress(level == REFRESH_COMPLETELY ? navNoReadFromCache : 0, false);
    return;
  }
  page_->triggerAction(level == REFRESH_COMPLETELY ? QWebEnginePage::ReloadAndBypassCache : QWebEnginePage::Reload);
}

QList<TravelEntry> TEmbeddedWB::travelEntries(int direction) const {
  QList<TravelEntry> out;
  QWebEngineHistory* h = page_->history();
  if (direction & TLEF_RELATIVE_BACK)
    for (int i = h->currentItemIndex() - 1; i >= 0; --i) out.append({h->itemAt(i).title(), h->itemAt(i).url().toString()});
  if (direction & TLEF_RELATIVE_FORE)
    for (int i = h->currentItemIndex() + 1; i < h->count(); ++i)
      out.append({h->itemAt(i).title(), h->itemAt(i).url().toString()});
  return out;
}

bool TEmbeddedWB::travelTo(int offset) {
  QWebEngineHistory* h = page_->history();
  const int target = h->currentItemIndex() + offset;
  if (offset == 0 || target < 0 || target >= h->count()) return false;
  h->goToItem(h->itemAt(target));
  return true;
}

bool TEmbeddedWB::ExecWB(int command, int option, const QVariant& input) {
  const bool prompt = option != OLECMDEXECOPT_DONTPROMPTUSER;
  if (command == OLECMDID_CUT || command == OLECMDID_COPY || command == OLECMDID_PASTE || command == OLECMDID_UNDO)
    view_->setFocus();  // editing commands act on the focused page
  switch (command) {
    case OLECMDID_SAVE:
    case OLECMDID_SAVEAS: {
      QString file = input.toString();
      if (file.isEmpty() && prompt) file = QFileDialog::getSaveFileName(this, tr("Save Web Page"), LocationName() + ".html");
      if (file.isEmpty()) return false;
      page_->save(file, QWebEngineDownloadRequest::CompleteHtmlSaveFormat);
      return true;
    }
    case OLECMDID_PRINT: {
      QPrinter printer;
      printer.setPageOrientation(PrintPortrait ? QPageLayout::Portrait : QPageLayout::Landscape);
      if (prompt) {
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted) return false;
      }
      QEventLoop loop;
      bool success = false;
      connect(view_, &QWebEngineView::printFinished, &loop, [&](bool s) { success = s; loop.quit(); });
      view_->print(&printer);
      loop.exec();
      return success;
    }
    case OLECMDID_PRINTPREVIEW: {
      QPrinter printer;
      QPrintPreviewDialog preview(&printer, this);
      connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
        QEventLoop loop;
        connect(view_, &QWebEngineView::printFinished, &loop, &QEventLoop::quit);
        view_->print(p);
        loop.exec();
      });
      preview.exec();
      return true;
    }
    case OLECMDID_PAGESETUP: {
      QPrinter printer;
      QPageSetupDialog dialog(&printer, this);
      if (dialog.exec() != QDialog::Accepted) return false;
      PrintPortrait = printer.pageLayout().orientation() == QPageLayout::Portrait;
      return true;
    }
    case OLECMDID_PROPERTIES: {
      const ZoneInfo z = zone(LocationURL());
      QMessageBox::information(this, tr("Properties"),
                               tr("Title: %1\nAddress: %2\nZone: %3").arg(LocationName(), LocationURL(), z.displayName));
      return true;
    }
    case OLECMDID_CUT: page_->triggerAction(QWebEnginePage::Cut); return true;
    case OLECMDID_COPY: page_->triggerAction(QWebEnginePage::Copy); return true;
    case OLECMDID_PASTE: page_->triggerAction(QWebEnginePage::Paste); return true;
    case OLECMDID_UNDO: page_->triggerAction(QWebEnginePage::Undo); return true;
    case OLECMDID_SELECTALL: {
      // Done in the document itself: the editing action needs the keyboard focus.
      bool ok = false;
      evaluate("var s = document.getSelection(); if (document.body) s.selectAllChildren(document.body); true", &ok);
      return ok;
    }
    case OLECMDID_FIND:
      ShowFindBox(input.toString());
      return true;
    default: return false;
  }
}

void TEmbeddedWB::FindInPage(const QString& text, bool backward, bool matchCase,
                             std::function<void(const velm::web::FindResult&)> done) {
  if (text.isEmpty()) {
    page_->findText(QString());
    state_.findText.clear();
    if (done) done({});
    return;
  }
  // Another text or letter case starts a new search (the engine would go on with the old one).
  if (text != state_.findText || matchCase != state_.findMatchCase) page_->findText(QString());
  state_.findText = text;
  state_.findMatchCase = matchCase;
  QWebEnginePage::FindFlags flags;
  if (backward) flags |= QWebEnginePage::FindBackward;
  if (matchCase) flags |= QWebEnginePage::FindCaseSensitively;
  page_->findText(text, flags, [done](const QWebEngineFindTextResult& result) {
    if (done) done({result.activeMatch(), result.numberOfMatches()});
  });
}

bool TEmbeddedWB::printFrame(int) { return ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_PROMPTUSER); }

bool TEmbeddedWB::saveSource(const QString& fileName, QString* error) {
  struct State { bool done = false; QString html; QEventLoop* loop = nullptr; };
  auto state = std::make_shared<State>();
  QEventLoop loop;
  state->loop = &loop;
  page_->toHtml([state](const QString& html) {
    state->html = html;
    state->done = true;
    if (state->loop) state->loop->quit();
  });
  if (!state->done) {
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
  }
  state->loop = nullptr;
  if (!state->done) {
    if (error) *error = "the page did not answer";
    return false;
  }
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(state->html.toUtf8()) < 0 || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

bool TEmbeddedWB::handleEnterKey() {
  QWidget* target = view_->focusProxy() ? view_->focusProxy() : view_;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
  QCoreApplication::sendEvent(target, &press);
  QCoreApplication::sendEvent(target, &release);
  return true;
}

void TEmbeddedWB::showContextMenu(const QPoint& pos) {
  QWebEngineContextMenuRequest* request = view_->lastContextMenuRequest();
  auto args = std::make_shared<ShowContextMenuArgs>();
  args->screenPoint = view_->mapToGlobal(pos);
  // The keys as they are at the click, before the element look-up below.
  args->modifiers = QGuiApplication::keyboardModifiers() | QGuiApplication::queryKeyboardModifiers();
  QPoint pagePoint = pos;
  QUrl mediaUrl;
  if (request) {
    mediaUrl = request->mediaUrl();
    args->linkUrl = request->linkUrl().toString();
    if (!request->linkUrl().isEmpty()) args->id = 5;
    else if (request->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage) args->id = 1;
    else if (request->isContentEditable()) args->id = 2;
    else if (!request->selectedText().isEmpty()) args->id = 4;
    pagePoint = request->position();
  }
  // The request arrives inside the engine's own task, where the element
  // lookup (a script) could not be answered: continue on the next turn.
  QTimer::singleShot(0, this, [this, args, pagePoint, mediaUrl] {
    // The menu describes the document shown now. A document read before a
    // load that has begun (the same address asked again, a reload) still
    // shows until that load replaces it, but its reads are refused as out
    // of date: it is read afresh, so the menu sees the element under the
    // pointer at the first click.
    const bool outOfDate = state_.doc && state_.doc->generation != generation_ && engineTaskDepth_ == 0;
    const Document doc = outOfDate ? refreshDocument() : document();
    if (!doc.isNull()) args->element = doc.elementFromPoint(pagePoint);
    emit ShowContextMenu(this, args.get());
    if (args->result == S_OK_RESULT) return;
    QMenu* menu = view_->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The engine's menu opens a link in a window of its own as the program
    // would: a web page's file:, data: or other links stay where they are.
    if (!args->linkUrl.isEmpty() && !CommandGate::MenuMayOpen(args->linkUrl, page_->url().toString()))
      for (const auto action : {QWebEnginePage::OpenLinkInThisWindow, QWebEnginePage::OpenLinkInNewWindow,
                                QWebEnginePage::OpenLinkInNewTab, QWebEnginePage::OpenLinkInNewBackgroundTab})
        menu->removeAction(page_->action(action));
    // The menu's download commands are the user's own.
    connect(menu, &QMenu::triggered, downloads_, [this, link = args->linkUrl, mediaUrl](QAction* action) {
      if (action == page_->action(QWebEnginePage::DownloadLinkToDisk)) downloads_->userStarted(QUrl(link));
      else if (action == page_->action(QWebEnginePage::DownloadImageToDisk) ||
               action == page_->action(QWebEnginePage::DownloadMediaToDisk))
        downloads_->userStarted(mediaUrl);
    });
    menu->popup(args->screenPoint);
  });
}
