#include "prefs/Install.h"

#include "prefs/Adsfrm.h"
#include "prefs/Installwizardfrm.h"
#include "prefs/Popupsfrm.h"
#include "prefs/ScheduleManager.h"
#include "prefs/Settingsfrm.h"
#include "shell/BrowsingEventPort.h"
#include "shell/FirstIdlePorts.h"
#include "shell/AdRulePort.h"
#include "shell/Messagehandlerfrm.h"
#include "shell/PopupBlockedNoticePort.h"
#include "shell/PopupCheckPort.h"
#include "shell/Protocolu.h"
#include "store/DataModulePorts.h"
#include "store/Kestdm.h"
#include "store/Kestsettings.h"
#include "store/SettingsWindow.h"
#include "store/UserSwitchPort.h"

#include <QAction>

#include <atomic>
#include <memory>

namespace velm::prefs {

namespace {

class InstallWizardProvider : public InstallWizardPort {
 public:
  void RunInstallWizard(const QString& caption, bool showUserSave) override {
    velm::RunInstallWizard(caption, showUserSave);
  }
};

// Receives, on the GUI thread, what the request threads ask for: the form
// that exists from the data module's start to its end.
std::atomic<QObject*> adReceiver{nullptr};

void PostToAdsForm(void (*what)()) {
  if (QObject* receiver = adReceiver.load(std::memory_order_acquire))
    QMetaObject::invokeMethod(receiver, what, Qt::QueuedConnection);
}

void EnableActions(TdmKestrova& dm) {
  for (QAction* a : {dm.aPopupManager, dm.aPagesTreePopups, dm.aPopupLog})
    if (a) a->setEnabled(frmPopups != nullptr);
  for (QAction* a : {dm.aAdsManager, dm.aAdsLog})
    if (a) a->setEnabled(frmAds != nullptr);
}

// The two forms, made by the data module's start for the whole run.
class BlockingForms : public BlockingFormsPort {
 public:
  QObject* CreatePopupsForm() override {
    if (!dmKestrova) return nullptr;
    frmPopups = new TfrmPopups(*dmKestrova);
    QObject::connect(frmPopups, &QObject::destroyed, [] { frmPopups = nullptr; });
    EnableActions(*dmKestrova);
    return frmPopups;
  }
  QObject* CreateAdsForm() override {
    if (!dmKestrova) return nullptr;
    TdmKestrova& dm = *dmKestrova;
    frmAds = new TfrmAds(dm);
    adReceiver.store(frmAds, std::memory_order_release);
    QObject::connect(frmAds, &QObject::destroyed, [] {
      adReceiver.store(nullptr, std::memory_order_release);
      TheAdBlocker().SetEnabled(false);
      frmAds = nullptr;
    });
    EnableActions(dm);
    // The check follows the switch at once, wherever it is flipped.
    TheAdBlocker().SetEnabled(dm.ads_block);
    if (dm.aSettingsAdsBlock)
      QObject::connect(dm.aSettingsAdsBlock, &QAction::toggled, frmAds, [&dm](bool) {
        TheAdBlocker().SetEnabled(dm.ads_block);
        if (dm.ads_block && !TheAdBlocker().Rules() && frmAds) frmAds->LoadAdRules();
      });
    // Built before the first request asks, so no request waits for the table.
    // At the start nobody is logged in yet: the log-in's user switch builds
    // the rules of the user who logs in, and no page loads before it.
    if (dm.ads_block && dm.LoggedIn)
      frmAds->LoadAdRules();
    else
      frmAds->FreeAdRules();
    return frmAds;
  }
  void ShowPopupManager(int page, const QString* url) override {
    if (frmPopups && !frmPopups->isVisible()) frmPopups->ShowManager(page, url);
  }
  void ShowAdsManager(int page) override {
    if (frmAds && !frmAds->isVisible()) frmAds->ShowManager(page);
  }
};

// The pages' pop-up check, answered by the pop-up manager while it exists.
class PopupCheck : public PopupCheckPort {
 public:
  bool CheckPopupUrl(const QString& url, bool& notice, const QString& openerUrl, const QString& openerTitle) override {
    return ::CheckPopupUrl(url, notice, openerUrl, openerTitle);
  }
  void ShowBlockedNotice(QWidget* owner, const QString& url) override {
    if (frmPopups) frmPopups->ShowBlockedNotice(owner, url);
  }
};

// The notice after a filtered pop-up closed: over the main form, honouring
// and clearing popups_block_message.
class PopupBlockedNotice : public PopupBlockedNoticePort {
 public:
  void ShowPopupBlockedNotice(const QString& url) override {
    if (frmPopups) frmPopups->ShowBlockedNotice(velm::MainForm(), url);
  }
};

class AdRule : public AdRulePort {
 public:
  bool AddAdRule(const QString& text) override { return frmAds && frmAds->AddDroppedRule(text); }
};

class UserSwitch : public UserSwitchPort {
 public:
  void UserSwitched(int) override {
    // The new user's rules at once, for both checks.
    if (frmAds && dmKestrova && dmKestrova->ads_block) frmAds->LoadAdRules();
    else if (frmAds) frmAds->FreeAdRules();
    if (frmPopups) frmPopups->FreePopupRules();  // the next pop-up builds the new user's
  }
};

// The browsing events: the timer the first idle starts, the question before
// a page adds an event and the Event Manager form.
class Schedule : public ScheduleTimerPort, public BrowsingEventPort, public ScheduleFormPort {
 public:
  void StartScheduleTimer(const QDateTime& checkTime, int intervalMs) override {
    if (dmKestrova) velm::prefs::StartScheduleTimer(*dmKestrova, checkTime, intervalMs);
  }
  bool PromptBrowserEvent(const QString& pageUrl, const QString& eventUrl) override {
    return dmKestrova && velm::prefs::PromptBrowserEvent(*dmKestrova, pageUrl, eventUrl);
  }
  void ScheduleEventAdded() override {
    if (dmKestrova) velm::prefs::ScheduleEventAdded(*dmKestrova);
  }
  void ShowScheduleForm() override {
    if (dmKestrova) velm::prefs::aScheduleExecute(*dmKestrova);
  }
};

struct Providers {
  InstallWizardProvider wizard;
  BlockingForms forms;
  PopupCheck popupCheck;
  PopupBlockedNotice popupBlockedNotice;
  AdRule adRule;
  UserSwitch userSwitch;
  Schedule schedule;
};
std::unique_ptr<Providers> providers;

}  // namespace

void Create() {
  if (!providers) providers = std::make_unique<Providers>();
}

void Connect() {
  Create();
  installWizardPort.Install(&providers->wizard);
  blockingFormsPort.Install(&providers->forms);
  popupCheckPort.Install(&providers->popupCheck);
  popupBlockedNoticePort.Install(&providers->popupBlockedNotice);
  userSwitchPort.Install(&providers->userSwitch);
  adRulePort.Install(&providers->adRule);
  scheduleTimerPort.Install(&providers->schedule);
  browsingEventPort.Install(&providers->schedule);
  scheduleFormPort.Install(&providers->schedule);
  if (dmKestrova && dmKestrova->aSchedule) dmKestrova->aSchedule->setEnabled(true);
  // The settings action opens the dialog on the page shown last.
  SetSettingsDialogHook([](QWidget* owner) { ShowSettingsDialog(owner); });
  AdBlocker& blocker = TheAdBlocker();
  blocker.DrainWanted = [] { PostToAdsForm([] { if (frmAds) frmAds->AddLogItems(); }); };
  blocker.NeedRules = [] {
    PostToAdsForm([] { if (frmAds && dmKestrova && dmKestrova->ads_block) frmAds->LoadAdRules(); });
  };
  // The request filter's check and its answer; the main window hands them to the web layer.
  NSCheckAds = [](const QString& url) { return CheckAdUrl(url); };
  NSGetDataEmptyImage = [](const QString& path, bool& complete, QByteArray& content, QString& header) {
    WriteEmptyAdImage(path, complete, content, header);
  };
}

}  // namespace velm::prefs
