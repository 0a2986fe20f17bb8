#include "app/Composition.h"

#include "pagetools/Install.h"
#include "favorites/FavoritesFilesPorts.h"
#include "favorites/Install.h"
#include "favorites/LoginWizardPort.h"
#include "prefs/Install.h"
#include "research/Install.h"
#include "shell/BrowsingEventPort.h"
#include "shell/CaptureEmailsPort.h"
#include "shell/FirstIdlePorts.h"
#include "shell/FrameWalkerPort.h"
#include "shell/Install.h"
#include "shell/SecurityActionsPort.h"
#include "shell/ShellPorts.h"
#include "shell/ShellPorts.h"
#include "shell/AdRulePort.h"
#include "shell/PopupBlockedNoticePort.h"
#include "shell/ShortcutCommandsPort.h"
#include "shell/PageSelectionPort.h"
#include "shell/PopupCheckPort.h"
#include "shell/Splashfrm.h"
#include "shell/ZazivCommandPort.h"
#include "store/DataModulePorts.h"
#include "store/UserSwitchPort.h"

namespace velm::app {

namespace {

// The splash belongs to the start sequence, so the composition root itself
// provides it.
class SplashProvider : public SplashPort {
 public:
  void SplashProgress(int n) override {
    if (!frmSplash) return;
    frmSplash->StepBy(n);
    frmSplash->repaint();
  }
  void ShowSplash(bool shown) override {
    if (frmSplash) frmSplash->setVisible(shown);
  }
};

SplashProvider splash;

template <auto& port>
bool IsInstalled() {
  return port.Installed();
}

}  // namespace

void InstallFeatures() {
  // Create: each feature makes its providers.
  shell::Create();
  pagetools::Create();
  prefs::Create();
  favorites::Create();
  research::Create();
  // Connect: each feature installs its providers in the ports they serve.
  splashPort.Install(&splash);
  shell::Connect();
  pagetools::Connect();
  prefs::Connect();
  favorites::Connect();
  research::Connect();
}

QList<RequiredPort> RequiredPorts() {
  return {
      {mainWindowPort.Name(), &IsInstalled<mainWindowPort>},
      {splashPort.Name(), &IsInstalled<splashPort>},
      {installWizardPort.Name(), &IsInstalled<installWizardPort>},
      {browserDataPort.Name(), &IsInstalled<browserDataPort>},
      {quickKeyPort.Name(), &IsInstalled<quickKeyPort>},
      {frameWalkerPort.Name(), &IsInstalled<frameWalkerPort>},
      {goHomePort.Name(), &IsInstalled<goHomePort>},
      {actionsPort.Name(), &IsInstalled<actionsPort>},
      {pageStatesPort.Name(), &IsInstalled<pageStatesPort>},
      {iconStorePort.Name(), &IsInstalled<iconStorePort>},
      {quickKeysFormPort.Name(), &IsInstalled<quickKeysFormPort>},
      {favoriteLookupPort.Name(), &IsInstalled<favoriteLookupPort>},
      {favoritesTreePort.Name(), &IsInstalled<favoritesTreePort>},
      {favorites::favoritesFilesPort.Name(), &IsInstalled<favorites::favoritesFilesPort>},
      {favorites::favoritesImportPort.Name(), &IsInstalled<favorites::favoritesImportPort>},
      {favorites::favoritesExportPort.Name(), &IsInstalled<favorites::favoritesExportPort>},
      {blockingFormsPort.Name(), &IsInstalled<blockingFormsPort>},
      {popupCheckPort.Name(), &IsInstalled<popupCheckPort>},
      {userSwitchPort.Name(), &IsInstalled<userSwitchPort>},
      {adRulePort.Name(), &IsInstalled<adRulePort>},
      {scheduleTimerPort.Name(), &IsInstalled<scheduleTimerPort>},
      {browsingEventPort.Name(), &IsInstalled<browsingEventPort>},
      {scheduleFormPort.Name(), &IsInstalled<scheduleFormPort>},
      {lastPagesPort.Name(), &IsInstalled<lastPagesPort>},
      {versionNoticePort.Name(), &IsInstalled<versionNoticePort>},
      {tipFormPort.Name(), &IsInstalled<tipFormPort>},
      {addressItemsPort.Name(), &IsInstalled<addressItemsPort>},
      {popupBlockedNoticePort.Name(), &IsInstalled<popupBlockedNoticePort>},
      {favoritesMovePort.Name(), &IsInstalled<favoritesMovePort>},
      {pagesTreePort.Name(), &IsInstalled<pagesTreePort>},
      {autorefreshPort.Name(), &IsInstalled<autorefreshPort>},
      {defaultBrowserPort.Name(), &IsInstalled<defaultBrowserPort>},
      {pageOptionsPort.Name(), &IsInstalled<pageOptionsPort>},
      {securityActionsPort.Name(), &IsInstalled<securityActionsPort>},
      {zazivCommandPort.Name(), &IsInstalled<zazivCommandPort>},
      {pageSelectionPort.Name(), &IsInstalled<pageSelectionPort>},
      {dataBuilderCommandPort.Name(), &IsInstalled<dataBuilderCommandPort>},
      {urlExclusionsPort.Name(), &IsInstalled<urlExclusionsPort>},
      {launchSelectedPort.Name(), &IsInstalled<launchSelectedPort>},
      {captureEmailsPort.Name(), &IsInstalled<captureEmailsPort>},
      {emailExclusionsPort.Name(), &IsInstalled<emailExclusionsPort>},
      {emailExclusionsLoadPort.Name(), &IsInstalled<emailExclusionsLoadPort>},
      {favoriteLaunchPort.Name(), &IsInstalled<favoriteLaunchPort>},
      {favorites::loginPageWizardPort.Name(), &IsInstalled<favorites::loginPageWizardPort>},
      {spiderPort.Name(), &IsInstalled<spiderPort>},
      {resultTabsPort.Name(), &IsInstalled<resultTabsPort>},
  };
}

QStringList MissingPorts() {
  QStringList missing;
  for (const RequiredPort& port : RequiredPorts())
    if (!port.installed()) missing << QString::fromLatin1(port.name);
  return missing;
}

}  // namespace velm::app
