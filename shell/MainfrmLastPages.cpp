// The main window's last pages and its first idle moment.
#include "components/Qenpagecontrol.h"
#include "components/Tabtree.h"
#include "platform/web/EmbeddedWB.h"
#include "platform/web/StartLoadOrder.h"
#include "shell/FirstIdlePorts.h"
#include "shell/Inetupdateu.h"
#include "shell/KestdmCommandLine.h"
#include "shell/Mainfrm.h"
#include "shell/MainfrmLastPagesRules.h"
#include "shell/Messagehandlerfrm.h"
#include "shell/Tipfrm.h"
#include "store/Kestdm.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>

namespace {

// The first idle's steps on the running program.
class WindowFirstIdleSteps : public velm::FirstIdleSteps {
 public:
  explicit WindowFirstIdleSteps(TfrmMain& window) : w_(window) {}

  void Pump() override { QCoreApplication::processEvents(); }
  void RepaintPanels() override { w_.TabControlPanels->repaint(); }
  // Only what was read is saved at the end: a failed load keeps the stored rows.
  void LoadResultTabs() override {
    velm::ResultTabsPort* spider = velm::resultTabsPort.Get();
    w_.ResultTabsLoaded = spider && spider->LoadResultTabs();
  }
  void LoadEmailExclusions() override {
    velm::EmailExclusionsLoadPort* capture = velm::emailExclusionsLoadPort.Get();
    w_.EmailExclusionsLoaded = capture && capture->LoadEmailExclusions();
  }
  void RestoreLastTabs() override { w_.RestoreLastTabs(); }
  int PageCount() override { return w_.Pages()->Count(); }
  bool HomeUrlOn() override { return dmKestrova && dmKestrova->HomeUrlOn; }
  int OpenInNewPage() override { return w_.OpenInNewPage(0); }
  void GoHome(int pageId) override {
    if (velm::GoHomePort* actions = velm::goHomePort.Get()) {
      actions->GoHome(pageId);
      return;
    }
    // Until the action module is there, the page's browser goes to its own
    // home page (a page at the first idle is never locked).
    if (velm::web::WebBrowser* browser = w_.Pages()->BrowserById(pageId ? pageId : w_.Pages()->ActiveId))
      browser->GoHome();
  }
  QString ExecuteCommandLine(const QString& commandLine) override { return ::ExecuteCommandLine(commandLine); }
  void HoldPageLoads() override { velm::web::startload::Hold(); }
  void LeadPageLoads() override { velm::web::startload::Lead(); }
  void FollowPageLoads() override { velm::web::startload::Follow(); }
  bool TakePendingUrl(QString* text) override {
    if (!frmJUMessageHandler001 || frmJUMessageHandler001->PendingDdeUrls.isEmpty()) return false;
    *text = frmJUMessageHandler001->PendingDdeUrls.takeFirst();
    return true;
  }
  // The window paints from here on, while the first pages' renderers start
  // (once the page asked for first has loaded, when one leads).
  void FirstPagesStarted() override { w_.ShowAfterFirstPage(); }
  void CommandsReady() override { velm::SetFirstIdleDone(true); }
  void EnableStop() override { w_.aWebStop->setEnabled(true); }
  bool FirstStart() override { return dmKestrova && dmKestrova->FirstStart; }
  void StartVersionCheck() override { velm::StartVersionCheck(); }
  void UpdateWindow() override { w_.repaint(); }
  bool StartupTips() override { return dmKestrova && dmKestrova->startup_tips; }
  bool HasTips() override { return dmKestrova && dmKestrova->HasTips(); }
  void ShowTips() override { velm::ShowTipOfTheDay(); }
  void StartScheduleTimer(int intervalMs) override {
    if (velm::ScheduleTimerPort* schedule = velm::scheduleTimerPort.Get())
      schedule->StartScheduleTimer(QDateTime::currentDateTime(), intervalMs);
  }
  bool Ending() override { return w_.Closing; }

 private:
  TfrmMain& w_;
};

}  // namespace

void TfrmMain::ApplicationEvents1Idle() {
  if (!FirstIdleDone) {
    FirstIdleDone = true;
    if (dmKestrova) {
      WindowFirstIdleSteps steps(*this);
      Guard(__LINE__, [&] { velm::RunFirstIdle(steps, LastOpenedUrl, HomeRestored, ownCommandLine_, hasArguments_); });
    }
    // Even after a failed step, commands from outside no longer wait.
    velm::SetFirstIdleDone(true);
  }
  // Nor does the window's first paint, however this idle came.
  ShowAfterFirstPage();
}

void TfrmMain::SaveLastTabs() {
  // Pages still to reopen are in the saved list only: it is replaced by a
  // complete one, never by the pages reopened so far.
  if (!LastTabsRestored) {
    if (dmKestrova)
      dmKestrova->WriteLog(QStringLiteral("The pages of the last run were not all reopened: their list is kept."));
    return;
  }
  QList<velm::LastTab> tabs;
  for (int i = 0; i < PageControl->PageCount(); ++i) {
    TqenTabSheet* sheet = PageControl->Pages(i);
    TEmbeddedWB* browser = nullptr;
    for (QObject* child : sheet ? sheet->children() : QObjectList())
      if ((browser = qobject_cast<TEmbeddedWB*>(child))) break;
    if (!browser) continue;
    const velm::LastTab tab = velm::LastTabOf(*list_, browser->Tag, browser->LocationURL());
    if (velm::IsSavedTab(tab, browser->HasDocument())) tabs << tab;
  }
  velm::WriteLastTabs(dmKestrova ? dmKestrova->UserId : 0, tabs);
}

void TfrmMain::RestoreLastTabs() {
  Guard(__LINE__, [this] {
    if (!dmKestrova || !dmKestrova->tabs_reopen) {
      LastTabsRestored = true;
      return;
    }
    velm::RestoreState state{LastOpenedUrl, HomeRestored};
    // What was opened stays in the window's state even when a page fails.
    struct Keep {
      TfrmMain* w;
      velm::RestoreState& s;
      ~Keep() {
        w->LastOpenedUrl = s.lastOpenedUrl;
        w->HomeRestored = s.homeRestored;
      }
    } keep{this, state};
    // An end that comes in while the pages open stops the restore.
    LastTabsRestored = velm::RestoreLastTabEntries(
        velm::ReadLastTabs(dmKestrova->UserId), dmKestrova->HomeUrl, state,
        [this](const velm::LastTab& tab, int target, int parent, unsigned char kind) {
          const int id = ::NavigatePage(tab.url, target, parent, kind, -1, false, 0);
          if (id > 0) list_->SetAutorefresh(id, tab.autorefresh);
          return id;
        },
        [this] {
          QCoreApplication::processEvents();
          return !Closing;
        });
  });
}
