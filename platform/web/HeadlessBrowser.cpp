/*
 * Loads web pages without rendering them or running script: bytes come in through Qt's network
 * classes, are parsed into a document tree, and element and document operations then work on that
 * tree. A load goes from Navigate through startNavigation and fetch to topLoaded, which shows the
 * document and starts its frames; finishNavigation or fail ends it. The loads share navId_, which
 * callbacks compare with their own copy so that late answers are dropped, and pendingEntry_, which
 * becomes the history entry. Selection and focus are kept as a weak document pointer plus offsets
 * or an index, so they lapse when that document goes.
 */
#include "platform/web/HeadlessBrowser.h"

#include "platform/web/CommandGate.h"
#include "platform/web/InternalHost.h"
#include "platform/web/WebSetup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QClipboard>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrlQuery>

namespace velm::web {

// What fetch hands to its callback. With ok set, body and contentType hold the answer; without it,
// kind and message tell why. A status of 0 means that no HTTP status came, which is normal for
// about addresses and local files read.
struct FetchResult {
  bool ok = false;
  NavigateErrorKind kind = NavigateErrorKind::Other;
  int status = 0;
  QString message;
  QUrl finalUrl;
  QByteArray body;
  QByteArray contentType;
};

namespace {

// Counted from 0 at the first request, so 20 redirects are followed and the 21st ends the load.
constexpr int kMaxRedirects = 20;

// Finds line breaks, tabs and DEL as well as the rest below the space. A line break inside a
// header value could start another header, so ParseHeaders drops such values and navigation
// refuses such addresses.
bool HasControlCharacters(const QString& s) {
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
  return false;
}

bool SameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(a.scheme() == "https" ? 443 : 80) == b.port(b.scheme() == "https" ? 443 : 80);
}

// The charset of the Content-Type header wins, then what the page declares itself, then UTF-8. A
// name Qt does not know falls through to the next source instead of failing.
QString DecodeHtml(const QByteArray& body, const QByteArray& contentType) {
  QByteArray charset;
  const int at = contentType.toLower().indexOf("charset=");
  // For text/html; charset="utf-8"; x=1 this takes what follows the equals sign, cuts it at the
  // semicolon and strips the quotes, leaving utf-8. The lower-case copy serves the search alone;
  // its positions are the same as in the original.
  if (at >= 0) charset = contentType.mid(at + 8).split(';').value(0).trimmed().replace("\"", "");
  std::optional<QStringConverter::Encoding> encoding;
  if (!charset.isEmpty()) encoding = QStringConverter::encodingForName(charset.constData());
  if (!encoding) encoding = QStringConverter::encodingForHtml(body);
  if (!encoding) encoding = QStringConverter::Utf8;
  QStringDecoder decoder(*encoding);
  return decoder.decode(body);
}

// Takes header lines parted by line feeds; trimming removes the carriage returns. Lines without a
// name or a colon are skipped, so an empty first line does no harm.
QList<QPair<QByteArray, QByteArray>> ParseHeaders(const QString& headers) {
  QList<QPair<QByteArray, QByteArray>> out;
  for (const QString& line : headers.split('\n')) {
    const int colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = line.left(colon).trimmed().toLatin1();
    const QByteArray value = line.mid(colon + 1).trimmed().toLatin1();
    if (!name.isEmpty() && !HasControlCharacters(QString::fromLatin1(value))) out.append({name, value});
  }
  return out;
}

// The reply's error is the answer's error status alone: the body came whole.
bool StatusErrorOnly(QNetworkReply::NetworkError error) {
  // Relies on Qt numbering the content errors and the server errors as two unbroken runs. A
  // connection closed halfway lies outside both, so its partial body does not pass as a page.
  return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
         (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// The address that failed travels after the # of the error page's own address. Each HttpError uses
// the 404 page, whether the status was 404 or 500.
QString ErrorPageUrl(NavigateErrorKind kind, const QString& url) {
  return QString(kind == NavigateErrorKind::HttpError ? kErrorPage404 : kErrorPageDns) + "#" + url;
}

// Both texts can hold characters of markup, such as an & in a query, so they are escaped to show
// as plain text.
QByteArray ErrorPageHtml(const QString& message, const QString& url) {
  return ("<!DOCTYPE html><html><head><title>Cannot display the page</title></head><body><h1>"
          "Cannot display the page</h1><p>" + message.toHtmlEscaped() + "</p><p>" + url.toHtmlEscaped() +
          "</p></body></html>").toUtf8();
}

}  // namespace

HeadlessBrowser::HeadlessBrowser(QWidget* parent)
    : WebBrowser(parent), network_(new QNetworkAccessManager(this)), link_(std::make_shared<BridgeLink>()) {
  // Documents share this link, and some may outlive the browser; the destructor sets the pointer
  // to null so that they can tell.
  link_->bridge = this;
  // One cookie jar for every headless browser of the process, as one profile
  // serves every page of the program.
  static QPointer<QNetworkCookieJar> sharedJar;
  // The QPointer turns null when the application object deletes the jar, so an application created
  // later in the same process gets a new one.
  if (!sharedJar) sharedJar = new QNetworkCookieJar(QCoreApplication::instance());
  network_->setCookieJar(sharedJar);
  sharedJar->setParent(QCoreApplication::instance());  // the manager took it; it outlives every browser
  // fetch follows redirects itself, because it has to count them, check their scheme and decide
  // whether the posted data goes along.
  network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  timeout_.setSingleShot(true);
  // One timer covers the whole load, frames included: it is started once in startNavigation and is
  // not restarted when the top page arrives.
  connect(&timeout_, &QTimer::timeout, this, [this] {
    // Copied because fail holds a reference to the address while its signals run, and a handler
    // that navigates would overwrite pendingEntry_.
    const QString url = pendingEntry_.url;
    abortAll();
    fail(NavigateErrorKind::TimedOut, 0, QString("no complete answer within %1 ms").arg(NavigationTimeoutMs), url);
  });
}

HeadlessBrowser::~HeadlessBrowser() {
  link_->bridge = nullptr;
  // Aborting makes the replies report that they finished at once, and that handler uses replies_,
  // so it must happen while the members still exist.
  abortAll();
}

QString HeadlessBrowser::LocationName() const {
  if (doc_ && !doc_->title.isEmpty()) return doc_->title;
  return locationUrl_;
}

void HeadlessBrowser::Navigate(const QString& url, int flags, const QString& targetFrameName,
                               const QByteArray& postData, const QString& headers) {
  BeforeNavigate2Args args{url, flags, targetFrameName, postData, headers, true, false, !fromPage_,
                           fromPage_ && programPageNavigation_};
  // Nothing of the current page or a running load has been touched yet, so a cancelled navigation
  // leaves both as they are. The event comes before the check for command addresses, so handlers
  // see those too.
  emit BeforeNavigate2(this, &args);
  if (args.cancel) return;
  if (IsCommandAddress(url)) return;  // command addresses are never loaded
  startNavigation(url, flags, postData, headers, false);
}

// Begins a load without raising BeforeNavigate2; callers that want the event raise it first. With
// fromHistory set, topLoaded leaves the history list alone.
void HeadlessBrowser::startNavigation(const QString& url, int flags, const QByteArray& postData,
                                      const QString& headers, bool fromHistory) {
  abortAll();
  // Each callback of this load keeps a copy of the number. Once navId_ has moved on, an older
  // answer that still arrives finds a different number and is ignored.
  const int id = ++navId_;
  errorPage_.clear();
  busy_ = true;
  readyState_ = READYSTATE_LOADING;
  pendingNoHistory_ = flags & navNoHistory;
  pendingFromHistory_ = fromHistory;
  pendingEntry_ = {url, QString(), postData, headers};
  pendingFrames_ = 0;
  framesStarted_ = 0;
  emit DownloadBegin(this);
  emit ProgressChange(this, 0, 100);
  timeout_.start(NavigationTimeoutMs);
  // The two address checks fail on the spot, so their events reach the handlers before this method
  // returns, unlike the result of a fetch.
  if (HasControlCharacters(url)) {
    fail(NavigateErrorKind::BadAddress, 0, "the address contains control characters", url);
    return;
  }
  const QUrl target(url, QUrl::StrictMode);
  if (!target.isValid() || target.scheme().isEmpty()) {
    fail(NavigateErrorKind::BadAddress, 0, "not a valid address", url);
    return;
  }
  QString allHeaders = headers;
  // The leading line break parts these lines from the caller's headers. When there are none it
  // makes an empty line, which ParseHeaders skips.
  if (flags & navNoReadFromCache || downloadOptions_ & DLCTL_PRAGMA_NO_CACHE) allHeaders += "\r\nPragma: no-cache\r\nCache-Control: no-cache";
  fetch(target, postData, allHeaders, 0, [this, id](const FetchResult& r) {
    if (id == navId_) topLoaded(r);
  });
}

// Gets one resource for the top page or a frame. The first matching source answers: internal host,
// advertisement, about, file, then the network, so the earlier ones work offline too. A network
// request that was stopped does not call done at all.
void HeadlessBrowser::fetch(const QUrl& url, const QByteArray& postData, const QString& headers, int redirects,
                            std::function<void(const FetchResult&)> done) {
  FetchResult result;
  result.finalUrl = url;
  const QString text = url.toString(QUrl::FullyEncoded);
  InternalHost& host = InternalHost::instance();
  // Answers that need no network are delivered on the next turn of the event
  // loop, like network answers, so events keep their order.
  auto deliver = [this, done](FetchResult r) { QTimer::singleShot(0, this, [done, r] { done(r); }); };
  if (host.isActive() && host.isInternalAddress(url)) {
    const InternalContent content = host.serve(host.pathOf(url));
    result.ok = true;
    result.status = 200;
    result.body = content.body;
    result.contentType = content.contentType;
    return deliver(result);
  }
  // An advertisement counts as loaded: it gets the empty image and that image's address as the
  // final one, so a frame that asked for it ends without an error and without network traffic.
  if (host.isAdvertisement(text)) {
    const InternalContent content = host.serve(InternalHost::kEmptyImagePath);
    result.ok = true;
    result.status = 200;
    result.finalUrl = QUrl(host.emptyImageUrl());
    result.body = content.body;
    result.contentType = content.contentType;
    return deliver(result);
  }
  // The body stays empty and the type is HTML, so makeDocument builds an empty page for every
  // about address.
  if (url.scheme() == "about") {
    result.ok = true;
    result.contentType = "text/html";
    return deliver(result);
  }
  if (url.scheme() == "file") {
    // The size is tested before reading, so a file over the limit is not taken into memory. A file
    // that cannot be opened is reported like a 404 from a server and gets the same error page.
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
      result.kind = NavigateErrorKind::HttpError;
      result.status = 404;
      result.message = "file not found: " + url.toLocalFile();
    } else if (file.size() > MaxPageBytes) {
      result.kind = NavigateErrorKind::TooLarge;
      result.message = "the page is larger than the limit";
    } else {
      result.ok = true;
      result.body = file.readAll();
      result.contentType = GuessContentType(url.path(), result.body);
    }
    return deliver(result);
  }
  if (url.scheme() != "http" && url.scheme() != "https") {
    result.kind = NavigateErrorKind::BadAddress;
    result.message = "the headless engine cannot open addresses of scheme " + url.scheme();
    return deliver(result);
  }
  if (offline_) {
    result.kind = NavigateErrorKind::Other;
    result.message = "working offline";
    return deliver(result);
  }
  QNetworkRequest request(url);
  for (const auto& [name, value] : ParseHeaders(headers)) request.setRawHeader(name, value);
  QNetworkReply* reply;
  // The body decides the method: with data the request is a POST, without it a GET.
  if (!postData.isEmpty()) {
    // This is a default for callers that gave no type; submitForm brings its own Content-Type
    // header.
    if (!request.hasRawHeader("Content-Type")) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    reply = network_->post(request, postData);
  } else {
    reply = network_->get(request);
  }
  replies_.append(reply);
  const qint64 cap = MaxPageBytes;
  // A declared length over the limit stops the transfer at its first report. Where the server
  // declares none, total is -1 and the count of bytes received does the job.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap](qint64 received, qint64 total) {
    if (received > cap || total > cap) {
      // Set before abort, which runs the finished handler at once. The mark is what tells this
      // abort from one made by abortAll, as both end with the same error code.
      reply->setProperty("velmTooLarge", true);
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::finished, this, [=, this] {
    replies_.removeAll(reply);
    reply->deleteLater();
    FetchResult r;
    r.finalUrl = url;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // Must come before the test for a cancelled operation, or a page that is too large would
    // vanish without an error and the load would wait for its timeout.
    if (reply->property("velmTooLarge").toBool()) {
      r.kind = NavigateErrorKind::TooLarge;
      r.message = QString("the page is larger than %1 bytes").arg(cap);
      return done(r);
    }
    if (reply->error() == QNetworkReply::OperationCanceledError) return;  // stopped: nobody waits
    if (r.status >= 300 && r.status < 400 && reply->hasRawHeader("Location")) {
      const QUrl next = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
      // Keeps an answer from the web from opening local files or about pages through a redirect.
      if (next.scheme() != "http" && next.scheme() != "https") {
        r.kind = NavigateErrorKind::Refused;
        r.message = "redirect to a scheme other than http or https refused";
        return done(r);
      }
      if (redirects >= kMaxRedirects) {
        r.kind = NavigateErrorKind::Other;
        r.message = "too many redirects";
        return done(r);
      }
      // 307 and 308 repeat the request with its data and headers. After other redirects, such as
      // 302 following a form, the next request is a GET without the caller's headers, so no
      // Content-Type is left describing data that is not sent.
      const bool keepPost = r.status == 307 || r.status == 308;
      return fetch(next, keepPost ? postData : QByteArray(), keepPost ? headers : QString(), redirects + 1, done);
    }
    r.body = reply->readAll();
    if (reply->error() == QNetworkReply::HostNotFoundError) {
      r.kind = NavigateErrorKind::HostNotFound;
      r.message = "host not found: " + url.host();
    } else if (reply->error() == QNetworkReply::ConnectionRefusedError) {
      r.kind = NavigateErrorKind::Refused;
      r.message = reply->errorString();
    } else if (r.status >= 400 && (r.body.isEmpty() || !StatusErrorOnly(reply->error()))) {
      // A 404 with an empty body lands here, and so does a 500 whose transfer broke off: in
      // neither case is there a whole page from the server to show.
      r.kind = NavigateErrorKind::HttpError;
      r.message = QString("HTTP status %1").arg(r.status);
    } else if (r.status >= 400) {
      r.ok = true;  // the server's own error page is the document, as in any browser
    } else if (reply->error() != QNetworkReply::NoError) {
      r.kind = NavigateErrorKind::Other;
      r.message = reply->errorString();
    } else {
      r.ok = true;
    }
    done(r);
  });
}

// Turns each kind of content into HTML, so the rest of the engine deals with one kind of tree.
std::shared_ptr<DocumentData> HeadlessBrowser::makeDocument(const FetchResult& result, const QString& url) {
  const QByteArray type = result.contentType.toLower();
  QByteArray html;
  // An answer without a type is read as HTML. The xml test comes before the one for images, so
  // image/svg+xml is parsed as markup and not wrapped in an img element.
  if (type.isEmpty() || type.contains("html") || type.contains("xml")) {
    html = DecodeHtml(result.body, result.contentType).toUtf8();
  } else if (type.startsWith("text/")) {
    html = "<html><head></head><body><pre>" + DecodeHtml(result.body, result.contentType).toHtmlEscaped().toUtf8() + "</pre></body></html>";
  } else if (type.startsWith("image/")) {
    html = "<html><head></head><body><img src=\"" + url.toHtmlEscaped().toUtf8() + "\"></body></html>";
  } else {
    // Content that cannot be shown, such as an archive, becomes an empty page; its type stays
    // readable in contentType.
    html = "<html><head></head><body></body></html>";
  }
  auto doc = ParseDocument(html, url);
  doc->contentType = QString::fromLatin1(type.split(';').value(0));
  doc->link = link_;
  QStringList cookies;
  // Cookies marked HttpOnly are held back, as in a browser's document.cookie. The text is made
  // once here, so cookies arriving later do not appear in it.
  for (const QNetworkCookie& c : network_->cookieJar()->cookiesForUrl(QUrl(url)))
    if (!c.isHttpOnly()) cookies << QString::fromUtf8(c.name() + "=" + c.value());
  doc->cookie = cookies.join("; ");
  return doc;
}

void HeadlessBrowser::topLoaded(const FetchResult& result) {
  if (!result.ok) {
    fail(result.kind, result.status, result.message, result.finalUrl.toString());
    return;
  }
  const QString url = result.finalUrl.toString();
  auto doc = makeDocument(result, url);
  // The document's referrer is the Referer header the navigation asked for; without one it stays
  // unset.
  for (const auto& [name, value] : ParseHeaders(pendingEntry_.headers))
    if (name.toLower() == "referer") doc->referrer = QString::fromLatin1(value);
  doc->readyState = "loading";
  doc_ = doc;
  locationUrl_ = url;
  readyState_ = READYSTATE_INTERACTIVE;
  // The entry takes the address reached after redirects, so travelling back later asks for that
  // one directly.
  pendingEntry_.url = url;
  pendingEntry_.title = doc->title;
  // With A, B, C in the list and B current, loading D drops C and gives A, B, D. With navNoHistory
  // D replaces B instead, giving A, D, C. The first page is added even with that flag, as there is
  // no entry to replace.
  if (!pendingFromHistory_) {
    if (pendingNoHistory_ && historyIndex_ >= 0) {
      history_[historyIndex_] = pendingEntry_;
    } else {
      history_ = history_.mid(0, historyIndex_ + 1);
      history_.append(pendingEntry_);
      historyIndex_ = static_cast<int>(history_.size()) - 1;
    }
  }
  emit NavigateComplete2(this, url);
  updateCommandStates(CanGoBack(), CanGoForward());
  emit ProgressChange(this, 50, 100);
  emit TitleChange(this, doc->title.isEmpty() ? url : doc->title);
  loadFrames(doc, 1);
  // fetch does not call back before it returns, so the count is complete here, and zero means that
  // no frame was started.
  if (pendingFrames_ == 0) finishNavigation();
}

// Starts the frames of one document and comes back through its own callbacks for nested ones. The
// top page's frames have depth 1.
void HeadlessBrowser::loadFrames(const std::shared_ptr<DocumentData>& doc, int depth) {
  const int id = navId_;
  for (DomNode* frame : doc->frameElements) {
    // framesStarted_ is reset per navigation and not per document, so MaxFrames limits the whole
    // page with its nested frames.
    if (depth > MaxFrameDepth || framesStarted_ >= MaxFrames) return;
    const int index = frame->frameIndex;
    const QString src = frame->attribute("src").trimmed();
    const QString url = src.isEmpty() ? QString("about:blank") : doc->resolve(src);
    BeforeNavigate2Args args{url, 0, frame->attribute("name"), {}, {}, false, false};
    emit BeforeNavigate2(this, &args);
    if (id != navId_) return;  // a handler started another navigation
    // A skipped frame has not been counted yet, so the page does not wait for it.
    if (args.cancel || IsCommandAddress(url) || HasControlCharacters(url)) continue;
    ++framesStarted_;
    ++pendingFrames_;
    // Weak, so that a slow frame does not keep a replaced document alive. The callback takes the
    // frame's index for the same reason: the node belongs to that document.
    std::weak_ptr<DocumentData> parent = doc;
    fetch(QUrl(url), {}, {}, 0, [this, id, parent, index, url, depth](const FetchResult& r) {
      if (id != navId_) return;
      auto owner = parent.lock();
      // A frame that fails raises no NavigateError and does not fail the page; it goes straight to
      // frameDone.
      if (owner && r.ok) {
        const QString finalUrl = r.finalUrl.toString();
        emit NavigateComplete2(this, finalUrl);
        auto child = makeDocument(r, finalUrl);
        // The path lists frame indexes from the top: frame 2 of the top page has 2, and frame 0
        // inside it has 2, 0.
        child->framePath = owner->framePath;
        child->framePath.append(index);
        child->referrer = owner->url;
        // Another origin's document cannot be read, as in a browser.
        const bool readable = url == "about:blank" || SameOrigin(QUrl(owner->url), r.finalUrl);
        // A document from another origin is not stored, so it goes away after this callback.
        // Frames of its own that were started then find no owner and merely count themselves off.
        if (readable && index < static_cast<int>(owner->frameDocuments.size())) owner->frameDocuments[index] = child;
        // Nested frames are counted before this one counts itself off, so pendingFrames_ cannot
        // reach zero while some of them are still loading.
        loadFrames(child, depth + 1);
        // A handler of the nested frames' BeforeNavigate2 may have started another load, which
        // reset pendingFrames_; counting down now would take one from the new load.
        if (id != navId_) return;
        emit DocumentComplete(this, finalUrl, false);
      }
      frameDone();
    });
  }
}

void HeadlessBrowser::frameDone() {
  if (--pendingFrames_ == 0) finishNavigation();
}

// The state is set before the signals, so handlers already find the page complete. The top
// document's DocumentComplete comes last, after those of its frames.
void HeadlessBrowser::finishNavigation() {
  timeout_.stop();
  busy_ = false;
  readyState_ = READYSTATE_COMPLETE;
  if (doc_) doc_->readyState = "complete";
  emit ProgressChange(this, 100, 100);
  emit DownloadComplete(this);
  emit DocumentComplete(this, locationUrl_, true);
}

// Ends a load with an error. The history is left alone, so an address that failed gets no entry of
// its own.
void HeadlessBrowser::fail(NavigateErrorKind kind, int status, const QString& message, const QString& url) {
  timeout_.stop();
  NavigateErrorArgs args{url, kind, status, message, false};
  emit NavigateError(this, &args);
  // Unless a handler cancels, an error page becomes the document. locationUrl_ keeps the address
  // that was asked for, while the events and errorPage_ carry the error page's address.
  if (!args.cancel) {
    const QString errorUrl = ErrorPageUrl(kind, url);
    auto doc = ParseDocument(ErrorPageHtml(message, url), errorUrl);
    doc->link = link_;
    doc_ = doc;
    locationUrl_ = url;
    errorPage_ = errorUrl;
    emit NavigateComplete2(this, errorUrl);
    emit TitleChange(this, doc->title);
    busy_ = false;
    readyState_ = READYSTATE_COMPLETE;
    emit DownloadComplete(this);
    emit DocumentComplete(this, errorUrl, true);
    return;
  }
  // With the error page cancelled, doc_ stays as it was and the load simply ends: DownloadComplete
  // is raised, but no DocumentComplete.
  busy_ = false;
  readyState_ = doc_ ? READYSTATE_COMPLETE : READYSTATE_UNINITIALIZED;
  emit DownloadComplete(this);
}

void HeadlessBrowser::abortAll() {
  timeout_.stop();
  // abort runs the finished handler at once, and that removes the reply from replies_. Working on
  // a copy keeps the loop from walking a list that changes under it.
  const auto replies = replies_;
  replies_.clear();
  for (const QPointer<QNetworkReply>& r : replies)
    if (r) r->abort();
}

void HeadlessBrowser::Stop() {
  const bool wasBusy = busy_;
  // Aborting reaches network replies alone. Results that fetch has queued for the next turn of the
  // event loop are dropped through the changed number.
  ++navId_;
  abortAll();
  busy_ = false;
  if (readyState_ < READYSTATE_COMPLETE && doc_) readyState_ = READYSTATE_COMPLETE;
  if (wasBusy) {
    emit ProgressChange(this, 0, 0);  // the load is over: no progress left to show
    emit DownloadComplete(this);
  }
}

// Loads the current entry again, with its posted data, and raises no BeforeNavigate2.
void HeadlessBrowser::Refresh2(int level) {
  if (historyIndex_ < 0) return;
  // A copy, because startNavigation takes references and handlers of its signals may change
  // history_.
  const HistoryEntry e = history_[historyIndex_];
  startNavigation(e.url, level == REFRESH_COMPLETELY ? navNoReadFromCache : 0, e.postData, e.headers, true);
}

void HeadlessBrowser::GoBack() { travelTo(-1); }
void HeadlessBrowser::GoForward() { travelTo(1); }

bool HeadlessBrowser::travelTo(int offset) {
  const int target = historyIndex_ + offset;
  if (offset == 0 || target < 0 || target >= history_.size()) return false;
  const HistoryEntry e = history_[target];
  BeforeNavigate2Args args{e.url, 0, {}, e.postData, e.headers, true, false};
  emit BeforeNavigate2(this, &args);
  if (args.cancel) return false;
  // The position moves once no handler has cancelled, and before the page arrives; topLoaded does
  // not change it for loads from history.
  historyIndex_ = target;
  startNavigation(e.url, 0, e.postData, e.headers, true);
  return true;
}

// Lists the nearest entry first. With A, B, C, D and C current, back gives B, A and forward gives
// D; with both flags the back entries come first.
QList<TravelEntry> HeadlessBrowser::travelEntries(int direction) const {
  QList<TravelEntry> out;
  if (direction & TLEF_RELATIVE_BACK)
    for (int i = historyIndex_ - 1; i >= 0; --i) out.append({history_[i].title, history_[i].url});
  if (direction & TLEF_RELATIVE_FORE)
    for (int i = historyIndex_ + 1; i < history_.size(); ++i) out.append({history_[i].title, history_[i].url});
  return out;
}

bool HeadlessBrowser::ExecWB(int command, int, const QVariant& input) {
  switch (command) {
    case OLECMDID_SELECTALL:
      if (!doc_) return false;
      selectionDoc_ = doc_;
      selectionStart_ = 0;
      // The selection is a pair of offsets into the document's text, so selecting everything needs
      // no walk through the tree.
      selectionEnd_ = doc_->textLength;
      return true;
    case OLECMDID_COPY: {
      const Selection s = Document(doc_).selection();
      // With no text selected the clipboard keeps what it had.
      if (s.type() != "Text") return false;
      QApplication::clipboard()->setText(s.createRange().text());
      return true;
    }
    case OLECMDID_FIND:
      ShowFindBox(input.toString());
      return true;
    default:
      return false;  // nothing to save, print or edit without rendering
  }
}

// Answers through done before it returns. An empty text reports zero matches and leaves the
// selection alone, as this engine draws no marks that would need clearing.
void HeadlessBrowser::FindInPage(const QString& text, bool backward, bool matchCase,
                                 std::function<void(const FindResult&)> done) {
  FindResult result;
  if (doc_ && !text.isEmpty()) {
    const QString all = TextRange(doc_, 0, doc_->textLength).text();
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    QList<int> starts;
    // Each search goes on behind the last match, so matches do not overlap: aa in aaaa is found at
    // 0 and 2.
    for (qsizetype at = all.indexOf(text, 0, cs); at >= 0; at = all.indexOf(text, at + text.size(), cs))
      starts << static_cast<int>(at);
    result.count = static_cast<int>(starts.size());
    if (!starts.isEmpty()) {
      // From the current selection on, wrapping at either end.
      const bool here = selectionDoc_.lock() == doc_;
      // With matches of length 3 at 3, 10 and 20 and the one at 10 selected, next looks from 13
      // and takes 20, previous looks below 10 and takes 3. From 20, next finds nothing at or after
      // 23 and keeps the preset index 0, which is the wrap. Without a selection in this document,
      // next takes the first match and previous the last.
      const int from = here ? selectionStart_ : -1, to = here ? selectionEnd_ : 0;
      int index = backward ? static_cast<int>(starts.size()) - 1 : 0;
      if (backward) {
        for (int i = static_cast<int>(starts.size()) - 1; i >= 0; --i)
          if (starts[i] < from) { index = i; break; }
      } else {
        for (int i = 0; i < starts.size(); ++i)
          if (starts[i] >= to) { index = i; break; }
      }
      selectionDoc_ = doc_;
      selectionStart_ = starts[index];
      selectionEnd_ = starts[index] + static_cast<int>(text.size());
      result.active = index + 1;
    }
  }
  if (done) done(result);
}

bool HeadlessBrowser::saveSource(const QString& fileName, QString* error) {
  if (!doc_) {
    if (error) *error = "no document";
    return false;
  }
  // QSaveFile replaces the target at commit, so a failure before that leaves an existing file as
  // it was. What is written is the current tree as UTF-8, not the bytes the server sent.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(SerializeOuter(doc_->root).toUtf8()) < 0 || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

// Enter submits the form around the focused input, as if without a button, so no submit button's
// value is sent. A focused textarea or select returns false.
bool HeadlessBrowser::handleEnterKey() {
  auto doc = focusDoc_.lock();
  if (!doc || focusIndex_ < 0 || focusIndex_ >= static_cast<int>(doc->elements.size())) return false;
  DomNode* node = doc->elements[focusIndex_];
  DomNode* form = EnclosingForm(node);
  if (!form || node->tag != "input") return false;
  submitForm(*form, nullptr);
  return true;
}

void HeadlessBrowser::followLink(DomNode& link) {
  const QString href = link.attribute("href").trimmed();
  // Script addresses are ignored, since no script runs here.
  if (href.isEmpty() || href.startsWith("javascript:", Qt::CaseInsensitive)) return;
  // Resolve against the document that holds the link.
  std::function<DocumentData*(DocumentData*)> find = [&](DocumentData* d) -> DocumentData* {
    if (!d) return nullptr;
    for (DomNode* e : d->elements)
      if (e == &link) return d;
    for (const auto& f : d->frameDocuments)
      if (DocumentData* hit = find(f.get())) return hit;
    return nullptr;
  };
  DocumentData* doc = find(doc_.get());
  // A link found in none of the shown documents has no base address, so its href is used as it
  // stands and no Referer is sent.
  const QString url = doc ? doc->resolve(href) : href;
  const QString target = link.attribute("target").toLower();
  if (target == "_blank") {
    // The headless engine runs no script: only its caller's click follows a
    // link. That is the program's click, not the user's: the window is a
    // pop-up, as the same click is in the rendering engine.
    NewWindow2Args args{url, nullptr, false, false};
    raiseNewWindow(&args);
    // The new address loads if a handler supplied a browser for it; otherwise the click has no
    // further effect.
    if (!args.cancel && args.browser) args.browser->NavigateFromPage(url);
    return;
  }
  followFromDocument(doc, target, [&] { NavigateFromPage(url, 0, target, {}, doc ? "Referer: " + doc->url : QString()); });
}

void HeadlessBrowser::followFromDocument(const DocumentData* doc, const QString& target,
                                         const std::function<void()>& navigate) {
  // This engine runs no script: what an internal top document's own link or
  // form asks for in its own window is the program page's.
  const bool was = programPageNavigation_;
  // Holds when the link or form sits in the top document itself, the window was not opened by a
  // page, the target is this window and the address is one of the program's own. A link inside a
  // frame does not count.
  programPageNavigation_ = doc && doc == doc_.get() && !openedByPage_ &&
                           (target.isEmpty() || target == QLatin1String("_self") || target == QLatin1String("_top")) &&
                           IsProgramsOwnPage(doc->url);
  navigate();
  // Put back rather than cleared: a handler called during navigate may follow another link, and
  // the outer call's value must survive that.
  programPageNavigation_ = was;
}

// Collects the form's fields in the order of its controls, encodes them and navigates. submitter
// is the button pressed, or null for Enter and for a submit from code.
void HeadlessBrowser::submitForm(DomNode& form, DomNode* submitter) {
  QList<QPair<QString, QString>> fields;
  for (DomNode* c : FormControls(form)) {
    const QString name = c->attribute("name");
    if (name.isEmpty() || c->hasAttribute("disabled")) continue;
    const QString type = ControlType(*c);
    if (c->tag == "select") {
      // A list with several options selected sends one pair for each, all under the same name.
      for (DomNode* o : SelectOptions(*c))
        if (OptionSelected(*o)) fields.append({name, FormValue(*o)});
      continue;
    }
    if (type == "checkbox" || type == "radio") {
      // An unchecked box sends nothing at all, not an empty value.
      if (FormChecked(*c)) fields.append({name, FormValue(*c)});
      continue;
    }
    if (type == "submit" || type == "button" || type == "reset" || type == "file" || c->tag == "fieldset") {
      // Of several submit buttons the pressed one alone is sent, so the server can tell which it
      // was. File controls are left out.
      if (c == submitter && type == "submit") fields.append({name, FormValue(*c)});
      continue;
    }
    fields.append({name, FormValue(*c)});
  }
  // An image button sends where it was clicked. Without layout there is no such point, so it is 0,
  // 0: a button named go gives go.x=0 and go.y=0, one without a name gives x=0 and y=0.
  if (submitter && submitter->tag == "input" && ControlType(*submitter) == "image") {
    const QString name = submitter->attribute("name");
    const QString prefix = name.isEmpty() ? QString() : name + ".";
    fields.append({prefix + "x", "0"});
    fields.append({prefix + "y", "0"});
  }
  // application/x-www-form-urlencoded: spaces as "+".
  QByteArrayList pairs;
  // A plus sign in the text becomes %2B before spaces become plus signs, so the two stay apart: a
  // b+c is sent as a+b%2Bc.
  for (const auto& [n, v] : fields)
    pairs << QUrl::toPercentEncoding(n).replace("%20", "+") + "=" + QUrl::toPercentEncoding(v).replace("%20", "+");
  const QByteArray encoded = pairs.join('&');

  std::function<DocumentData*(DocumentData*)> find = [&](DocumentData* d) -> DocumentData* {
    if (!d) return nullptr;
    for (DomNode* e : d->elements)
      if (e == &form) return d;
    for (const auto& f : d->frameDocuments)
      if (DocumentData* hit = find(f.get())) return hit;
    return nullptr;
  };
  DocumentData* doc = find(doc_.get());
  const QString base = doc ? doc->url : locationUrl_;
  const QString actionAttr = form.attribute("action").trimmed();
  // A form without an action goes to the address of the document that holds it, which for a form
  // in a frame is the frame's and not the top page's.
  QUrl action = actionAttr.isEmpty() ? QUrl(base) : QUrl(doc ? doc->resolve(actionAttr) : actionAttr);
  const QString referer = "Referer: " + base;
  const QString target = form.attribute("target").toLower();
  if (form.attribute("method").compare("post", Qt::CaseInsensitive) == 0) {
    followFromDocument(doc, target, [&] {
      NavigateFromPage(action.toString(), 0, form.attribute("target"), encoded,
                       referer + "\r\nContent-Type: application/x-www-form-urlencoded");
    });
  } else {
    // The fields replace a query that the action already had: /s?x=1 with q=2 becomes /s?q=2.
    action.setQuery(QString::fromUtf8(encoded));
    followFromDocument(doc, target, [&] { NavigateFromPage(action.toString(), 0, form.attribute("target"), {}, referer); });
  }
}

// The get operations write through result without testing it, so the caller must pass one for
// them; error may be null.
bool HeadlessBrowser::elementOp(DocumentData& doc, DomNode& element, ElementOp op, const QVariant& arg,
                                QVariant* result, QString* error) {
  // An element of a document this browser no longer shows has gone away.
  std::function<bool(DocumentData*)> shown = [&](DocumentData* d) {
    if (!d) return false;
    if (d == &doc) return true;
    for (const auto& f : d->frameDocuments)
      if (shown(f.get())) return true;
    return false;
  };
  if (!shown(doc_.get())) {
    if (error) *error = "the element's document is no longer shown";
    return false;
  }
  const QString type = ControlType(element);
  switch (op) {
    case ElementOp::GetValue: *result = FormValue(element); return true;
    case ElementOp::GetChecked: *result = FormChecked(element); return true;
    case ElementOp::GetSelected: *result = OptionSelected(element); return true;
    case ElementOp::GetSelectedIndex:
      *result = element.tag == "select" ? SelectedIndex(element) : -1;
      return true;
    case ElementOp::SetValue:
      if (element.tag == "select") {
        const QList<DomNode*> options = SelectOptions(element);
        // Sets each option, so the earlier choice is cleared on the way. A value that no option
        // has leaves them all unselected.
        for (DomNode* o : options) o->selected = FormValue(*o) == arg.toString();
        return true;
      }
      element.value = arg.toString();
      return true;
    case ElementOp::SetChecked: {
      const bool on = arg.toBool();
      element.checked = on;
      // Checking a radio button clears the others with the same name in the same form; buttons
      // outside a form make a group among themselves. Unchecking one leaves the others alone.
      if (on && type == "radio") {
        const QString name = element.attribute("name");
        DomNode* form = EnclosingForm(&element);
        for (DomNode* other : doc.elements)
          if (other != &element && other->tag == "input" && ControlType(*other) == "radio" &&
              other->attribute("name") == name && EnclosingForm(other) == form)
            other->checked = false;
      }
      return true;
    }
    case ElementOp::SetSelected: {
      if (element.tag != "option") break;
      // An option may sit inside an optgroup, so its select is searched for upwards and not taken
      // from the direct parent.
      DomNode* select = element.parent;
      while (select && !select->isElement("select")) select = select->parent;
      if (arg.toBool() && select && !select->hasAttribute("multiple"))
        for (DomNode* o : SelectOptions(*select)) o->selected = false;
      element.selected = arg.toBool();
      return true;
    }
    case ElementOp::SetSelectedIndex: {
      if (element.tag != "select") break;
      const QList<DomNode*> options = SelectOptions(element);
      // An index outside the list, such as -1, leaves no option selected.
      for (int i = 0; i < options.size(); ++i) options[i]->selected = i == arg.toInt();
      return true;
    }
    case ElementOp::Focus:
      focusDoc_ = doc_;
      focusIndex_ = element.elementIndex;
      return true;
    case ElementOp::Submit:
      if (element.tag != "form") break;
      submitForm(element, nullptr);
      return true;
    case ElementOp::Click: {
      // A click on a disabled element succeeds without doing anything, so the caller sees no
      // error.
      if (element.hasAttribute("disabled")) return true;
      if (element.tag == "a" || element.tag == "area") {
        followLink(element);
        return true;
      }
      // A click on a box or an option goes through the set operations, so the rules for radio
      // groups and single-choice lists hold for clicks too.
      if (element.tag == "input" && type == "checkbox") return elementOp(doc, element, ElementOp::SetChecked, !FormChecked(element), result, error);
      if (element.tag == "input" && type == "radio") return elementOp(doc, element, ElementOp::SetChecked, true, result, error);
      if (element.tag == "option") return elementOp(doc, element, ElementOp::SetSelected, true, result, error);
      if ((element.tag == "input" && (type == "submit" || type == "image")) || (element.tag == "button" && type == "submit")) {
        if (DomNode* form = EnclosingForm(&element)) submitForm(*form, &element);
        return true;
      }
      return true;  // other elements: no default action without script
    }
  }
  // Reached by the cases that break because the element has the wrong tag, such as Submit on
  // something other than a form.
  if (error) *error = "operation not possible on " + element.tag.toUpper();
  return false;
}

bool HeadlessBrowser::documentOp(DocumentData& doc, DocumentOp op, const QVariant& arg, QVariant* result,
                                 QString* error) {
  switch (op) {
    case DocumentOp::ReadyState: *result = doc.readyState; return true;
    case DocumentOp::ActiveElement: {
      auto focus = focusDoc_.lock();
      // Focus in another document does not count here. The answer is then the body's index, or -1
      // if there is no body.
      if (focus.get() == &doc && focusIndex_ >= 0) { *result = focusIndex_; return true; }
      int body = -1;
      for (DomNode* e : doc.elements)
        if (e->tag == "body") { body = e->elementIndex; break; }
      *result = body;
      return true;
    }
    case DocumentOp::ElementFromPoint:
      if (error) *error = "the headless engine lays nothing out";
      return false;
    case DocumentOp::Selection: {
      auto sel = selectionDoc_.lock();
      QVariantMap m;
      // An empty range counts as no selection, and so does one whose document is gone, since the
      // lock then gives null.
      if (sel.get() != &doc || selectionEnd_ <= selectionStart_) {
        m["type"] = "None";
      } else {
        TextRange r(sel, selectionStart_, selectionEnd_);
        m["type"] = "Text";
        m["start"] = selectionStart_;
        m["end"] = selectionEnd_;
        m["text"] = r.text();
        m["html"] = r.htmlText();
      }
      *result = m;
      return true;
    }
    case DocumentOp::SelectRange: {
      const QVariantList l = arg.toList();
      // The caller passes a plain reference, but the selection needs a weak pointer, so the shared
      // owner is looked up among the shown documents.
      std::function<std::shared_ptr<DocumentData>(const std::shared_ptr<DocumentData>&)> find =
          [&](const std::shared_ptr<DocumentData>& d) -> std::shared_ptr<DocumentData> {
        if (!d) return nullptr;
        if (d.get() == &doc) return d;
        for (const auto& f : d->frameDocuments)
          if (auto hit = find(f)) return hit;
        return nullptr;
      };
      auto target = find(doc_);
      if (!target) {
        if (error) *error = "the document is no longer shown";
        return false;
      }
      selectionDoc_ = target;
      // Both ends are kept inside the text, and the end not before the start. With a length of 50,
      // -5 and 80 become 0 and 50, while 60 and 10 become 50 and 50, an empty selection.
      selectionStart_ = qBound(0, l.value(0).toInt(), doc.textLength);
      selectionEnd_ = qBound(selectionStart_, l.value(1).toInt(), doc.textLength);
      return true;
    }
    case DocumentOp::Open:
    case DocumentOp::Clear:
      // Written text gathers in a buffer and the shown document stays unchanged until Close parses
      // it in one go. There is one buffer for the browser, not one per document.
      writing_ = true;
      writeBuffer_.clear();
      return true;
    case DocumentOp::Write:
      if (!writing_) {  // a write after the document closed starts a new one, as in a browser
        writing_ = true;
        writeBuffer_.clear();
      }
      writeBuffer_ += arg.toString();
      return true;
    case DocumentOp::Close: {
      // Closing a document that is not being written is no error.
      if (!writing_) return true;
      writing_ = false;
      if (doc_.get() != &doc) {
        if (error) *error = "only the top document can be rewritten";
        return false;
      }
      // The new document keeps the old address, and neither the history nor the navigation events
      // take part.
      auto fresh = ParseDocument(writeBuffer_.toUtf8(), doc.url);
      fresh->link = link_;
      writeBuffer_.clear();
      // The old document may be freed here if nothing else holds it, so doc must not be used after
      // this line. Elements of it still held elsewhere are refused by elementOp from now on.
      doc_ = fresh;
      if (!fresh->title.isEmpty()) emit TitleChange(this, fresh->title);
      return true;
    }
  }
  return false;
}

}  // namespace velm::web
