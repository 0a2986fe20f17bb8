/*
 * Opens many links at once as pages: it gathers addresses from the active page, its selection, a
 * table or the clipboard, filters them and opens them in order. The page commands take the
 * document from ActiveDocument and mostly collect addresses through the walks of KestdmLinks, then
 * drop excluded ones with ApplyExclusions. OpenLinks keeps what LaunchableLinks accepts and passes
 * it to OpenLaunchable, which opens and counts. Page list, dialogs, clipboard and page opening are
 * reached through replaceable function members that the constructor fills. The commands share dm_,
 * whose max_links_autolaunch caps a launch unless the user chose to open all.
 */
#include "pagetools/KestdmLaunch.h"

#include "pagetools/KestdmLinks.h"
#include "pagetools/LikeURLfrm.h"
#include "pagetools/LinkTexts.h"
#include "platform/core/Guard.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Mail.h"
#include "platform/web/Dom.h"
#include "platform/web/WebBrowser.h"
#include "platform/web/WebSetup.h"
#include "shell/Mainfrm.h"
#include "shell/Promptwithcheckfrm.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <optional>

TKestrovaLinks* dmKestrovaLinks = nullptr;

namespace {

using velm::web::Document;
using velm::web::Element;
using velm::web::Selection;

constexpr const char* kLogTag = ": TdmKestrova:: Exception:\n";
constexpr const char* kAutolaunchTag = "TdmKestrova::aAutolaunchExecute(";

bool IsMailLink(const QString& link) { return link.trimmed().startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive); }
// What a page can show, and the "www." addresses the clipboard scanner finds.
bool IsPageLink(const QString& link) {
  return velm::web::IsPageAddress(link) || link.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
}

}  // namespace

// The default hooks read TabList and frmMain at the moment of each call, so this object can be
// built before either exists. The actions have to be made before they are connected further down.
TKestrovaLinks::TKestrovaLinks(TdmKestrova* dm) : QObject(dm), dm_(dm) {
  setObjectName(QStringLiteral("dmKestrovaLinks"));
  Pages = [] { return TabList; };
  OpenPage = [](const QString& url, int parent) {
    return NavigatePage(url, -1, parent, velm::kPageOrdinary, -1, false, 0);
  };
  DialogOwner = []() -> QWidget* { return frmMain; };
  // Asks DialogOwner on each call, so replacing that hook moves this box as well; without an owner
  // the box has no parent.
  ShowMessage = [this](const QString& text) {
    QMessageBox::information(DialogOwner ? DialogOwner() : nullptr, QStringLiteral("Velmorant"), text);
  };
  // The text in *value is what the box first shows. It is overwritten only after OK, so a
  // cancelled question leaves the caller's text as it was.
  InputQuery = [this](const QString& caption, const QString& prompt, QString* value) {
    bool ok = false;
    const QString answer = QInputDialog::getText(DialogOwner ? DialogOwner() : nullptr, caption, prompt,
                                                 QLineEdit::Normal, *value, &ok);
    if (ok) *value = answer;
    return ok;
  };
  ClipboardText = [] { return QGuiApplication::clipboard()->text(); };
  UpdateActions = [] {
    if (frmMain) frmMain->UpdateActions();
  };

  // The action is a child of this object and is deleted with it. With an empty hint no tip is set,
  // and Qt then derives the tool tip from the caption.
  auto make = [this](const char* name, const QString& caption, const QString& hint, int image) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    a->setProperty("Category", QStringLiteral("Links"));
    if (!hint.isEmpty()) {
      a->setToolTip(hint);
      a->setStatusTip(hint);
    }
    velm::SetActionImageIndex(a, image);
    a->setShortcutContext(Qt::WindowShortcut);
    return a;
  };
  // Connects through Guard, so that an exception in a command ends there and does not pass through
  // Qt's signal delivery. The method pointer is captured by value because the connection outlives
  // this constructor.
  auto on = [this](QAction* a, void (TKestrovaLinks::*run)()) {
    connect(a, &QAction::triggered, this, [this, run] { velm::Guard(__LINE__, kLogTag, [&] { (this->*run)(); }); });
  };
  const QString allHint = QStringLiteral("Launch all links on page in new pages");
  aAutolaunch = make("aAutolaunch", QStringLiteral("Launch all links"), allHint, 40);
  aLaunchSelected = make("aLaunchSelected", QStringLiteral("Launch selected links "),
                         QStringLiteral("Launch selected links on page in new pages"), 41);
  aLaunchSelected->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  aLaunchLinksLike = make("aLaunchLinksLike", QStringLiteral("Launch links like selected"), {}, 44);
  aLaunchTableRow = make("aLaunchTableRow", QStringLiteral("Launch row links"), {}, 43);
  aLaunchTableColumn = make("aLaunchTableColumn", QStringLiteral("Launch column links"), {}, 42);
  aAutolaunchBuffer = make("aAutolaunchBuffer", QStringLiteral("Launch links from clipboard"),
                           QStringLiteral("Open all URL's from text in Clipboard"), 40);
  aLaunchTextUrl = make("aLaunchTextUrl", QStringLiteral("Launch URL from selected text"),
                        QStringLiteral("Launch URL from selected text"), -1);
  aExcludeAddSelected =
      make("aExcludeAddSelected", QStringLiteral("Exclude selected URL"), QStringLiteral("Exclude selected URL"), 55);
  aExcludeEditList =
      make("aExcludeEditList", QStringLiteral("Edit URL exclusions"), QStringLiteral("Edit URL exclusions"), 54);
  aExcludeExclusion = make("aExcludeExclusion", QStringLiteral("Exclusion OFF"), {}, 56);
  aExcludeExclusion->setCheckable(true);
  aAutoLaunchExclusions = make("aAutoLaunchExclusions", QStringLiteral("Launch all links!"), allHint, 40);

  on(aAutolaunch, &TKestrovaLinks::aAutolaunchExecute);
  on(aLaunchSelected, &TKestrovaLinks::aLaunchSelectedExecute);
  on(aLaunchLinksLike, &TKestrovaLinks::aLaunchLinksLikeExecute);
  on(aLaunchTableRow, &TKestrovaLinks::aLaunchTableRowExecute);
  on(aLaunchTableColumn, &TKestrovaLinks::aLaunchTableColumnExecute);
  on(aAutolaunchBuffer, &TKestrovaLinks::aAutolaunchBufferExecute);
  on(aLaunchTextUrl, &TKestrovaLinks::aLaunchTextUrlExecute);
  on(aExcludeAddSelected, &TKestrovaLinks::aExcludeAddSelectedExecute);
  on(aExcludeEditList, &TKestrovaLinks::aExcludeEditListExecute);
  on(aExcludeExclusion, &TKestrovaLinks::aExcludeExclusionExecute);
  on(aAutoLaunchExclusions, &TKestrovaLinks::aAutoLaunchExclusionsExecute);
  // The start may have switched the exclusions on before the commands existed.
  if (dm_->ExclusionsOn) {
    // Cleared first so that the call below runs as a change from off to on, not as a repeat of the
    // state already held.
    dm_->ExclusionsOn = false;
    SetUrlExclusions(true);
  }
}

TKestrovaLinks::~TKestrovaLinks() {
  // Cleared only when it points to this object, so destroying another instance leaves the current
  // one reachable.
  if (dmKestrovaLinks == this) dmKestrovaLinks = nullptr;
}

// The result 0 stands for no page, and OpenPage reads it as no parent.
int TKestrovaLinks::ActivePageId() const {
  TjuTabList* list = Pages ? Pages() : nullptr;
  return list ? list->ActiveId : 0;
}

// A missing list, browser or document gives a null Document, for which the link and selection
// walks find nothing.
Document TKestrovaLinks::ActiveDocument() const {
  TjuTabList* list = Pages ? Pages() : nullptr;
  velm::web::WebBrowser* browser = list ? list->ActiveBrowser() : nullptr;
  return browser && browser->HasDocument() ? browser->document() : Document();
}

QStringList TKestrovaLinks::LaunchableLinks(const QStringList& links) {
  QStringList out;
  std::optional<bool> mail;  // the desktop is asked once, at the first mail link
  for (const QString& link : links) {
    if (IsPageLink(link)) {
      out << link;
    } else if (IsMailLink(link)) {
      if (!mail) mail = velm::desktop::Mail::Current().HasProgram();
      if (*mail) out << link;
    }
  }
  if (mail && !*mail && ShowMessage) ShowMessage(velm::desktop::NoMailProgramText());
  return out;
}

int TKestrovaLinks::OpenLinks(const QStringList& links, int parent, bool all) {
  return OpenLaunchable(LaunchableLinks(links), parent, all);
}

// Mail links count towards the limit just as pages do. With a maximum of 20 and 35 links, 20 are
// opened and 20 is returned; with `all` set it is 35.
int TKestrovaLinks::OpenLaunchable(const QStringList& launchable, int parent, bool all) {
  const int most = dm_->max_links_autolaunch;
  int opened = 0;
  for (const QString& link : launchable) {
    if (!all && opened >= most) break;
    // A page that fails to open still counts.
    if (IsMailLink(link)) velm::desktop::Mail::Current().Start(link);
    else if (OpenPage) OpenPage(link, parent);
    ++opened;
  }
  return opened;
}

// When the question is switched off the answer is 1, so an unasked launch stays within the
// maximum.
int TKestrovaLinks::ConfirmLaunchCount(int count) {
  if (!dm_->links_autoaunch_all_prompt) return 1;
  const int most = dm_->max_links_autolaunch;
  TfrmPromptWithCheck prompt(DialogOwner ? DialogOwner() : nullptr);
  prompt.setWindowTitle(QStringLiteral("Launching all links"));
  prompt.bNo->setText(QStringLiteral("&Cancel"));
  prompt.bYes->setText(QStringLiteral("Open &Max"));
  prompt.bAll->setText(QStringLiteral("Open &All"));
  // This button is offered only when the maximum would cut something off: with a maximum of 20 it
  // shows for 35 links and is hidden for 12.
  prompt.bYes->setVisible(most < count);
  prompt.bAll->setEnabled(true);
  prompt.l->setText(most >= count
                        ? QString::number(count) + QStringLiteral(" link(s) exist.  Proceed to open All?")
                        : QString::number(count) + QStringLiteral(" link(s) exist, but maximum links to open is set at ") +
                              QString::number(most));
  const int result = prompt.exec();
  // Read whichever button closed the box, so the question can be switched off together with a
  // Cancel.
  const bool dontAsk = prompt.chb->isChecked();
  dm_->links_autoaunch_all_prompt = !dontAsk;
  if (dontAsk) {
    // Only the question is switched off: the user's maximum stays what it was,
    // so a later launch never opens a thousand pages unasked.
    velm::Guard(__LINE__, kLogTag, [] {
      TRegistry reg;
      if (reg.OpenKey(QLatin1Char('\\') + velm::SettingsBaseKey(), true))
        reg.WriteString(QStringLiteral("links_autoaunch_all_prompt"), QStringLiteral("0"));
    });
  }
  // The box's result 6 becomes 1 and 10 becomes 2; any other result opens nothing.
  return result == 6 ? 1 : result == 10 ? 2 : 0;
}

// Harvest and launch are guarded separately, so links gathered before a failure can still be
// launched. The return in the second block leaves only that block, so the actions are updated
// after a Cancel too.
void TKestrovaLinks::aAutolaunchExecute() {
  QStringList links;
  velm::Guard(__LINE__, kAutolaunchTag, [&] { velm::GetAllLinks(ActiveDocument(), links); });
  velm::Guard(__LINE__, kAutolaunchTag, [&] {
    ApplyExclusions(links, false);
    // Filtered before the question, so that the number shown is the number of links that can open.
    // OpenLaunchable is then called directly, because OpenLinks would filter again and could
    // repeat the mail message.
    links = LaunchableLinks(links);
    const int answer = ConfirmLaunchCount(static_cast<int>(links.size()));
    if (answer == 0) return;
    OpenLaunchable(links, ActivePageId(), answer == 2);
  });
  if (UpdateActions) UpdateActions();
}

// Asks nothing and opens at most max_links_autolaunch links.
void TKestrovaLinks::aLaunchSelectedExecute() {
  const Document document = ActiveDocument();
  Selection selection;
  if (!velm::FindSelection(document, selection)) return;
  QStringList links = velm::GetSelectedLinks(document, selection);
  ApplyExclusions(links, false);
  OpenLinks(links, ActivePageId(), false);
  if (UpdateActions) UpdateActions();
}

void TKestrovaLinks::aLaunchLinksLikeExecute() {
  const Document document = ActiveDocument();
  Selection selection;
  if (!velm::FindSelection(document, selection)) return;
  QStringList harvested;
  // `harvested` receives the addresses of the whole page and its frames, so the prefix below is
  // tried on all of them and not just on the selected ones.
  const QStringList selected = velm::GetSelectedLinks(document, selection, &harvested);
  if (selected.isEmpty()) return;
  const QString prefix = AskLikeUrlPrefix(selected.first(), harvested);
  // An empty prefix comes from Cancel or from an emptied field. It has to stop here, since every
  // address starts with an empty string.
  if (prefix.isEmpty()) return;
  QStringList like;
  // Letter case counts: the prefix "x/p" takes "x/p1" but neither "x/P1" nor "x/q1".
  for (const QString& link : harvested)
    if (link.startsWith(prefix)) like << link;
  ApplyExclusions(like, false);
  OpenLinks(like, ActivePageId(), false);
  if (UpdateActions) UpdateActions();
}

// Finds the first selected link, climbs to the table around it and opens the links of its row or
// column. The link is sought in `owner`, the document that holds the selection, because that may
// be a frame and not the top page.
void TKestrovaLinks::LaunchTableLinks(bool row) {
  Document owner;
  Selection selection;
  if (!velm::FindSelectionDocument(ActiveDocument(), owner, selection)) {
    if (ShowMessage) ShowMessage(QStringLiteral("Please select any link from table first!"));
    return;
  }
  const QString selected = velm::SelectionMarkup(selection);
  // The first link of that document whose opening tag lies in the selection.
  Element anchor;
  for (const Element& link : owner.links()) {
    // Lower-cased because SelectionMarkup is. An empty tag is refused, since every string contains
    // it.
    const QString tag = velm::LinkOpeningTag(link.outerHTML().toLower());
    if (!tag.isEmpty() && selected.contains(tag)) {
      anchor = link;
      break;
    }
  }
  if (anchor.isNull()) return;
  int rowIndex = 0, cellIndex = 0;
  Element table;
  // Indexes count from 0: a link in the third cell of the second row gives cellIndex 2 or rowIndex
  // 1. The climb stops at the first TABLE, so with nested tables the innermost one is used and
  // outer rows or cells cannot overwrite the index.
  for (Element node = anchor.parentNode(); !node.isNull(); node = node.parentNode()) {
    const QString tag = node.tagName();
    if (tag == QLatin1String("TD")) {
      if (!row) cellIndex = node.cellIndex();
    } else if (tag == QLatin1String("TR")) {
      if (row) rowIndex = node.rowIndex();
    } else if (tag == QLatin1String("TABLE")) {
      table = node;
      break;
    }
  }
  if (table.isNull()) {
    if (ShowMessage) ShowMessage(QStringLiteral("TABLE not found!"));
    return;
  }
  // The links of the cells, as the document reports them; named anchors
  // (no address) are skipped.
  QStringList links;
  auto collect = [&](const Element& cell) {
    for (const Element& e : cell.all())
      if (e.tagName() == QLatin1String("A") && e.hasAttribute(QStringLiteral("href"))) links << e.href();
  };
  const velm::web::Collection rows = table.rows();
  if (row) {
    if (rowIndex < rows.length())
      for (const Element& cell : rows.item(rowIndex).cells()) collect(cell);
  } else {
    for (const Element& r : rows) {
      const velm::web::Collection cells = r.cells();
      // Rows may differ in length: for cellIndex 2, a row of two cells adds nothing.
      if (cellIndex < cells.length()) collect(cells.item(cellIndex));
    }
  }
  ApplyExclusions(links, false);
  OpenLinks(links, ActivePageId(), false);
}

// The text is assigned only once it has been read, so a failure looks the same to callers as no
// selection.
QString TKestrovaLinks::SelectedPageText() {
  QString text;
  velm::Guard(__LINE__, kLogTag, [&] {
    Selection selection;
    if (velm::FindSelection(ActiveDocument(), selection) && selection.type() != QLatin1String("None"))
      text = selection.createRange().text();
  });
  return text;
}

// Opens the one address directly, without the exclusions, the question or the maximum.
void TKestrovaLinks::aLaunchTextUrlExecute() {
  const QString url = velm::UrlFromSelectedText(SelectedPageText());
  if (url.isEmpty()) return;
  if (OpenPage) OpenPage(url, ActivePageId());
}

void TKestrovaLinks::aAutolaunchBufferExecute() {
  const QStringList links = velm::ScanClipboardLinks(ClipboardText ? ClipboardText() : QString());
  velm::Guard(__LINE__, kAutolaunchTag, [&] {
    const int answer = ConfirmLaunchCount(static_cast<int>(links.size()));
    // The parent is 0 because clipboard links come from no page. The question counted the
    // addresses as scanned; OpenLinks filters them afterwards.
    if (answer != 0) OpenLinks(links, 0, answer == 2);
  });
  if (UpdateActions) UpdateActions();
}

// The cut position is only a proposal; what counts is the text in eSub when the form is accepted.
QString TKestrovaLinks::AskLikeUrlPrefix(const QString& address, const QStringList& links) {
  velm::shell::TfrmLikeURL form(DialogOwner ? DialogOwner() : nullptr);
  form.eUrl->setText(address);
  form.SetCutPosition(velm::LikeUrlCutPosition(address, links));
  return form.exec() == QDialog::Accepted ? form.eSub->text() : QString();
}
