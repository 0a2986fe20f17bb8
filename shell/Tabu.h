#pragma once
// The model of the open pages: one TjuTab per page, owned by the one list
// TabList, which hands out the page ids and knows the active page. The model
// holds no widget: the main window creates each page's sheet, browser and
// tab node (velm::PageHost) and follows the model's signals to update them.
#include <QObject>
#include <QString>
#include <QList>

#include <functional>

namespace velm::web {
class WebBrowser;
}
class TjuNode;
class TqenTabSheet;
class TjuTabList;

// Page kinds.
namespace velm {
inline constexpr unsigned char kPageOrdinary = 0;
inline constexpr unsigned char kPageFavorite = 2;
inline constexpr unsigned char kPagePopupWindow = 3;
inline constexpr unsigned char kPagePopupTab = 4;
inline constexpr unsigned char kPageScheduled = 7;
inline constexpr unsigned char kPageSpider = 8;
inline constexpr unsigned char kPagePeel = 9;
inline constexpr unsigned char kPageCommandLine = 10;

inline constexpr const char* kAboutUrl = "http://velmorant/about";

// Status-bar images of the active page.
inline constexpr int kImageNoErrors = 125;
inline constexpr int kImageSecure = 126;
inline constexpr int kImageScriptError = 127;
}  // namespace velm

class TjuTab {
 public:
  explicit TjuTab(TjuTabList* owner) : owner_(owner) {}

  unsigned char Kind = 0;
  QString Title;
  QString RawTitle;
  bool StickyTitle = false;
  QString URL;
  int Zone = 0;
  QString ZoneName;
  QString ZoneDescription;
  QString StatusText;
  bool Locked = false;
  bool Marked = false;
  bool XRayMark = false;
  int Color = 0;
  bool SpiderEmailMark = false;
  bool SpiderPhoneMark = false;
  bool SpiderUrlMark = false;
  int EventId = 0;
  bool EventLoaded = false;
  int Progress = 0;
  int LoadState = -1;
  int IconIndex = 0;
  bool Https = false;
  bool ScriptError = false;
  bool CanGoBack = false;
  bool CanGoForward = false;
  velm::web::WebBrowser* Browser = nullptr;  // owned by the main window
  QObject* Events = nullptr;                 // owned by the main window
  TqenTabSheet* Sheet = nullptr;             // null for a page in a pop-up window
  TjuNode* Node = nullptr;                   // null for kind 3
  bool InPopupWindow = false;
  int Id = 0;
  int ExternalId = 0;
  int FavoriteId = 0;
  int AuditRowId = 0;
  int ParentId = 0;
  QString Caption;  // the title shortened against the parent's, before the cut
  bool NavigationBlocked = false;
  int PopupMode = 0;
  bool IsPopup = false;
  int Autorefresh = 0;
  int AutorefreshElapsed = 0;
  bool ScriptErrorDialog = true;

  void SetIconIndex(int index);
  void SetEventId(int id);
  void SetEventLoaded(bool value);
  void SetSpiderEmailMark(bool value);
  void SetSpiderPhoneMark(bool value);
  void SetSpiderUrlMark(bool value);
  void SetCanGoBack(bool value);
  void SetCanGoForward(bool value);
  void SetProgress(int value);
  void SetLoadState(int value);
  void SetColor(int value);
  void SetXRayMark(bool value);
  void SetMarked(bool value);
  void SetLocked(bool value);
  void SetHttps(bool value);
  void SetScriptError(bool value);
  void SetStatusText(const QString& text);
  void SetZoneName(const QString& text);
  void SetZoneDescription(const QString& text);
  void SetZone(int zone);
  void SetPageKind(unsigned char kind);
  void SetParentPage(int parentId);
  void SetStickyTitle(bool value);
  void SetPageTitle(const QString& title);
  void SetPageURL(const QString& url);

  bool IsActive() const;

 private:
  TjuTabList* owner_;
};

namespace velm {

// What the page model asks of the main window. The window creates a page's
// sheet and browser and calls TabList.AddPage for it; the model never makes
// widgets itself.
class PageHost {
 public:
  virtual ~PageHost() = default;
  // A new page (TfrmMain::NewPage): not a pop-up, activated when asked, under
  // the parent, with the options of a spider page when asked. Returns its id, 0 on failure.
  virtual int NewPage(bool activate, int parentId, bool spider) = 0;
  // TfrmMain::UpdateActions.
  virtual void UpdateActions() {}
  // Sheets left in the window's page control.
  virtual int SheetCount() const = 0;
  // The lock message of TdmKestrova::CheckPageLocked for a page that refused to close.
  virtual void ShowPageLocked(int /*pageId*/) {}
  // Releases the page's sheet, browser and events sink (and the pop-up
  // window of a kind-3 page) before the page object goes.
  virtual void ReleasePage(TjuTab& /*page*/) {}
};

// The settings the model reads, taken from the data module's fields at each
// call (the program's defaults while there is no data module).
struct PageModelSettings {
  int tab_chars = 12;            // characters of a tab caption before ".."
  bool external_newpage = true;  // a URL from outside opens in a new page
  bool tab_activate_external = true;
  QString ProductTitle = "Velmorant";
};
PageModelSettings PageSettings();

// Text of the address box for a page URL.
QString AddressBoxText(const QString& url);
// "&" doubled, for an action caption.
QString EscapeAmpersands(const QString& text);
// The caption shown on a tab: the caption cut to `chars` characters + "..".
QString ShownCaption(const QString& caption, int chars);

}  // namespace velm

class TjuTabList : public QObject {
  Q_OBJECT
 public:
  explicit TjuTabList(QObject* parent = nullptr);
  ~TjuTabList() override;

  int LastId = 0;
  QList<TjuTab*> Items;
  int ActiveId = 0;

  // The window the model works with (none: pages can only be added directly).
  void SetHost(velm::PageHost* host) { host_ = host; }
  velm::PageHost* Host() const { return host_; }

  int AddPage(int parentId, const QString& url, const QString& title, unsigned char kind);
  void RemovePage(int id);
  int IndexOfPage(int id) const;
  TjuTab* PageById(int id) const;
  TjuTab* PageByIndex(int index) const;
  int Count() const { return static_cast<int>(Items.size()); }
  velm::web::WebBrowser* BrowserById(int id) const;
  TjuTab* ActivePage() const { return PageById(ActiveId); }
  velm::web::WebBrowser* ActiveBrowser() const { return BrowserById(ActiveId); }
  QString GetURL(int id) const;
  QString GetActiveURL() const { return GetURL(ActiveId); }
  void SetActivePage(int id);
  int PageIdByExternalId(int externalId) const;

  int GetAutorefresh(int id) const;
  void SetAutorefresh(int id, int seconds);
  bool GetLocked(int id) const;
  void SetLocked(int id, bool value);
  bool GetMarked(int id) const;
  void SetMarked(int id, bool value);
  bool GetXRayMark(int id) const;
  void SetXRayMark(int id, bool value);
  int GetColor(int id) const;
  void SetColor(int id, int value);
  bool GetSpiderEmailMark(int id) const;
  void SetSpiderEmailMark(int id, bool value);
  bool GetSpiderPhoneMark(int id) const;
  void SetSpiderPhoneMark(int id, bool value);
  bool GetSpiderUrlMark(int id) const;
  void SetSpiderUrlMark(int id, bool value);

 signals:
  // A page was added, its fields set (its tree item and, unless kind 3, its
  // tab node go under the parent's) / is about to go (its children already
  // moved up to its parent). Signals of a page before pageAdded come from
  // AddPage itself and can be ignored.
  void pageAdded(int id, int parentId, int kind);
  void pageRemoved(int id);
  // The page's tree item moved to the end of the parent's children.
  void pageParentChanged(int id, int parentId);
  // Caption and hint of the page's sheet and tab node.
  void pageCaptionChanged(int id, const QString& caption, const QString& hint);
  // Text and picture (the kind) of the page's item in the page manager
  // tree; heard by that tree, which comes with the side panels.
  void pageTreeTextChanged(int id, const QString& text);
  void pageKindChanged(int id, int kind);
  // The page's tab node must be repainted (a drawn value changed).
  void pageRepaint(int id);
  void pageIconChanged(int id, int index);
  void pageColorChanged(int id, int color);
  // The shown page's address for the address box.
  void addressTextChanged(int id, const QString& text);
  // The shown page's zone item (caption, hint, glyph).
  void zoneChanged(int id);
  // States of the active page for the window's actions and status bar.
  void mainCaptionChanged(const QString& caption);
  void backEnabledChanged(bool enabled);
  void forwardEnabledChanged(bool enabled);
  void statusTextChanged(const QString& caption);
  void statusImageChanged(int image, const QString& hint);
  void httpsImageChanged(int image);
  void stopEnabled();
  // The active page changed: the window shows its sheet and node and brings
  // its actions, address box and zone in line with it.
  void activePageChanged(int id);

 private:
  friend class TjuTab;
  void LogException(int line, const std::exception& e) const;
  velm::PageHost* host_ = nullptr;
};

extern TjuTabList* TabList;

// Opens a URL in a page: target 0 the active page, -1 a new page, else a page
// id. Returns the page id, 0 on failure or for a page that does not exist.
int NavigatePage(const QString& url, int target, int parent, unsigned char kind, int icon, bool activate,
                 int favorite);
// The caption of a child page: ".." + the rest when it shares more than three
// leading characters with the parent's title.
QString ShortenChildTitle(const QString& title, const QString& parentTitle);
// Closes every page opened from the page (and with `withPage` the page
// itself); returns how many it asked to close, locked ones included.
int ClosePageTree(TjuTabList* list, int id, bool withPage);

namespace velm {
// Draws the page tree as text, one page a line, indented by parent:
// "1 Title [L]" (L locked, * active). For tests and diagnostics.
QString PageTreePicture(const TjuTabList& list);
}  // namespace velm
