/*
 * Supplies the engine-neutral half of a browser, on which a concrete engine builds by implementing
 * Navigate() and raising its events. The engine hands a page's window request to raiseNewWindow(),
 * which admits or refuses it, lets NewWindow2's handler fill in the arguments and reads them back
 * after the emit. Pop-up limits and the open-window count are shared by the browsers of the
 * process, while admission times belong to one browser. The shared values are plain variables
 * without a lock, so calls must stay on the GUI thread.
 */
#include "platform/web/WebBrowser.h"

#include "platform/web/FindBox.h"
#include "platform/web/CommandGate.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLineEdit>
#include <QUrl>

namespace velm::web {
namespace {
constexpr int kZoomPercent[] = {75, 90, 100, 125, 150};

int gWindowsPerSecond = kDefaultWindowsPerSecond;
int gScriptWindowLimit = kDefaultScriptWindowLimit;
int gOpenScriptWindows = 0;
std::function<void(WebBrowser*, const QString&)>& RefusedWindowHandler() {
  static std::function<void(WebBrowser*, const QString&)> handler;
  return handler;
}
}  // namespace

const char* MissingDownloadOptionHint(int option) {
  switch (option) {
    case DLCTL_NO_RUNACTIVEXCTLS:
    case DLCTL_NO_DLACTIVEXCTLS:
      return "ActiveX controls are a Windows feature: the pages shown here never run them";
    case DLCTL_NO_JAVA:
      return "The page engine here has no Java applets";
    default:
      return nullptr;
  }
}

bool FeatureRuns(int options, int noMember) { return !MissingDownloadOptionHint(noMember) && !(options & noMember); }

// Zero or a negative count restores the default; it does not lift the limit.
void SetWindowsPerSecond(int count) { gWindowsPerSecond = count > 0 ? count : kDefaultWindowsPerSecond; }
int WindowsPerSecond() { return gWindowsPerSecond; }
void SetScriptWindowLimit(int count) { gScriptWindowLimit = count > 0 ? count : kDefaultScriptWindowLimit; }
int ScriptWindowLimit() { return gScriptWindowLimit; }
int OpenScriptWindows() { return gOpenScriptWindows; }
void SetRefusedWindowHandler(std::function<void(WebBrowser*, const QString&)> handler) {
  RefusedWindowHandler() = std::move(handler);
}

void WebBrowser::raiseNewWindow(NewWindow2Args* args) {
  if (args->userGesture) {
    emit NewWindow2(this, args);  // the user's window
    if (!args->cancel && args->browser) args->browser->openedByPage_ = true;
    return;
  }
  // Monotonic, so a change of the system time neither frees nor blocks pop-ups.
  static const QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  const qint64 now = clock.elapsed();
  while (!windowTimes_.empty() && now - windowTimes_.front() >= 1000) windowTimes_.pop_front();
  // With a limit of 3 and windows admitted at 0, 400 and 900 ms, a request at 950 is refused; at
  // 1000 the first entry has expired and one more passes. Refused requests are not recorded, so
  // repeated attempts don't prolong the wait.
  if (static_cast<int>(windowTimes_.size()) >= gWindowsPerSecond || gOpenScriptWindows >= gScriptWindowLimit) {
    args->cancel = true;
    args->browser = nullptr;
    if (const auto& refused = RefusedWindowHandler()) refused(this, args->url);
    return;
  }
  // Recorded before the handler runs, so a window it cancels still uses up this second's
  // allowance.
  windowTimes_.push_back(now);
  emit NewWindow2(this, args);
  if (args->cancel || !args->browser) return;
  args->browser->openedByPage_ = true;
  // Counted while the window's browser lives (a pop-up the rules close goes at once).
  ++gOpenScriptWindows;
  // The slot is freed on actual destruction: a browser released with deleteLater() counts until
  // the event loop deletes it.
  connect(args->browser, &QObject::destroyed, [] { --gOpenScriptWindows; });
}

WebBrowser::WebBrowser(QWidget* parent) : QWidget(parent) {}
WebBrowser::~WebBrowser() = default;

void WebBrowser::GoHome() { Navigate(HomeUrl); }

// Fallback for an engine without search: answers at once, before returning, with 0 matches.
void WebBrowser::FindInPage(const QString&, bool, bool, std::function<void(const FindResult&)> done) {
  if (done) done({});
}

FindBox* WebBrowser::ShowFindBox(const QString& text) {
  if (!findBox_) {
    findBox_ = new FindBox(this);
    // Placed on creation only, so later calls leave the box where it is. adjustSize() must precede
    // width(): a corner at x 1000 and a box 300 wide give x 676.
    const QPoint corner = mapToGlobal(QPoint(width(), 0));
    findBox_->adjustSize();
    findBox_->move(corner.x() - findBox_->width() - 24, corner.y() + 24);
  }
  findBox_->show();
  findBox_->raise();
  findBox_->activateWindow();
  findBox_->eFind->setFocus();
  findBox_->eFind->selectAll();
  if (!text.isEmpty()) {
    findBox_->eFind->setText(text);
    findBox_->FindNext(false);
  }
  return findBox_;
}

void WebBrowser::NavigateFromPage(const QString& url, int flags, const QString& targetFrameName,
                                  const QByteArray& postData, const QString& headers) {
  // The earlier value is put back, not false, so a nested call doesn't end the outer one's mark;
  // the catch does the same when Navigate() throws.
  const bool was = fromPage_;
  fromPage_ = true;
  try {
    Navigate(url, flags, targetFrameName, postData, headers);
  } catch (...) {
    fromPage_ = was;
    throw;
  }
  fromPage_ = was;
}

void WebBrowser::setZoom(int level) { zoom_ = qBound(0, level, 4); }
// Clamped again because derived classes can write zoom_ directly; level 2 gives 100.
int WebBrowser::ZoomValue() const { return kZoomPercent[qBound(0, zoom_, 4)]; }

bool WebBrowser::ShowMailClient() { return QDesktopServices::openUrl(QUrl("mailto:")); }
bool WebBrowser::ShowNewsClient() { return QDesktopServices::openUrl(QUrl("news:")); }
// No desktop-wide calendar or address-book address exists on Linux.
bool WebBrowser::ShowCalendar() { return false; }
bool WebBrowser::ShowAddressBook() { return false; }

void WebBrowser::reparent(QWidget* newParent) {
  // setParent() hides a widget, so visibility is read first and restored after. Given a new
  // parent, even a hidden browser is shown.
  const bool wasVisible = isVisible();
  setParent(newParent);
  if (wasVisible || newParent) show();
}

void WebBrowser::updateCommandStates(bool canBack, bool canForward) {
  // The stored state starts at -1, so the first call reports both directions. It is updated before
  // the emit, so a handler that calls back in with the same values raises nothing twice.
  if (lastForward_ != int(canForward)) {
    lastForward_ = canForward;
    emit CommandStateChange(this, CSC_NAVIGATEFORWARD, canForward);
  }
  if (lastBack_ != int(canBack)) {
    lastBack_ = canBack;
    emit CommandStateChange(this, CSC_NAVIGATEBACK, canBack);
  }
}

ZoneInfo UrlZone(const QString& address) {
  static const QString names[] = {"My Computer", "Local intranet", "Trusted sites", "Internet", "Restricted sites"};
  static const QString descriptions[] = {
      "Your computer", "This zone contains all Web sites that are on your organization's intranet.",
      "This zone contains Web sites that you trust not to damage your computer or data.",
      "This zone contains all Web sites you haven't placed in other zones",
      "This zone contains Web sites that could potentially damage your computer or data."};
  const QUrl url(address);
  // Stays 3 for whatever no test below matches, including an address without a host.
  int zone = 3;
  const QString host = url.host().toLower();
  QHostAddress ip;
  if (url.scheme() == "file" || url.scheme() == "res" || url.scheme() == "about" ||
      IsInternalAddress(url) || host == "localhost") {
    zone = 0;
  } else if (ip.setAddress(host)) {
    if (ip.isLoopback()) zone = 0;
    else if (ip.isInSubnet(QHostAddress("10.0.0.0"), 8) || ip.isInSubnet(QHostAddress("172.16.0.0"), 12) ||
             ip.isInSubnet(QHostAddress("192.168.0.0"), 16) || ip.isSiteLocal() || ip.isUniqueLocalUnicast() ||
             ip.isLinkLocal())
      zone = 1;  // private addresses
  } else if (!host.isEmpty() && !host.contains('.')) {
    zone = 1;
  }
  return {zone, names[zone], descriptions[zone]};
}

}  // namespace velm::web
