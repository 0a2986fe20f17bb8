/*
 * Keeps the open pages as a flat list that ParentId turns into a tree, and tells the window about
 * changes by signals. A page's setters store the new state and emit through the owning list, many
 * of them only while the page is active; SetActivePage sends that state again when the user turns
 * to another page. TjuTabList owns the pages and creates, removes and looks them up by id, with 0
 * meaning no page. NavigatePage and ClosePageTree work on top of it, and exceptions caught here go
 * to the program log.
 */
#include "shell/Tabu.h"

#include "platform/web/CommandGate.h"
#include "platform/web/ShownHost.h"
#include "platform/web/WebBrowser.h"
#include "shell/KeensightRefreshPort.h"
#include "shell/ShellPorts.h"
#include "shell/SiteIconPort.h"
#include "store/Kestdm.h"

#include <QDateTime>
#include <QUrl>

#include <exception>

namespace {
TjuTabList g_tabList;

// Writes the page model's exception line to the program log.
void WriteTabLog(int line, const std::exception& e) {
  const QString message = velm::HandlerLogMessage(line, velm::kLogTagUTab, e);
  if (dmKestrova)
    dmKestrova->WriteLog(message);
  else
    velm::AppendToProgramLog(velm::FormatLogEntry(QString(), QDateTime::currentDateTime(), message));
}
}  // namespace

TjuTabList* TabList = &g_tabList;

namespace velm {

// Read afresh on each call, so a changed option takes effect with the next caption. Without the
// data module the struct's defaults apply, and an empty ProductTitle also keeps the default.
PageModelSettings PageSettings() {
  PageModelSettings settings;
  if (!dmKestrova) return settings;
  settings.tab_chars = dmKestrova->tab_chars;
  settings.external_newpage = dmKestrova->external_newpage;
  settings.tab_activate_external = dmKestrova->tab_activate_external;
  if (!dmKestrova->ProductTitle.isEmpty()) settings.ProductTitle = dmKestrova->ProductTitle;
  return settings;
}

QString AddressBoxText(const QString& url) {
  if (url.isEmpty() || url == QLatin1String("http:///")) return {};
  // A local file shows as its file: address, with slashes, encoded as it
  // opens again when Enter is pressed on it (a blank would not).
  if (url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
    const QUrl file(url);
    if (file.isValid()) return file.toString(QUrl::FullyEncoded);
  }
  // A host whose letters could pass for another's shows in its ASCII form
  // however the address came: a failed load gives it in its own letters.
  return web::ShownAddress(url);
}

// Qt controls take a single "&" as the mark of a shortcut letter; doubled, it is drawn as one:
// "Q&A" is sent as "Q&&A".
QString EscapeAmpersands(const QString& text) {
  QString out = text;
  return out.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// The dots come on top of the limit: "Velmorant" with 5 gives "Velmo..", seven characters. A limit
// below 1 counts as 1.
QString ShownCaption(const QString& caption, int chars) {
  if (chars < 1) chars = 1;
  return caption.size() > chars ? caption.left(chars) + QLatin1String("..") : caption;
}

}  // namespace velm

// ---- TjuTab ------------------------------------------------------------------

bool TjuTab::IsActive() const { return owner_ && owner_->ActiveId == Id; }

void TjuTab::SetIconIndex(int index) {
  if (index == IconIndex) return;
  if (index < 0) index = -1;
  if (velm::SiteIconPort* icons = velm::siteIconPort.Get()) {
    const int n = icons->IconCount();
    // An index past the end of the image list means no icon: with 40 images, 40 becomes -1.
    // Without an icon store the index is taken as given.
    if (n >= 0 && index >= n) index = -1;
  }
  IconIndex = index;
  // Losing the icon is not announced for a page with a FavoriteId, so the window keeps the icon it
  // shows.
  if (index >= 0 || FavoriteId <= 0) emit owner_->pageIconChanged(Id, index);
}

// Setters for state that only changes how the page is drawn. An unchanged value sends nothing,
// which saves needless repaints.
#define VELM_REPAINT_SETTER(Name, Field, Type)   \
  void TjuTab::Name(Type value) {                \
    if (Field == value) return;                  \
    Field = value;                               \
    emit owner_->pageRepaint(Id);                \
  }
VELM_REPAINT_SETTER(SetEventId, EventId, int)
VELM_REPAINT_SETTER(SetEventLoaded, EventLoaded, bool)
VELM_REPAINT_SETTER(SetSpiderEmailMark, SpiderEmailMark, bool)
VELM_REPAINT_SETTER(SetSpiderPhoneMark, SpiderPhoneMark, bool)
VELM_REPAINT_SETTER(SetSpiderUrlMark, SpiderUrlMark, bool)
VELM_REPAINT_SETTER(SetXRayMark, XRayMark, bool)
VELM_REPAINT_SETTER(SetMarked, Marked, bool)
VELM_REPAINT_SETTER(SetLocked, Locked, bool)
#undef VELM_REPAINT_SETTER

void TjuTab::SetCanGoBack(bool value) {
  if (CanGoBack == value) return;
  CanGoBack = value;
  // The value is stored in any case; an inactive page's buttons are brought up to date by
  // SetActivePage.
  if (!InPopupWindow && IsActive()) emit owner_->backEnabledChanged(value);
}

void TjuTab::SetCanGoForward(bool value) {
  if (CanGoForward == value) return;
  CanGoForward = value;
  if (!InPopupWindow && IsActive()) emit owner_->forwardEnabledChanged(value);
}

void TjuTab::SetProgress(int value) {
  // Limited before the comparison, so -3 on a page already at 0 causes no repaint.
  if (value < 0) value = 0;
  if (Progress == value) return;
  Progress = value;
  emit owner_->pageRepaint(Id);
}

void TjuTab::SetLoadState(int value) {
  if (value < -1) value = -1;
  if (LoadState == value) return;
  LoadState = value;
  emit owner_->pageRepaint(Id);
}

void TjuTab::SetColor(int value) {
  if (Color == value) return;
  Color = value;
  emit owner_->pageColorChanged(Id, value);
}

void TjuTab::SetHttps(bool value) {
  if (Https == value) return;
  Https = value;
  if (IsActive()) emit owner_->httpsImageChanged(value ? velm::kImageSecure : -1);
}

void TjuTab::SetScriptError(bool value) {
  if (ScriptError == value) return;
  ScriptError = value;
  if (!IsActive()) return;
  if (value)
    emit owner_->statusImageChanged(velm::kImageScriptError, QStringLiteral("Script error detected on this page"));
  else
    emit owner_->statusImageChanged(velm::kImageNoErrors, QStringLiteral("No errors"));
}

void TjuTab::SetStatusText(const QString& text) {
  // Stored as it came; the ampersands are doubled only in the text sent out, here and in
  // SetActivePage.
  StatusText = text;
  if (!InPopupWindow && IsActive()) emit owner_->statusTextChanged(velm::EscapeAmpersands(text));
}

void TjuTab::SetZoneName(const QString& text) {
  ZoneName = text;
  if (!InPopupWindow && IsActive()) emit owner_->zoneChanged(Id);
}

void TjuTab::SetZoneDescription(const QString& text) {
  ZoneDescription = text;
  if (!InPopupWindow && IsActive()) emit owner_->zoneChanged(Id);
}

void TjuTab::SetZone(int zone) {
  Zone = std::clamp(zone, 0, 4);
  if (!InPopupWindow && IsActive()) emit owner_->zoneChanged(Id);
}

void TjuTab::SetPageKind(unsigned char kind) {
  Kind = kind;
  // Kinds above 9, other than the popup kind, leave InPopupWindow as it was.
  if (kind == velm::kPagePopupWindow)
    InPopupWindow = true;
  else if (kind <= 9)
    InPopupWindow = false;
  emit owner_->pageKindChanged(Id, kind);
}

void TjuTab::SetParentPage(int parentId) {
  // An id of 0 or of a page that is gone finds no parent, and the page then keeps the one it has.
  // This method therefore cannot make a page a root.
  TjuTab* parent = owner_->PageById(parentId);
  if (!parent || parent == this) return;
  // A page never becomes its own ancestor: the re-captioning walks the tree.
  for (TjuTab* p = parent; p; p = owner_->PageById(p->ParentId)) {
    // With 2 under 1 and 3 under 2, making 3 the parent of 1 walks 3, 2, 1 and stops here, leaving
    // the tree as it was.
    if (p == this) return;
    // A page that is its own parent would keep this walk going for ever.
    if (p->ParentId == p->Id) break;
  }
  ParentId = parentId;
  emit owner_->pageParentChanged(Id, parentId);
  // The caption is cut against the parent's title, so a new parent means a new caption.
  SetPageTitle(Title.trimmed());
}

void TjuTab::SetStickyTitle(bool value) {
  if (StickyTitle == value) return;
  StickyTitle = value;
  // While the title was sticky, SetPageTitle recorded new titles in RawTitle only; the latest one
  // is applied now.
  if (!value) SetPageTitle(RawTitle);
}

// Title keeps the full text, while Caption drops the beginning shared with the parent's title and
// is cut to length only in the signal. An empty title does not replace the text in the page tree.
// Pages in popup windows have no tab caption to update. A change runs on down the branch, since
// each child's caption depends on the title above it.
void TjuTab::SetPageTitle(const QString& title) {
  RawTitle = title;
  if (StickyTitle) return;
  Title = title;
  if (!title.isEmpty()) emit owner_->pageTreeTextChanged(Id, title);
  if (!InPopupWindow) {
    Caption = title;
    if (ParentId > 0) {
      if (TjuTab* parent = owner_->PageById(ParentId)) Caption = ShortenChildTitle(title, parent->Title).trimmed();
    }
    const velm::PageModelSettings& settings = velm::PageSettings();
    emit owner_->pageCaptionChanged(Id, velm::ShownCaption(Caption, settings.tab_chars), title);
    if (IsActive()) emit owner_->mainCaptionChanged(settings.ProductTitle + QStringLiteral(" - ") + title);
  }
  // The children's captions follow the new title (a copy: a handler may change the list).
  const QList<TjuTab*> pages = owner_->Items;
  for (TjuTab* child : pages)
    if (child != this && child->ParentId == Id && owner_->Items.contains(child)) child->SetPageTitle(child->Title.trimmed());
}

void TjuTab::SetPageURL(const QString& url) {
  // Judged by the address as given, so the error page of a failed https address does not show as
  // secure.
  SetHttps(url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive));
  QString stored = url;
  if (url.startsWith(QLatin1String("http://velmorant/error/"), Qt::CaseInsensitive)) {
    const qsizetype q = url.indexOf(QLatin1Char('?'));
    stored = q >= 0 ? url.mid(q + 1) : url;
    stored.truncate(1000);
    // A command never stands for the failed page: the address box would run it.
    if (velm::web::IsCommandAddress(stored)) stored = url;
  }
  URL = stored;
  if (!InPopupWindow && IsActive()) emit owner_->addressTextChanged(Id, velm::AddressBoxText(URL));
}

// ---- TjuTabList ----------------------------------------------------------------

TjuTabList::TjuTabList(QObject* parent) : QObject(parent) {}

TjuTabList::~TjuTabList() {
  qDeleteAll(Items);
  Items.clear();
}

void TjuTabList::LogException(int line, const std::exception& e) const { WriteTabLog(line, e); }

int TjuTabList::AddPage(int parentId, const QString& url, const QString& title, unsigned char kind) {
  TjuTab* page = nullptr;
  // Set just before pageAdded goes out, so a failure from then on also sends pageRemoved and the
  // window can drop what it has added.
  bool announced = false;
  try {
    page = new TjuTab(this);
    Items.append(page);
    // The id comes before the setters because their signals carry it.
    page->Id = ++LastId;
    page->ScriptErrorDialog = true;
    page->SetPageURL(url);
    page->SetPageTitle(title);
    page->SetPageKind(kind);
    page->SetParentPage(parentId);
    // The window adds the page's tree item and tab node from its fields.
    announced = true;
    emit pageAdded(page->Id, page->ParentId, kind);
    if (velm::PageOptionsPort* options = velm::pageOptionsPort.Get()) options->InitPageFlags(*page);
    // The new page is not made active here; that is up to the caller.
    return page->Id;
  } catch (const std::exception& e) {
    LogException(__LINE__, e);
    // No half-made page stays behind (its id is not handed out again).
    if (page && Items.removeAll(page) > 0) {
      if (announced) emit pageRemoved(page->Id);
      delete page;
    }
    return 0;
  }
}

void TjuTabList::RemovePage(int id) {
  try {
    TjuTab* page = PageById(id);
    if (!page) return;
    const int parentId = page->ParentId;
    // A locked page stays, with its children, and the host is told so it can inform the user.
    if (page->Locked) {
      if (host_) host_->ShowPageLocked(id);
      return;
    }
    const qsizetype index = Items.indexOf(page);
    // The children move up to the removed page's parent, so none is left pointing at an id that is
    // gone.
    for (TjuTab* child : Items)
      if (child != page && child->ParentId == id) child->ParentId = parentId;
    emit pageRemoved(id);
    // The host and the spider let go of the page while it still exists; only then is it taken out
    // and deleted.
    if (host_) host_->ReleasePage(*page);
    if (velm::SpiderPort* spider = velm::spiderPort.Get()) spider->ForgetSpiderPage(id);
    Items.removeAll(page);
    delete page;

    if (host_ && host_->SheetCount() == 0) {
      // The window always shows a page: a fresh one on the about page.
      const int fresh = host_->NewPage(true, 0, false);
      if (velm::web::WebBrowser* browser = BrowserById(fresh))
        browser->Navigate(QString::fromLatin1(velm::kAboutUrl), velm::web::navNoHistory);
      SetActivePage(fresh);
      return;
    }
    if (ActiveId == id) {
      // The active page went: the page that took its place (or the one
      // before it) becomes active, so the active page is always a real one.
      int next = 0;
      // After the removal, index points at the page that followed. Removing 2 from 1, 2, 3, 4
      // activates 3; removing 4 finds nothing here, and the search backwards gives 3. Pages in
      // popup windows are passed over.
      for (qsizetype i = index; i < Items.size() && !next; ++i)
        if (!Items[i]->InPopupWindow) next = Items[i]->Id;
      for (qsizetype i = std::min(index, Items.size()) - 1; i >= 0 && !next; --i)
        if (!Items[i]->InPopupWindow) next = Items[i]->Id;
      if (next)
        SetActivePage(next);
      else
        ActiveId = 0;
    }
  } catch (const std::exception& e) {
    LogException(__LINE__, e);
  }
}

int TjuTabList::IndexOfPage(int id) const {
  for (qsizetype i = 0; i < Items.size(); ++i)
    if (Items[i]->Id == id) return static_cast<int>(i);
  return -1;
}

TjuTab* TjuTabList::PageById(int id) const {
  // Zero and negative ids never name a page; NavigatePage uses 0 and -1 as special targets.
  if (id <= 0) return nullptr;
  for (TjuTab* page : Items)
    if (page->Id == id) return page;
  return nullptr;
}

TjuTab* TjuTabList::PageByIndex(int index) const {
  if (index < 0 || index >= Items.size()) return nullptr;
  return Items[index];
}

velm::web::WebBrowser* TjuTabList::BrowserById(int id) const {
  TjuTab* page = PageById(id);
  return page ? page->Browser : nullptr;
}

QString TjuTabList::GetURL(int id) const {
  TjuTab* page = PageById(id);
  return page ? page->URL : QString();
}

void TjuTabList::SetActivePage(int id) {
  try {
    // Choosing the active page again sends nothing, and an unknown id further down leaves the
    // current page active.
    if (id < 0 || id == ActiveId) return;
    if (id == 0) {
      ActiveId = 0;
      return;
    }
    TjuTab* page = PageById(id);
    if (!page) return;
    ActiveId = id;
    // A page in a popup window becomes the active one, but the main window's caption, buttons and
    // address stay as they are.
    if (page->InPopupWindow) return;
    emit activePageChanged(id);
    emit mainCaptionChanged(velm::PageSettings().ProductTitle + QStringLiteral(" - ") + page->Title);
    emit backEnabledChanged(page->CanGoBack);
    emit forwardEnabledChanged(page->CanGoForward);
    emit statusTextChanged(velm::EscapeAmpersands(page->StatusText));
    if (page->ScriptError)
      emit statusImageChanged(velm::kImageScriptError, QStringLiteral("Script error detected on this page"));
    else
      emit statusImageChanged(velm::kImageNoErrors, QStringLiteral("No errors"));
    emit httpsImageChanged(page->Https ? velm::kImageSecure : -1);
    emit addressTextChanged(id, velm::AddressBoxText(page->URL));
    emit zoneChanged(id);
    if (host_) host_->UpdateActions();
    // The Keensight analysis follows the page the user turns to.
    if (dmKestrova && dmKestrova->KeensightEnabled)
      if (velm::KeensightRefreshPort* keensight = velm::keensightRefreshPort.Get()) keensight->bRefreshClick();
  } catch (const std::exception& e) {
    LogException(__LINE__, e);
  }
}

int TjuTabList::PageIdByExternalId(int externalId) const {
  int found = 0;
  // The search does not stop at the first match: if several pages share the id, the last in the
  // list wins. 0 means none.
  for (TjuTab* page : Items)
    if (page->ExternalId == externalId) found = page->Id;
  return found;
}

int TjuTabList::GetAutorefresh(int id) const {
  TjuTab* page = PageById(id);
  return page ? page->Autorefresh : 0;
}

void TjuTabList::SetAutorefresh(int id, int seconds) {
  TjuTab* page = PageById(id);
  if (!page) return;
  // A negative interval is stored as 0.
  page->Autorefresh = std::max(0, seconds);
  emit pageRepaint(id);
}

// Access by id: an unknown page reads as false or 0 and ignores writes. Writes go through the
// page's own setter, so the usual signals are sent.
#define VELM_BY_ID(Get, Set, Field, Type)                     \
  Type TjuTabList::Get(int id) const {                        \
    TjuTab* page = PageById(id);                              \
    return page ? page->Field : Type{};                       \
  }                                                           \
  void TjuTabList::Set(int id, Type value) {                  \
    if (TjuTab* page = PageById(id)) page->Set(value);        \
  }
VELM_BY_ID(GetLocked, SetLocked, Locked, bool)
VELM_BY_ID(GetMarked, SetMarked, Marked, bool)
VELM_BY_ID(GetXRayMark, SetXRayMark, XRayMark, bool)
VELM_BY_ID(GetColor, SetColor, Color, int)
VELM_BY_ID(GetSpiderEmailMark, SetSpiderEmailMark, SpiderEmailMark, bool)
VELM_BY_ID(GetSpiderPhoneMark, SetSpiderPhoneMark, SpiderPhoneMark, bool)
VELM_BY_ID(GetSpiderUrlMark, SetSpiderUrlMark, SpiderUrlMark, bool)
#undef VELM_BY_ID

// ---- Free operations -------------------------------------------------------------

int NavigatePage(const QString& url, int target, int parent, unsigned char kind, int icon, bool activate,
                 int favorite) {
  try {
    TjuTabList* list = TabList;
    // A target of 0 means the active page, -1 a new page from the host, and other values an
    // existing page's id. The result is the id of the page used, or 0 when there is none.
    if (target == 0) {
      target = list->ActiveId;
      if (target == 0) return 0;
    } else if (target == -1) {
      velm::PageHost* host = list->Host();
      target = host ? host->NewPage(activate, parent, kind == velm::kPageSpider) : 0;
      if (target <= 0) return 0;
      host->UpdateActions();
    }
    TjuTab* page = list->PageById(target);
    if (!page) return 0;
    if (icon < 0) {
      velm::SiteIconPort* icons = velm::siteIconPort.Get();
      // With no icon given, the store is asked by address and may queue the host for download; -1
      // then leaves the page's icon alone.
      icon = icons ? icons->DomainIconIndex(url, true) : -1;
    }
    if (icon >= 0 && !page->InPopupWindow) page->SetIconIndex(icon);
    if (page->Browser) {
      page->SetPageKind(kind);
      emit list->stopEnabled();
      if (!url.isEmpty()) {
        velm::QuickKeyPort* keys = velm::quickKeyPort.Get();
        // Only the browser gets the expanded quick key; the page records the address as it was
        // given.
        page->Browser->Navigate(keys ? keys->ExpandQuickKey(url) : url);
      }
      // The browser's events may have closed the page meanwhile.
      page = list->PageById(target);
      if (!page) return target;
      // A parent of 0 leaves the page where it is in the tree.
      page->SetParentPage(parent);
      page->SetPageURL(url);
      page->FavoriteId = favorite;
    }
    return target;
  } catch (const std::exception& e) {
    WriteTabLog(__LINE__, e);
    return 0;
  }
}

// More than three shared characters are replaced by dots: "The Sun" under "The Times" becomes
// "..Sun", while "Newton" under "New York" shares only three and stays whole. The comparison is
// case-sensitive.
QString ShortenChildTitle(const QString& title, const QString& parentTitle) {
  const qsizetype n = std::min(title.size(), parentTitle.size());
  qsizetype shared = 0;
  while (shared < n && title[shared] == parentTitle[shared]) ++shared;
  // A title wholly shared with the parent's keeps itself: ".." alone says nothing.
  return shared > 3 && shared < title.size() ? QStringLiteral("..") + title.mid(shared) : title;
}

int ClosePageTree(TjuTabList* list, int id, bool withPage) {
  if (!list) return 0;
  int count = 0;
  try {
    for (int i = list->Count() - 1; i >= 0; --i) {
      // One recursive call can remove several pages. If a branch of three closes from index 5 of
      // six pages, three remain, and i = 4 and 3 are skipped.
      if (i >= list->Count()) continue;
      TjuTab* page = list->PageByIndex(i);
      // Children close before their parent: RemovePage would otherwise move them up a level, and
      // this search by ParentId would miss them.
      if (page && page->ParentId == id && page->Id != id) count += ClosePageTree(list, page->Id, true);
    }
    if (withPage) {
      list->RemovePage(id);
      ++count;
    }
  } catch (const std::exception& e) {
    WriteTabLog(__LINE__, e);
  }
  return count;
}

namespace velm {

// Writes one line per page, indented by two blanks a level, for example "1 Home *" with "  2 News
// [L]" below it: the star marks the active page, [L] a locked one.
QString PageTreePicture(const TjuTabList& list) {
  QString out;
  std::function<void(int, int)> draw = [&](int parentId, int depth) {
    for (TjuTab* page : list.Items) {
      // A page whose parent is not in the list counts as a root, so it is still drawn.
      const bool root = parentId == 0 && !list.PageById(page->ParentId);
      if (!(root || (parentId != 0 && page->ParentId == parentId))) continue;
      out += QString(depth * 2, QLatin1Char(' ')) + QString::number(page->Id) + QLatin1Char(' ') +
             (page->Title.isEmpty() ? page->URL : page->Title);
      if (page->Locked) out += QStringLiteral(" [L]");
      if (page->Id == list.ActiveId) out += QStringLiteral(" *");
      out += QLatin1Char('\n');
      // Limits the recursion: pages more than 64 levels below a root are left out.
      if (depth < 64) draw(page->Id, depth + 1);
    }
  };
  draw(0, 0);
  return out;
}

}  // namespace velm
