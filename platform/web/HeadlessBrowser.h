#pragma once
#include "platform/web/DomSnapshot.h"
#include "platform/web/WebBrowser.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace velm::web {

// The browser interface without rendering or script: pages and their frames
// are fetched with Qt Network (cookies, redirects, time-out, size cap) and
// parsed with gumbo. Form writes, clicks and submits are carried out on the
// parsed tree. Cookies are shared by all headless browsers of the process. The internal host is served in-process (InternalHost), and the
// advertisement check answers blocked frames with the empty image.
class HeadlessBrowser : public WebBrowser, private DomBridge {
  Q_OBJECT
 public:
  explicit HeadlessBrowser(QWidget* parent = nullptr);
  ~HeadlessBrowser() override;

  // Larger pages fail with NavigateError TooLarge.
  qint64 MaxPageBytes = 32 * 1024 * 1024;
  // Frames are followed this deep and up to this many per navigation; frames
  // beyond get no document.
  int MaxFrameDepth = 6;
  int MaxFrames = 1000;

  void Navigate(const QString& url, int flags = 0, const QString& targetFrameName = {},
                const QByteArray& postData = {}, const QString& headers = {}) override;
  void GoBack() override;
  void GoForward() override;
  void Stop() override;
  void Refresh2(int level) override;
  bool Busy() const override { return busy_; }
  int ReadyState() const override { return readyState_; }
  QString LocationURL() const override { return locationUrl_; }
  QString LocationName() const override;
  bool HasDocument() const override { return doc_ != nullptr; }
  Document document() override { return Document(doc_); }
  Document refreshDocument() override { return Document(doc_); }
  QList<TravelEntry> travelEntries(int direction) const override;
  bool travelTo(int offset) override;
  bool CanGoBack() const override { return historyIndex_ > 0; }
  bool CanGoForward() const override { return historyIndex_ + 1 < history_.size(); }
  bool ExecWB(int command, int option, const QVariant& input = {}) override;
  void FindInPage(const QString& text, bool backward, bool matchCase,
                  std::function<void(const FindResult&)> done) override;
  bool printFrame(int) override { return false; }
  bool saveSource(const QString& fileName, QString* error = nullptr) override;
  bool handleEnterKey() override;
  int activeDownloads() const override { return static_cast<int>(replies_.size()); }

 private:
  struct Fetch;
  struct Navigation;
  struct FrameSlot;

  // DomBridge.
  bool elementOp(DocumentData& doc, DomNode& element, ElementOp op, const QVariant& arg, QVariant* result,
                 QString* error) override;
  bool documentOp(DocumentData& doc, DocumentOp op, const QVariant& arg, QVariant* result, QString* error) override;

  void startNavigation(const QString& url, int flags, const QByteArray& postData, const QString& headers,
                       bool fromHistory);
  void fetch(const QUrl& url, const QByteArray& postData, const QString& headers, int redirects,
             std::function<void(const struct FetchResult&)> done);
  void topLoaded(const struct FetchResult& result);
  void loadFrames(const std::shared_ptr<DocumentData>& doc, int depth);
  void frameDone();
  void finishNavigation();
  void fail(NavigateErrorKind kind, int status, const QString& message, const QString& url);
  void abortAll();
  std::shared_ptr<DocumentData> makeDocument(const struct FetchResult& result, const QString& url);
  void submitForm(DomNode& form, DomNode* submitter);
  void followLink(DomNode& link);
  void followFromDocument(const DocumentData* doc, const QString& target, const std::function<void()>& navigate);

  QNetworkAccessManager* network_;
  std::shared_ptr<BridgeLink> link_;
  std::shared_ptr<DocumentData> doc_;
  QString locationUrl_;
  bool busy_ = false;
  bool programPageNavigation_ = false;  // following a link or form of an internal document
  int readyState_ = READYSTATE_UNINITIALIZED;
  int navId_ = 0;
  int pendingFrames_ = 0;
  int framesStarted_ = 0;
  bool pendingNoHistory_ = false;
  bool pendingFromHistory_ = false;
  QList<QPointer<QNetworkReply>> replies_;
  QTimer timeout_;
  struct HistoryEntry { QString url, title; QByteArray postData; QString headers; };
  QList<HistoryEntry> history_;
  int historyIndex_ = -1;
  HistoryEntry pendingEntry_;
  // Selection and focus of the current document.
  std::weak_ptr<DocumentData> selectionDoc_;
  int selectionStart_ = 0, selectionEnd_ = 0;
  std::weak_ptr<DocumentData> focusDoc_;
  int focusIndex_ = -1;
  // document.open .. close
  bool writing_ = false;
  QString writeBuffer_;
};

}  // namespace velm::web
