#pragma once
// The page browser of the program: the browser interface on Qt WebEngine.
//
// What WebEngine cannot report is said here:
// - Frames: before-navigate comes for every frame; navigate-complete and
//   document-complete of frames are raised from the document snapshot when
//   the top document has loaded, in document order, before the top's.
// - navNoHistory: WebEngine keeps every entry; the flag is accepted and the
//   entry stays in the travel log.
// - printFrame prints the whole page (WebEngine prints no single frame).
// - Offline: requests to the network are refused (nothing is served from the
//   cache alone); the internal host still answers.
// - Java and ActiveX options have nothing to switch: they are kept and do
//   nothing (the engine's own plug-ins, its PDF viewer, stay on).
// - BeforeNavigate2 and NewWindow2 are raised inside the engine's own tasks:
//   live document calls (value, selection, writes) cannot be answered there
//   and fail after their time-out; read the snapshot or defer the call.
//   The document snapshot is taken as the top document completes (parsed
//   on a worker thread, before its DocumentComplete); read inside those
//   events it is the last one taken (the page before).
// - Frame events come for frames that navigated (frames with an address);
//   a page without them completes without a script round trip.
// - New windows: the browser that takes a window a page opened starts its
//   own page first; only then does the engine give the window the page's web
//   preferences, without which a document the opener wrote into the window
//   crashes the engine at its first paint.
// - Who started a navigation: acceptNavigationRequest tells only its type
//   and frame. A command address that may be the program's own is let
//   through to its request, whose initiator the page's request filter
//   reports; its before-navigate is raised from there, on a later turn
//   (fromProgramPage). The request filter checks the initiator of every
//   request to the internal host. The rules are CommandGate's.
// - Addresses for another program of the desktop (mailto:, ssh:, …) are
//   never handed over by the engine: they are refused and raised as
//   ExternalAddress, on a later turn, for the handler to decide.
// - Profiles: a page belongs to one web profile for its life. When the
//   profile in use switches (every log-in and log-out), each browser takes a
//   new engine page on it and lets the old one go, with all that was tied to
//   it; the browser object, its handlers and its settings stay (renewPage).
//   A renewed page loads its address again, as a typed one (a GET), when it
//   is next shown; nothing of its history can go with it (the engine carries
//   a history only whole, with each document's saved state: form fields as
//   typed, a posted form's data).
// - Which frame asked: the engine names no frame for another program's
//   address, a download or a window a page opens (and no origin for a
//   sandboxed document). The document whose navigation goes there claims
//   the address through the layer's own world once the navigation has left
//   it (PageClaims); its questions carry its address: every question names
//   the site of the document that asked (InitiatorSiteName), and an address
//   no document claimed is nobody's. A window's documents are named by their
//   own origin and address: the opener's site names only the document the
//   opener made there (about:blank, which the engine gives its origin).
#include "platform/web/DomSnapshot.h"
#include "platform/web/PageClaims.h"
#include "platform/web/WebBrowser.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <QWebEngineHttpRequest>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QShowEvent;
class QWebEngineView;
class QWebEnginePage;
class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class QWebEngineUrlRequestJob;
class QUrl;

namespace velm::web {
class EnginePage;
class UserInput;
struct NavigationFacts;
class PageDialog;
class PageDownloads;
struct PageRequestFlags;
struct RequestStart;
}

class TEmbeddedWB : public velm::web::WebBrowser, private velm::web::DomBridge {
  Q_OBJECT
 public:
  explicit TEmbeddedWB(QWidget* parent = nullptr);
  ~TEmbeddedWB() override;
  // Starts the engine's page (and its renderer) ahead of the first load; the
  // page counts as shown until syncVisibility.
  void startEngine();
  // The page counts as shown when its view is.
  void syncVisibility();

  void Navigate(const QString& url, int flags = 0, const QString& targetFrameName = {},
                const QByteArray& postData = {}, const QString& headers = {}) override;
  void GoBack() override;
  void GoForward() override;
  void Stop() override;
  void Refresh2(int level) override;
  bool Busy() const override { return state_.load.busy; }
  int ReadyState() const override { return state_.load.readyState; }
  QString LocationURL() const override;
  QString LocationName() const override;
  bool HasDocument() const override { return hasDocument_; }
  velm::web::Document document() override;
  velm::web::Document refreshDocument() override;
  QList<velm::web::TravelEntry> travelEntries(int direction) const override;
  bool travelTo(int offset) override;
  bool CanGoBack() const override;
  bool CanGoForward() const override;
  void setOffline(bool on) override;
  void setZoom(int level) override;
  void setDownloadOptions(int options) override;
  void setUserInterfaceOptions(int options) override;
  bool ExecWB(int command, int option, const QVariant& input = {}) override;
  void FindInPage(const QString& text, bool backward, bool matchCase,
                  std::function<void(const velm::web::FindResult&)> done) override;
  bool printFrame(int frameIndex) override;
  bool saveSource(const QString& fileName, QString* error = nullptr) override;
  bool handleEnterKey() override;
  int activeDownloads() const override;
  // A download's question or save dialog of this page is open.
  bool downloadQuestionOpen() const;

  QWebEngineView* view() const { return view_; }
  QWebEnginePage* page() const;
  // The engine is inside a call into this browser's page (a question or a
  // file picker waiting in a loop of its own): the browser must stay until
  // it returns, and says so then (engineCallsEnded).
  bool insideEngineCall() const { return engineTaskDepth_ > 0; }
  // The page's script dialogs: shown over this page only (created on first use).
  velm::web::PageDialog* pageDialog();
  // The browser whose documents ask with this dialog token; null when gone.
  static TEmbeddedWB* byDialogToken(const QByteArray& token);
  // Takes the window a page opened (this browser shows it from now on).
  void adoptWindow(QWebEngineNewWindowRequest& request);
  // Shows a dialog a script asked for and answers its request when the user did.
  void askFromScript(QWebEngineUrlRequestJob* job);
  // A document of the page says its navigation to an address has left it
  // (PageClaims): its site names the engine's report of that navigation.
  void noteClaim(QWebEngineUrlRequestJob* job);
  // The layer's own world tells of a navigation the user's own action started.
  void noteUserStart(QWebEngineUrlRequestJob* job);
  // How long a question about an address waits for the claim of the
  // document that asked, which comes after its navigation has left. The
  // limit in force: tests set their own, so that a busy machine's slow way
  // from a navigation to its claim decides nothing.
  static constexpr int kClaimWaitMs = 2000;
  static inline int ClaimWaitMs = kClaimWaitMs;
  // A page may change its title thousands of times a second: the program
  // takes one change at once and then at most one per interval, always the
  // latest, so that redrawing the tabs never falls behind the page.
  static constexpr int kTitleIntervalMs = 100;
  // Runs a script in the layer's own world and waits for its result (the
  // page's scripts cannot see or change the layer's functions). A
  // `repeatable` script (one without side effects) is sent again when the
  // engine drops it.
  QVariant evaluate(const QString& script, bool* ok = nullptr, int timeoutMs = 10000, bool repeatable = false);
  // Reads the live document without waiting for it: `done` runs on a later
  // turn with the document read (the last one when the page did not
  // answer), unless `context` or this browser has gone by then.
  void readDocumentLater(QObject* context, std::function<void(const velm::web::Document&)> done);

 Q_SIGNALS:
  // The engine returned from its last call into the page (insideEngineCall).
  void engineCallsEnded();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  friend class velm::web::EnginePage;
  // The engine page and everything tied to it: its request filter, dialog
  // channel, downloads and the handlers of its signals.
  void makePage();
  // The page of the profile now in use in place of another profile's: the
  // address and title stay shown, nothing of the old page remains.
  void renewPage();
  // The address a renewed page kept loads again once the page shows (on a
  // later turn: the switch of users is still under way).
  void loadKeptAddressWhenShown();
  // A page renewed for the next user that has not loaded its address again.
  bool showsKeptAddress() const;
  // Loads the kept address afresh as the program's own navigation; false
  // when there is none to load (nothing, a blank page, a command).
  bool loadKeptAddress(int flags, bool asShown);
  bool elementOp(velm::web::DocumentData& doc, velm::web::DomNode& element, velm::web::ElementOp op,
                 const QVariant& arg, QVariant* result, QString* error) override;
  bool documentOp(velm::web::DocumentData& doc, velm::web::DocumentOp op, const QVariant& arg, QVariant* result,
                  QString* error) override;

  bool acceptNavigation(const QUrl& url, int type, bool isMainFrame);
  velm::web::NavigationFacts facts(int type, bool isMainFrame) const;
  bool acceptCommand(const QUrl& url, int type, bool isMainFrame);
  void refuseCommand(const QString& url, bool topLevel);
  // The request of a command navigation this window let through, with who
  // started it: before-navigate for it, trusted only when one of the
  // program's own documents did.
  void commandRequested(const QUrl& url, const QUrl& initiator);
  // Another program's address the page asked for, for its top, a frame or a
  // window it opens: ExternalAddress on a later turn.
  enum class ExternalFrom { Top, Frame, Window };
  void askExternal(const QUrl& url, bool engineSawGesture, ExternalFrom from);
  void onLoadingChanged(const QWebEngineLoadingInfo& info);
  void handleLoading(const QWebEngineLoadingInfo& info, quint64 engineLoad);
  void onLoadStarted();
  void releaseAfterStop();
  void loadInEngine(const QWebEngineHttpRequest& request);
  void finishLoad(bool ok, const QString& failedUrl, velm::web::NavigateErrorKind kind, int status,
                  const QString& message);
  struct FrameQuery { bool done = false; };
  void queryFrames(quint64 generation, std::shared_ptr<FrameQuery> query, int attempt);
  void completeTop(quint64 generation, const QList<QPair<QString, bool>>& frames);
  // The top document's busy end and DocumentComplete.
  void finishTop(quint64 generation);
  // The top document's completion waits for its snapshot, parsed on a
  // worker thread; a load that begins meanwhile raises it at once (its
  // handlers read the document then), a page that goes drops it.
  struct SnapshotRead;
  struct PendingCompletion {
    quint64 generation = 0;
    std::shared_ptr<SnapshotRead> read;
  };
  static constexpr int kSnapshotWaitMs = 20000;
  void readThenComplete(quint64 generation);
  // Asks the page for its documents and parses the answer on a worker
  // thread; the read's callback runs on this thread, never after this
  // browser has gone.
  void askSnapshot(const std::shared_ptr<SnapshotRead>& read, int attempt);
  void parseSnapshot(const std::shared_ptr<SnapshotRead>& read, const QVariantMap& top);
  void raiseCompletion(const std::shared_ptr<PendingCompletion>& pending,
                       const std::shared_ptr<velm::web::DocumentData>& doc);
  void flushCompletion();
  std::shared_ptr<velm::web::DocumentData> takeSnapshot(QList<QPair<QString, bool>>* frameUrls);
  QVariant runOn(const velm::web::DocumentData& doc, const QString& body, bool repeatable, QString* error);
  void applySettings();
  void showContextMenu(const QPoint& pos);
  void installDialogScript();
  // The mark the dialog channel gives the engine's alert before a question;
  // true when `message` is one (kept with the asking document's origin).
  QString modalProbePrefix() const;
  bool noteModalProbe(const QUrl& origin, const QString& message);
  // `answer` gets the site of the document that claimed the engine's report
  // of `url` now, once its claim came or ClaimWaitMs passed ("(no site)"),
  // on a later turn and only while this page is the browser's.
  void whenClaimed(const QUrl& url, velm::web::PageClaims::Frame frame, std::function<void(const QString&)> answer);
  // The site named in the question about a download of `url`, whose
  // request the page's filter noted as `start`: at once, or once its claim came.
  void askDownloadSite(const QUrl& url, const velm::web::RequestStart& start,
                       std::function<void(const QString&)> answer);
  // A main-frame navigation away from the document: its dialogs are dismissed.
  void leaveDocuments(const QUrl& target);

  QWebEngineView* view_ = nullptr;
  velm::web::EnginePage* page_ = nullptr;
  quint64 pageSerial_ = 0;  // the engine pages made so far: late answers of an earlier one are dropped
  bool loadingKeptAddress_ = false;  // inside loadKeptAddress, for the before-navigate it raises
  std::shared_ptr<velm::web::PageRequestFlags> flags_;
  std::shared_ptr<velm::web::BridgeLink> link_;
  bool hasDocument_ = false;    // a document completed at least once
  int engineTaskDepth_ = 0;     // inside the engine's own task: no script can answer
  quint64 engineLoads_ = 0;     // top-level loads the engine started (stale events carry older counts)
  quint64 generation_ = 0;
  QTimer timeout_;
  QTimer stopWait_;  // the engine's report of a stop, awaited (PageState::stopPending)
  QTimer titleInterval_;
  void titleFromEngine(const QString& title);
  void flushTitle();
  velm::web::PageDownloads* downloads_ = nullptr;
  velm::web::UserInput* userInput_ = nullptr;
  struct PendingCommand {
    QUrl url;
    qint64 at = 0;
  };
  bool jsSuppressed_ = false;
  velm::web::PageDialog* dialog_ = nullptr;
  QByteArray dialogToken_;
  static constexpr int kMaxAskingDocuments = 256;

  // What one load of the top document holds: each load starts with it afresh.
  struct LoadState {
    bool busy = false;
    bool finishing = false;
    bool navigateCompleted = false;
    int readyState = velm::web::READYSTATE_UNINITIALIZED;
    // The address and title of a page renewed for the next user, until it loads again.
    QString keptUrl;
    QString keptTitle;
  };
  // What the engine page's documents and their loads left with this
  // browser: the load under way, the document read, what the documents
  // asked, claimed and let through. One value, so that a new engine page
  // (renewPage) starts with none of it and nothing is forgotten.
  struct PageState {
    LoadState load;
    std::shared_ptr<PendingCompletion> completion;
    std::shared_ptr<velm::web::DocumentData> doc;
    bool docStale = false;       // a load completed since doc was taken
    bool subframesSeen = false;  // a frame navigated during the engine's current load
    QString expectedUrl;         // a navigation this browser started (before-navigate already raised)
    QString requestedUrl;        // the address of the navigation in progress
    // A navigation asked for right after Stop() waits until the engine
    // reports the stop (or a short while): issued before that, the engine's
    // late stop can cancel it without a word on a slow machine.
    bool stopPending = false;
    std::optional<QWebEngineHttpRequest> afterStop;
    std::deque<PendingCommand> pendingCommands;  // let through, waiting for their request
    QString findText;  // the find box's last search
    std::optional<QString> heldTitle;  // the latest title within the interval, not yet passed on
    bool findMatchCase = false;
    QSet<QByteArray> askingDocuments;   // documents that asked since the page was last left
    QSet<QByteArray> leavingDocuments;  // documents being left: their questions stop their script
    bool leaveAllowed = false;  // the user chose to leave: the next leave question is answered yes
    QHash<QString, QUrl> modalProbes;   // marks the engine let through, with the asking document's origin
    velm::web::PageClaims claims;       // addresses the documents claimed as their navigations left
  };
  PageState state_;
};
