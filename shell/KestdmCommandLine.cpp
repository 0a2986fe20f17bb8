/*
 * Turns a command line into work on the pages: the text is parsed into a request, and then one of
 * three paths is taken. A command address is run, another URL is opened in a page, and without a
 * URL an existing page is looked up by its external id and changed. Choices the request leaves
 * open come from the page settings. BringToFront stands apart and is not called by the
 * interpreter.
 */
#include "shell/KestdmCommandLine.h"
#include "platform/core/Guard.h"

#include "platform/web/CommandGate.h"
#include "platform/web/WebSetup.h"
#include "shell/Messagehandlerfrm.h"
#include "shell/Protocolvqu.h"
#include "shell/Tabu.h"
#include "shell/ZazivCommandPort.h"
#include "store/Kestdm.h"

#include <QWidget>

namespace velm {
namespace {

// An empty label means none was given, so the page keeps its title. The title is set with
// stickiness off, and stickiness comes on last so that it holds the new text.
void ApplyStickyLabel(TjuTab* page, const QString& label) {
  if (label.isEmpty()) return;
  page->SetStickyTitle(false);
  page->SetPageTitle(label);
  page->SetStickyTitle(true);
}

// A command address runs as the program's own navigation would run it; it
// has no document, so no page is opened for it (one would stay empty).
void RunCommandAddress(const web::CommandAddress& command) {
  if (command.internal) {
    RunInternalCommand(command.command, nullptr);
  } else if (ZazivCommandPort* runner = zazivCommandPort.Get()) {
    runner->RunZazivCommand(command.command);
  }
}

}  // namespace

}  // namespace velm

QString ExecuteCommandLine(const QString& commandLine) {
  // Declared outside the try block, so a fault after parsing still returns the address that was
  // found.
  QString url;
  try {
    const velm::CommandLineRequest request = velm::ParseCommandLine(commandLine);
    url = request.url;
    const int externalId = request.externalId;
    const int parentExternalId = request.parentExternalId;
    const QString sticky = request.sticky;
    const bool lock = request.lock;
    const bool unlock = request.unlock;
    const velm::PageModelSettings& settings = velm::PageSettings();
    const bool newPage = request.newPage.value_or(settings.external_newpage);
    const bool activate = request.activate.value_or(settings.tab_activate_external);

    TjuTabList* list = TabList;
    int parent = request.child ? list->ActiveId : 0;
    // A parent named by external id takes the place of the active page that the child option
    // chose.
    if (parentExternalId > 0) parent = list->PageIdByExternalId(parentExternalId);

    if (const auto command = velm::web::ReadCommandAddress(url)) {
      velm::RunCommandAddress(*command);
    } else if (!url.isEmpty()) {
      const int id = NavigatePage(url, newPage ? -1 : 0, parent, velm::kPageCommandLine, -1, activate, 0);
      if (TjuTab* page = id > 0 ? list->PageById(id) : nullptr) {
        if (externalId > 0) page->ExternalId = externalId;
        if (lock) page->SetLocked(true);
        // With both options given, unlocking comes last and wins.
        if (unlock) page->SetLocked(false);
        velm::ApplyStickyLabel(page, sticky);
      }
    } else if (externalId > 0) {
      if (TjuTab* page = list->PageById(list->PageIdByExternalId(externalId))) {
        velm::ApplyStickyLabel(page, sticky);
        if (lock) page->SetLocked(true);
        if (unlock) page->SetLocked(false);
        // Removal is the last step, because the page pointer must not be used after it.
        if (request.close) list->RemovePage(page->Id);
      }
    }
  } catch (...) {
    // A command from outside never stops the program; its fault is logged.
    velm::GuardCaught(__LINE__, velm::kLogTagDmKest);
  }
  return url;
}

void BringToFront() {
  QWidget* form = velm::MainForm();
  if (!form) return;
  if (form->isMinimized()) form->showNormal();
  form->show();
  form->raise();
  form->activateWindow();
}
