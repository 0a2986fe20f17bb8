#include "prefs/Install.h"

#include "prefs/Adsfrm.h"
#include "prefs/Popupblockedmsgfrm.h"
#include "prefs/Popupsfrm.h"
#include "shell/PopupCheckPort.h"
#include "store/Kestdm.h"
#include "store/UserSwitchPort.h"
#include "store/Utilsu.h"

#include <QAction>
#include <QApplication>
#include <QPointer>

#include <atomic>

namespace velm::prefs {

namespace {

// Receives, on the GUI thread, what the request threads ask for.
std::atomic<QObject*> adReceiver{nullptr};

void Post(void (*what)()) {
  if (QObject* receiver = adReceiver.load(std::memory_order_acquire))
    QMetaObject::invokeMethod(receiver, what, Qt::QueuedConnection);
}

class UserSwitch : public UserSwitchPort {
 public:
  void UserSwitched(int) override {
    // The new user's rules at once, for both checks.
    if (frmAds && dmKestrova && dmKestrova->ads_block) frmAds->LoadAdRules();
    else if (frmAds) frmAds->FreeAdRules();
    if (frmPopups) frmPopups->FreePopupRules();  // the next pop-up builds them for the new user
  }
};
UserSwitch userSwitch;

}  // namespace

void InstallBlockingCreate(TdmKestrova& dm) {
  // A log-in during the first-run wizard already switches the rules.
  velm::userSwitchPort.Install(&userSwitch);
  dm.Services().CreatePopupsForm = [&dm]() -> QObject* {
    frmPopups = new TfrmPopups(dm);
    velm::PopupCheckPort* check = frmPopups;
    QObject::connect(frmPopups, &QObject::destroyed, [check] {
      velm::popupCheckPort.Uninstall(check);
      frmPopups = nullptr;
    });
    return frmPopups;
  };
  dm.Services().CreateAdsForm = [&dm]() -> QObject* {
    frmAds = new TfrmAds(dm);
    adReceiver.store(frmAds, std::memory_order_release);
    QObject::connect(frmAds, &QObject::destroyed, [] {
      adReceiver.store(nullptr, std::memory_order_release);
      frmAds = nullptr;
    });
    return frmAds;
  };
  AdBlocker& blocker = TheAdBlocker();
  blocker.DrainWanted = [] { Post([] { if (frmAds) frmAds->AddLogItems(); }); };
  blocker.NeedRules = [] { Post([] { if (frmAds && dmKestrova && dmKestrova->ads_block) frmAds->LoadAdRules(); }); };
}

void InstallBlockingConnect(TdmKestrova& dm) {
  if (frmPopups) velm::popupCheckPort.Install(frmPopups);

  auto& hooks = dm.PerUser();
  hooks.ShowPopupManager = [](int page, const QString* url) {
    if (frmPopups && !frmPopups->isVisible()) frmPopups->ShowManager(page, url);
  };
  hooks.ShowAdsManager = [](int page) {
    if (frmAds && !frmAds->isVisible()) frmAds->ShowManager(page);
  };
  for (QAction* a : {dm.aPopupManager, dm.aPagesTreePopups, dm.aPopupLog})
    if (a) a->setEnabled(frmPopups != nullptr);
  for (QAction* a : {dm.aAdsManager, dm.aAdsLog})
    if (a) a->setEnabled(frmAds != nullptr);

  // The check follows the switch at once, from wherever it is flipped.
  AdBlocker& blocker = TheAdBlocker();
  blocker.SetEnabled(dm.ads_block);
  if (dm.aSettingsAdsBlock)
    QObject::connect(dm.aSettingsAdsBlock, &QAction::toggled, &dm, [&dm](bool) {
      TheAdBlocker().SetEnabled(dm.ads_block);
      if (dm.ads_block && !TheAdBlocker().Rules() && frmAds) frmAds->LoadAdRules();
    });
  // Built before the first request asks, so no request waits for the table.
  if (frmAds && dm.ads_block) frmAds->LoadAdRules();
}

void UninstallBlocking() {
  velm::popupCheckPort.Uninstall(frmPopups);
  velm::userSwitchPort.Uninstall(&userSwitch);
  TheAdBlocker().SetEnabled(false);
}

}  // namespace velm::prefs
