// The page's context menus (the link and page menu with Ctrl, the table menu
// with Shift, otherwise the engine's own) and the history menus of the large
// Back and Forward buttons.
#include "platform/web/WebBrowser.h"
#include "shell/Mainfrm.h"
#include "shell/PageMenusRules.h"
#include "shell/PageSelectionPort.h"
#include "shell/Tabu.h"
#include "store/Utilsu.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

using velm::web::WebBrowser;

namespace {

// An entry of a menu that stands for an action: it follows the action's
// caption and state, and can be hidden in this menu alone.
QAction* MenuEntry(QMenu* menu, const char* name, QAction* action) {
  auto* entry = new QAction(action->icon(), action->text(), menu);
  entry->setObjectName(QLatin1String(name));
  // Visibility is left out on purpose of the copied state: a later change of the action does not
  // bring back an entry that this menu has hidden.
  auto follow = [entry, action] {
    entry->setText(action->text());
    entry->setEnabled(action->isEnabled());
    entry->setToolTip(action->toolTip());
    entry->setStatusTip(action->statusTip());
  };
  // The constructor took only icon and caption; this first call brings the enabled state and the
  // hints before any change is signalled.
  follow();
  // The entry is the context object, so the connection ends with it and the lambda cannot reach a
  // deleted entry. The next connection is tied to the action in the same way.
  QObject::connect(action, &QAction::changed, entry, follow);
  QObject::connect(entry, &QAction::triggered, action, [action] { action->trigger(); });
  menu->addAction(entry);
  return entry;
}

}  // namespace

QAction* TfrmMain::MenuAction(const char* name, const char* caption, velm::ActionOwner owner) {
  // Packs the name, caption and owner into a bar entry, so that the menus get their actions from
  // BarAction.
  velm::BarEntry entry{-1, QString(), velm::BarEntryKind::Action, QLatin1String(name), QLatin1String(caption), owner};
  return BarAction(entry);
}

void TfrmMain::CreatePageMenus() {
  using O = velm::ActionOwner;
  pmMain = new QMenu(this);
  pmMain->setObjectName(QStringLiteral("pmMain"));
  // This entry and the next are separate from their actions because the context menu handler hides
  // them by what lies under the pointer. Actions added directly are shared: hiding one of those
  // hides it wherever else it is shown.
  miContextLinkOpenInNewTab =
      MenuEntry(pmMain, "miContextLinkOpenInNewTab", MenuAction("aContextLinkOpenInNewTab", "Launch link in new page", O::Main));
  miLaunchTextUrl =
      MenuEntry(pmMain, "miLaunchTextUrl", MenuAction("aLaunchTextUrl", "Launch URL from selected text", O::Kestrova));
  pmMain->addAction(MenuAction("aLaunchSelected", "Launch selected links ", O::Kestrova));
  pmMain->addAction(MenuAction("aContextLinkLike", "Launch links like this", O::Main));
  pmMain->addAction(MenuAction("aContextLinksTableColumn", "Launch column links", O::Main));
  pmMain->addAction(MenuAction("aContextLinksTableRow", "Launch row links", O::Main));
  pmMain->addAction(MenuAction("aAutolaunchBuffer", "Launch links from clipboard", O::Kestrova));
  pmMain->addAction(MenuAction("aAutoLaunchExclusions", "Launch all links!", O::Kestrova));
  miLaunchEmailUrl = MenuAction("aContextLaunchEmailUrl", "Launch email URL", O::Main);
  pmMain->addAction(miLaunchEmailUrl);
  pmMain->addSeparator();
  pmMain->addAction(MenuAction("aContextLinkExclude", "Exclude link", O::Main));
  pmMain->addAction(MenuAction("aExcludeEditList", "Edit URL exclusions", O::Kestrova));
  pmMain->addAction(MenuAction("aExcludeExclusion", "Exclusion OFF", O::Kestrova));
  pmMain->addSeparator();
  pmMain->addAction(MenuAction("aContextPeel", "Peel", O::Main));
  pmMain->addAction(MenuAction("aContextPeelAll", "Peel all", O::Main));
  // Qt reads a single "&" in a caption as a shortcut mark; the doubled one is shown as "&".
  pmMain->addAction(MenuAction("aContextPeelIterate", "Peel && Iterate", O::Main));
  pmMain->addSeparator();
  pmMain->addAction(MenuAction("aToolsXray", "X-Ray", O::Kestrova));
  QAction* refresh = MenuAction("aContextRefresh", "Refresh", O::Main);
  refresh->setVisible(false);
  pmMain->addAction(refresh);
  pmMain->addSeparator();
  miContextProperties = MenuEntry(pmMain, "miContextProperties", MenuAction("aContextProperties", "Properties", O::Main));
  miContextProperties->setVisible(false);
  pmMain->addSeparator();
  QAction* manager = pmMain->addAction(QStringLiteral("      --- Launch Manager ---"));
  // Disabled because it serves as a heading and has no command.
  manager->setEnabled(false);
  QFont bold = manager->font();
  bold.setBold(true);  // drawn as the default entry
  manager->setFont(bold);

  pmMain2 = new QMenu(this);
  pmMain2->setObjectName(QStringLiteral("pmMain2"));
  pmMain2->addAction(MenuAction("aExportGridTableCopy", "Copy table", O::Kestrova));
  pmMain2->addAction(MenuAction("aExportGridTableAppend", "Append table", O::Kestrova));
  pmMain2->addAction(MenuAction("aExportGridSelectedLinks", "Append links", O::Kestrova));
  pmMain2->addSeparator();
  pmMain2->addAction(MenuAction("aExportGrigShow", "Data Builder", O::Kestrova));
  // A command chosen runs after the menu hides: the element is let go after it.
  connect(pmMain2, &QMenu::aboutToHide, this, [this] {
    QTimer::singleShot(0, this, [this] {
      if (WebBrowser* browser = list_->ActiveBrowser()) browser->ContextElement = {};
    });
  });

  // popup() returns at once, where exec() would wait until the menu closes, so the handler can set
  // its result and return to the engine. As a replaceable function it also lets a caller put
  // something else in place of the real menu.
  ShowMenuAt = [](QMenu* menu, const QPoint& at) { menu->popup(at); };
  // The security menu's marks follow the active page each time it opens.
  connect(pmSequrity, &QMenu::aboutToShow, this, [this] { Guard(__LINE__, [this] { pmSequrityPopup(); }); });
}

void TfrmMain::pmSequrityPopup() { UpdateSecurityActions(); }

QMenu* TfrmMain::HistoryMenu(bool back) {
  // A reference to the member pointer, so the assignment below stores the new menu in the window
  // and the next call returns the same one.
  QMenu*& menu = back ? pmWebBack : pmWebForward;
  if (menu) return menu;
  menu = new QMenu(this);
  menu->setObjectName(back ? QStringLiteral("pmWebBack") : QStringLiteral("pmWebForward"));
  // The capture copies the pointer, not the local reference, so it stays usable after this method
  // returns. The entries are rebuilt at each opening.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { Guard(__LINE__, [&] { pmWebForwardPopup(menu); }); });
  return menu;
}

void TfrmMain::WebTempShowContextMenu(WebBrowser*, velm::web::ShowContextMenuArgs* args) {
  // S_FALSE leaves the menu to the engine and S_OK keeps the engine's menu away. Starting with
  // S_FALSE means the early return for the keys needs no result of its own.
  args->result = velm::web::S_FALSE_RESULT;
  try {
    WebBrowser* browser = list_->ActiveBrowser();
    if (!browser) {
      args->result = velm::web::S_OK_RESULT;  // no menu at all
      return;
    }
    // When set, ContextMenuKeys replaces the modifiers that came with the event.
    const Qt::KeyboardModifiers keys = ContextMenuKeys ? ContextMenuKeys() : args->modifiers;
    const bool ctrl = keys & Qt::ControlModifier, shift = keys & Qt::ShiftModifier;
    // True with neither key and also with both: the engine's menu appears and the status bar shows
    // the hint.
    if (ctrl == shift) {
      aStatusText->setText(QLatin1String(velm::kAdvancedMenuHint));
      return;
    }
    const velm::web::Document document = browser->document();
    if (!document) {
      args->result = velm::web::S_OK_RESULT;
      return;
    }
    velm::web::Element element = args->element;
    // Without an element from the event the one under the pointer is looked up, which needs the
    // screen point in the browser's own coordinates.
    if (!element) element = document.elementFromPoint(browser->mapFromGlobal(args->screenPoint));
    const velm::LinkMenuTargets at = velm::LinkMenuTargetsAt(element);
    if (ctrl) {
      auto show = [this](const char* name, bool on) {
        if (QAction* a = FindAction(QLatin1String(name))) a->setVisible(on);
      };
      miLaunchEmailUrl->setVisible(at.mail);
      // This touches only the menu's own entry, while the mail line above and the show() calls
      // below change the shared actions.
      miContextLinkOpenInNewTab->setVisible(at.link);
      for (const char* name : {"aContextLinkLike", "aContextPeel", "aContextPeelAll", "aContextPeelIterate"})
        show(name, at.link);
      for (const char* name : {"aContextLinksTableColumn", "aContextLinksTableRow"}) show(name, at.table);
      QString text;
      velm::web::Selection selection;
      bool found = false;
      // The selection finder has the first say when it is registered; otherwise the document's own
      // selection is used.
      if (velm::PageSelectionPort* finder = velm::pageSelectionPort.Get()) found = finder->FindSelection(document, selection);
      else if ((selection = document.selection()).type() != QLatin1String("None")) found = true;
      // The type is tested again because the finder's answer alone does not exclude a selection of
      // type "None", from which no text is to be taken.
      if (found && selection.type() != QLatin1String("None")) text = selection.createRange().text();
      miLaunchTextUrl->setVisible(!text.trimmed().isEmpty());
      ShowMenuAt(pmMain, args->screenPoint);
    } else {
      for (const char* name : {"aExportGridTableCopy", "aExportGridTableAppend"}) {
        // Off a table the commands are greyed, not hidden. An action that carries the
        // "Unavailable" property stays disabled even over a table.
        if (QAction* a = FindAction(QLatin1String(name)))
          a->setEnabled(at.table && !a->property("Unavailable").isValid());
      }
      // Its table commands work on the table under the pointer while the menu runs them.
      browser->ContextElement = element;
      ShowMenuAt(pmMain2, args->screenPoint);
    }
    // Reached only once one of the two menus was requested; an exception before that gives the
    // menu back to the engine.
    args->result = velm::web::S_OK_RESULT;
  } catch (const std::exception& e) {
    LogException(__LINE__, e);
    args->result = velm::web::S_FALSE_RESULT;
  }
}

void TfrmMain::pmWebForwardPopup(QMenu* menu) {
  WebBrowser* browser = list_->ActiveBrowser();
  if (!browser) return;  // the menu keeps its entries
  // Cleared before the document test, so a browser without a document shows an empty menu instead
  // of another page's history.
  menu->clear();
  if (!browser->HasDocument()) return;
  const bool back = menu == pmWebBack;
  const QList<velm::HistoryMenuEntry> entries = velm::HistoryMenuEntries(
      browser->travelEntries(back ? velm::web::TLEF_RELATIVE_BACK : velm::web::TLEF_RELATIVE_FORE), back);
  for (const velm::HistoryMenuEntry& e : entries) {
    // A group that starts the menu gets no separator above it.
    if (e.beginGroup && !menu->isEmpty()) menu->addSeparator();
    QAction* a = menu->addAction(e.caption);
    a->setToolTip(e.hint);
    a->setStatusTip(e.hint);
    // The tag is either the distance to travel in the history or one of the two site jump codes;
    // dxmiPopupBackClick tells them apart.
    a->setProperty("Tag", e.tag);
    if (e.image > 0)
      if (QAction* arrow = FindAction(back ? QStringLiteral("aWebBack") : QStringLiteral("aWebForward")))
        a->setIcon(arrow->icon());
    connect(a, &QAction::triggered, this, [this, a] { Guard(__LINE__, [&] { dxmiPopupBackClick(a); }); });
  }
  if (!entries.isEmpty()) menu->setToolTipsVisible(true);
}

void TfrmMain::dxmiPopupBackClick(QAction* entry) {
  WebBrowser* browser = list_->ActiveBrowser();
  if (!browser || !entry || !entry->property("Tag").isValid()) return;
  int offset = entry->property("Tag").toInt();
  // A site jump has no fixed distance, so it is worked out at the click; the tag of an ordinary
  // entry goes to travelTo() unchanged.
  if (offset == velm::kSiteJumpBack || offset == velm::kSiteJumpForward) {
    QMenu* menu = offset == velm::kSiteJumpForward ? pmWebForward : pmWebBack;
    QList<velm::HistoryMenuEntry> listed;
    // Rebuilds the list from the menu itself, so the jump is counted over the entries the user
    // saw. Separators carry no tag and are left out; the tooltip returns the hint stored when the
    // menu was filled.
    for (QAction* a : menu ? menu->actions() : QList<QAction*>())
      if (!a->isSeparator()) listed << velm::HistoryMenuEntry{a->text(), a->toolTip(), a->property("Tag").toInt()};
    // The current address and the domain function let the jump be judged by registered domain. A
    // result of 0 means there is nowhere to go and ends the click below.
    offset = velm::SiteJumpOffset(listed, browser->LocationURL(), [](const QString& url) { return RegisteredDomain(url); });
  }
  if (!browser->HasDocument() || offset == 0) return;
  browser->travelTo(offset);
}
