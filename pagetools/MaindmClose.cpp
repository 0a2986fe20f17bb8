// Closing groups of pages: all, unmarked, marked, all but the current one,
// those of the current host, a page's subtree. Locked pages and pages the
// spider is loading are never closed.
#include "pagetools/Maindm.h"

#include "components/Qenpagecontrol.h"
#include "platform/registry/Registry.h"
#include "platform/web/WebBrowser.h"
#include "shell/Mainfrm.h"
#include "shell/MainfrmRules.h"
#include "shell/Tabu.h"
#include "store/DataModulePorts.h"
#include "store/Kestdm.h"

#include <QAction>

namespace {

bool LoadingForSpider(int pageId) {
  velm::SpiderPort* spider = velm::spiderPort.Get();
  return spider && spider->LoadingForSpider(pageId);
}

}  // namespace

bool TdmMain::ConfirmCloseAll(const QString& question) {
  if (!dmKestrova || !dmKestrova->closeall_reminder) return true;
  bool dontAsk = false;
  const bool yes = frmMain && frmMain->UseDialogs().ConfirmWithCheck(frmMain, QStringLiteral("Confirmation"),
                                                                     question, &dontAsk);
  dmKestrova->closeall_reminder = !dontAsk;
  if (dontAsk) {
    // A registry that cannot be written leaves the question off for this run.
    try {
      TRegistry reg;
      if (reg.OpenKey(QLatin1Char('\\') + velm::SettingsBaseKey(), true))
        reg.WriteString(QStringLiteral("closeall_reminder"), QStringLiteral("0"));
    } catch (const std::exception&) {
    }
  }
  return yes;
}

void TdmMain::CloseGroup(const std::function<bool(int pageId)>& close) {
  TjuTabList* list = Pages ? Pages() : nullptr;
  if (!frmMain || !list) return;
  for (int i = frmMain->PageControl->PageCount() - 1; i >= 0; --i) {
    if (i >= frmMain->PageControl->PageCount()) continue;
    const int id = frmMain->SheetPageId(i);
    if (id <= 0 || list->GetLocked(id) || LoadingForSpider(id) || !close(id)) continue;
    frmMain->ClosePage(id);
    frmMain->UpdateActions();
  }
}

void TdmMain::CloseUnusedPages() {
  TjuTabList* list = Pages ? Pages() : nullptr;
  if (!list) return;
  for (int i = list->Count() - 1; i >= 0; --i) {
    TjuTab* page = list->PageByIndex(i);
    if (!page || !page->Browser || page->Locked || LoadingForSpider(page->Id)) continue;
    if (frmMain) {
      frmMain->ClosePage(page->Id);
      frmMain->UpdateActions();
    } else {
      list->RemovePage(page->Id);
    }
  }
}

void TdmMain::aFileCloseAllTabsExecute() {
  if (ConfirmCloseAll(QStringLiteral("Are you sure you want to close all pages?"))) CloseUnusedPages();
}

void TdmMain::aFileCloseAllUnmarkedTabsExecute() {
  TjuTabList* list = Pages ? Pages() : nullptr;
  CloseGroup([list](int id) { return !list->GetMarked(id); });
}

void TdmMain::aFileCloseAllMarkedTabsExecute() {
  TjuTabList* list = Pages ? Pages() : nullptr;
  CloseGroup([list](int id) { return list->GetMarked(id); });
}

void TdmMain::aFileCloseAllButCurrentExecute() {
  if (!ConfirmCloseAll(QStringLiteral("Are you sure you want to close all pages except current?"))) return;
  TjuTabList* list = Pages ? Pages() : nullptr;
  const int current = list ? list->ActiveId : 0;
  CloseGroup([current](int id) { return id != current; });
}

void TdmMain::aFileCloseAllFromDomainExecute() {
  if (!ConfirmCloseAll(QStringLiteral("Are you sure you want to close all pages from current domain?"))) return;
  // The host is the action's hint, set each time the "Close all..." menu opens.
  const QString host = aFileCloseAllFromDomain->property("Hint").toString();
  TjuTabList* list = Pages ? Pages() : nullptr;
  CloseGroup([list, host](int id) {
    velm::web::WebBrowser* browser = list->BrowserById(id);
    return browser && velm::CloseAllHost(browser->LocationURL()) == host;
  });
}

namespace {

// Closes the page's subtree, children first, last list index first; the page
// itself with `withPage`. A page the spider is loading stays (its own
// children still go); a locked page refuses with its message.
void CloseSubtree(TjuTabList* list, int id, bool withPage) {
  for (int i = list->Count() - 1; i >= 0; --i) {
    if (i >= list->Count()) continue;
    TjuTab* page = list->PageByIndex(i);
    if (page && page->ParentId == id && page->Id != id) CloseSubtree(list, page->Id, true);
  }
  if (withPage && !LoadingForSpider(id)) list->RemovePage(id);
}

}  // namespace

void TdmMain::aFileCloseWithChildrenExecute() {
  TjuTabList* list = Pages ? Pages() : nullptr;
  if (list) CloseSubtree(list, list->ActiveId, true);
}

void TdmMain::aFileCloseChildrenExecute() {
  TjuTabList* list = Pages ? Pages() : nullptr;
  if (list) CloseSubtree(list, list->ActiveId, false);
}
