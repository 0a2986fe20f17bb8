// The context link actions: what the page's link menu does with the link or
// table cell that has the focus in the active page.
#include "pagetools/KestdmLinks.h"
#include "pagetools/LinkTexts.h"
#include "pagetools/Maindm.h"
#include "pagetools/FlipIterate.h"
#include "pagetools/KestdmCapture.h"
#include "platform/web/CommandGate.h"
#include "platform/web/WebBrowser.h"
#include "shell/Mainfrm.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"

#include <QAction>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>

namespace {

using velm::web::Element;
using velm::web::WebBrowser;


// Caps how many pages one "launch" command may open, 10 when there is no settings module. It is
// read at each call, so a changed setting counts from the next command on.
int LaunchLimit() { return dmKestrova ? dmKestrova->max_links_autolaunch : 10; }

// The menu opens a link for the document it is in (CommandGate's rule);
// what it refuses is logged.
bool MayOpen(const QString& url, const QString& document) {
  if (velm::web::CommandGate::MenuMayOpen(url, document)) return true;
  // Both addresses are cut to 200 characters, which keeps the log entry short however long the
  // link is.
  if (dmKestrova)
    dmKestrova->WriteLog(QStringLiteral("A link of a web page was not opened from the page's menu: ") + url.left(200) +
                         QStringLiteral(" (page ") + document.left(200) + QStringLiteral(")"));
  return false;
}

// Gives 0 when there is no page list. The callers pass the result on as the parent of the page
// they open.
int ActivePageId(const TdmMain& module) {
  TjuTabList* list = module.Pages ? module.Pages() : nullptr;
  return list ? list->ActiveId : 0;
}

}  // namespace

namespace velm {

QString EmailSiteUrl(const QString& url) {
  if (url.left(7).toLower() != QLatin1String("mailto:")) return url;
  QString u = url.mid(7).trimmed();
  const qsizetype at = u.indexOf(QLatin1Char('@'));
  // Without an "@" the whole rest is taken as the domain.
  if (at >= 0) u = u.mid(at + 1);
  // The domain ends where a query, a further recipient or a blank begins.
  const qsizetype end = u.indexOf(QRegularExpression(QStringLiteral("[?&#,;/\\\\>\\s]")));
  if (end >= 0) u.truncate(end);
  return QStringLiteral("http://www.") + u;
}

}  // namespace velm

// Has to run before a context command is used: it makes the actions and also sets OpenContextPage,
// which OpenLinkPage calls without a test.
void TdmMain::CreateContextActions() {
  const QString context = QStringLiteral("context");
  aContextLinkOpenInNewTab = Make("aContextLinkOpenInNewTab", QStringLiteral("Launch link in new page"), context);
  aContextProperties = Make("aContextProperties", QStringLiteral("Properties"), context);
  aContextProperties->setVisible(false);
  aContextRefresh = Make("aContextRefresh", QStringLiteral("Refresh"), context);
  aContextRefresh->setVisible(false);
  aContextLinkLike = Make("aContextLinkLike", QStringLiteral("Launch links like this"), context, 44);
  aContextLinksTableColumn = Make("aContextLinksTableColumn", QStringLiteral("Launch column links"), context, 42);
  aContextLinksTableRow = Make("aContextLinksTableRow", QStringLiteral("Launch row links"), context, 43);
  aContextPeel = Make("aContextPeel", QStringLiteral("Peel"), context, 51);
  aContextPeelAll = Make("aContextPeelAll", QStringLiteral("Peel all"), context, 52);
  aContextPeelIterate = Make("aContextPeelIterate", QStringLiteral("Peel && Iterate"), context, 53);
  aContextLaunchEmailUrl = Make("aContextLaunchEmailUrl", QStringLiteral("Launch email URL"), context);
  aContextLinkExclude = Make("aContextLinkExclude", QStringLiteral("Exclude link"), context, 55,
                             QStringLiteral("Add active link to excluded list"));
  On(aContextLinkOpenInNewTab, [this] { aContextLinkOpenInNewTabExecute(); });
  On(aContextProperties, [this] { aContextPropertiesExecute(); });
  On(aContextRefresh, [] {});  // does nothing
  On(aContextLinkLike, [this] { aContextLinkLikeExecute(); });
  On(aContextLinksTableColumn, [this] { aContextLinksTableColumnExecute(); });
  On(aContextLinksTableRow, [this] { aContextLinksTableRowExecute(); });
  On(aContextPeel, [this] { aContextPeelExecute(); });
  On(aContextPeelAll, [this] { aContextPeelAllExecute(); });
  On(aContextPeelIterate, [this] { aContextPeelIterateExecute(); });
  On(aContextLaunchEmailUrl, [this] { aContextLaunchEmailUrlExecute(); });
  On(aContextLinkExclude, [this] { aContextLinkExcludeExecute(); });

  // Kept as a replaceable function, so that OpenLinkPage is the one place that decides whether a
  // link opens and this one only how.
  OpenContextPage = [](const QString& url, int parent, unsigned char kind) {
    ::NavigatePage(url, -1, parent, kind, -1, false, 0);
  };
}

// Finds the link by climbing from the focused element to the nearest enclosing A, so focus on
// something inside a link still counts. The result is null without a browser, a document or such a
// link, and each caller has to test for that.
Element TdmMain::FocusedLink() {
  WebBrowser* browser = ActiveBrowser ? ActiveBrowser() : nullptr;
  if (!browser || !browser->HasDocument()) return {};
  const velm::web::Document document = browser->document();
  if (!document) return {};
  Element e = document.activeElement();
  while (e && e.tagName() != QLatin1String("A")) e = e.parentElement();
  return e;
}

// Returns true only when the link passed MayOpen and was handed on. The launch loops count by this
// result, so a refused link uses up none of their limit.
bool TdmMain::OpenLinkPage(const QString& url, const QString& document, int parent, unsigned char kind) {
  if (!MayOpen(url, document)) return false;
  OpenContextPage(url, parent, kind);
  return true;
}

void TdmMain::aContextLinkOpenInNewTabExecute() {
  WebBrowser* browser = ActiveBrowser ? ActiveBrowser() : nullptr;
  if (!browser) return;
  // Taken before the new page is made, so it is the address of the page that holds the link.
  const QString referrer = browser->LocationURL();
  const Element link = FocusedLink();
  if (!link || !frmMain) return;
  const QString url = link.href();
  TjuTabList* list = Pages ? Pages() : nullptr;
  // Asked before OpenInNewPage, as a refused link would otherwise leave an empty page behind.
  if (!MayOpen(url, link.ownerDocument().URL())) return;
  const int parent = list ? list->ActiveId : 0;
  const int id = frmMain->OpenInNewPage(parent);
  TjuTab* page = list ? list->PageById(id) : nullptr;
  if (!page || !page->Browser) return;
  page->SetParentPage(parent);
  // Navigates directly instead of through OpenLinkPage, because OpenContextPage has no parameter
  // for a request header and the site is to be told the referring page. The header line must end
  // with CR LF.
  page->Browser->Navigate(url, 0, QString(), QByteArray(), QStringLiteral("REFERER:") + referrer + QStringLiteral("\r\n"));
}

void TdmMain::aContextPropertiesExecute() {
  WebBrowser* browser = ActiveBrowser ? ActiveBrowser() : nullptr;
  if (!browser || !browser->HasDocument()) return;
  const Element element = browser->document().activeElement();
  if (element) browser->ExecWB(velm::web::OLECMDID_PROPERTIES, velm::web::OLECMDEXECOPT_PROMPTUSER);
}

// Opens the page's links that share a beginning with the focused one. ExclusionProposal derives
// that beginning from the link's address, and the comparison is case-sensitive.
void TdmMain::aContextLinkLikeExecute() {
  const Element link = FocusedLink();
  if (!link) return;
  const QString url = link.href();
  if (url.isEmpty()) return;
  QStringList addresses, inner, outer;
  const velm::web::Document document = link.ownerDocument();
  velm::GetAllLinksFull(document, addresses, inner, outer);
  // The gathered links include the frames': a frame's link is not the document's.
  QSet<QString> ownLinks;
  // Addresses are compared as href() gives them; the set saves a walk through all links for each
  // gathered address.
  for (const Element& l : document.links()) ownLinks.insert(l.href());
  const QString prefix = velm::ExclusionProposal(url);
  TjuTabList* list = Pages ? Pages() : nullptr;
  const int parent = list ? list->ActiveId : 0;
  int count = 0;
  for (const QString& address : addresses) {
    // Counts pages really opened, not links looked at, so refused links do not shorten the run.
    if (count >= LaunchLimit()) break;
    if (!address.startsWith(prefix, Qt::CaseSensitive)) continue;
    // An address that is not among the document's own links goes to the gate with an empty
    // document address, so it does not borrow the standing of the outer page.
    if (OpenLinkPage(address, ownLinks.contains(address) ? document.URL() : QString(), parent, velm::kPageOrdinary))
      ++count;
  }
  if (frmMain) frmMain->UpdateActions();
}

// Opens the links of the table column or row the focused link is in. It first climbs to the table
// noting the position, then visits the cells, all under one shared limit.
void TdmMain::LaunchTableLinks(bool column) {
  const Element link = FocusedLink();
  if (!link) return;
  Element table, row;
  int cellIndex = 0, rowIndex = 0;
  bool cellSeen = false, rowSeen = false;
  // The first TD and TR met are the innermost ones, and the climb stops at the first TABLE, so in
  // nested tables only the inner one counts. A link in the third cell of the second row gives
  // cellIndex 2 and rowIndex 1.
  for (Element n = link.parentNode(); n; n = n.parentNode()) {
    const QString tag = n.tagName();
    if (tag == QLatin1String("TD") && !cellSeen) {
      cellSeen = true;
      cellIndex = n.cellIndex();
    } else if (tag == QLatin1String("TR") && !rowSeen) {
      rowSeen = true;
      row = n;
      rowIndex = n.rowIndex();
    } else if (tag == QLatin1String("TABLE")) {
      table = n;
      break;
    }
  }
  if (!table) {
    if (ShowNotice) ShowNotice(QStringLiteral("TABLE not found!"));
    return;
  }
  TjuTabList* list = Pages ? Pages() : nullptr;
  const int parent = list ? list->ActiveId : 0;
  const int limit = LaunchLimit();
  int opened = 0;
  // The counter is captured by reference and so runs on from cell to cell: with a limit of 10 and
  // 4 links in each cell, the third cell opens only 2.
  auto visit = [&](const Element& cell) {
    for (const Element& e : cell.all()) {
      if (opened >= limit) return;
      if (e.tagName() != QLatin1String("A")) continue;
      const QString href = e.href();
      if (href.isEmpty()) continue;  // a named anchor leads nowhere
      if (OpenLinkPage(href, e.ownerDocument().URL(), parent, velm::kPageOrdinary)) ++opened;
    }
  };
  const velm::web::Collection rows = table.rows();
  if (column) {
    for (const Element& r : rows) {
      const velm::web::Collection cells = r.cells();
      // Rows can be of different length: with cellIndex 2, a row of two cells has nothing in this
      // column and is passed over.
      if (cellIndex < cells.length()) visit(cells.item(cellIndex));
    }
  } else {
    // An index outside the collection, such as -1, must not reach item().
    if (rowIndex < 0 || rowIndex >= rows.length()) return;
    for (const Element& cell : rows.item(rowIndex).cells()) visit(cell);
  }
}

void TdmMain::aContextPeelExecute() {
  const Element link = FocusedLink();
  if (!link) return;
  QString url = link.href();
  // PeelUrl shortens the address in place; when it answers false there is nothing left to peel and
  // no page is opened.
  if (velm::PeelUrl(url)) OpenLinkPage(url, link.ownerDocument().URL(), ActivePageId(*this), velm::kPagePeel);
}

void TdmMain::aContextPeelAllExecute() {
  const Element link = FocusedLink();
  if (!link) return;
  // Read once before the loop, so that all peeled pages get the same parent even if opening one
  // changes the active page.
  const int parent = ActivePageId(*this);
  QString url = link.href();
  while (velm::PeelUrl(url)) OpenLinkPage(url, link.ownerDocument().URL(), parent, velm::kPagePeel);
}

void TdmMain::aContextPeelIterateExecute() {
  const Element link = FocusedLink();
  if (!link) return;
  // Opens nothing itself: the link's address only goes to the iterate window as its starting
  // point.
  velm::pagetools::ShowFlipIterate(frmMain, link.href());
}

void TdmMain::aContextLaunchEmailUrlExecute() {
  const Element link = FocusedLink();
  if (!link) return;
  OpenLinkPage(velm::EmailSiteUrl(link.href()), link.ownerDocument().URL(), ActivePageId(*this), velm::kPageOrdinary);
}

// Offers the link's address for editing, so the user can shorten it to cover more links. The entry
// is filed under the base domain of the active page, not that of the link. Cancelling or leaving
// only blanks adds nothing.
void TdmMain::aContextLinkExcludeExecute() {
  const Element link = FocusedLink();
  if (!link) return;
  QString answer = link.href();
  if (!InputQuery(QStringLiteral("Add to exclusion list"), QStringLiteral("Check url:"), answer)) return;
  answer = answer.trimmed();
  if (answer.isEmpty()) return;
  TjuTabList* list = Pages ? Pages() : nullptr;
  velm::AddLinkExclusion(velm::BaseDomainOf(list ? list->GetActiveURL() : QString()), answer);
}
