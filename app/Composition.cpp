/*
 * Wires the features together through ports and reports which ports still lack a provider.
 * Installation makes the providers of all features before connecting any, so a connect step can
 * count on the others' providers existing. The check walks the declared ports and asks each for
 * its current state, so it is meaningful only after installation.
 */
#include "app/Composition.h"

#include "pagetools/Install.h"
#include "platform/core/Port.h"
#include "favorites/FavoritesFilesPorts.h"
#include "favorites/Install.h"
#include "favorites/LoginWizardPort.h"
#include "prefs/Install.h"
#include "research/Install.h"
#include "research/ResearchPorts.h"
#include "shell/KeensightRefreshPort.h"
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
    // The splash window exists only for part of the start; progress reported before or after that
    // is dropped.
    if (!frmSplash) return;
    frmSplash->StepBy(n);
    frmSplash->PaintProgress();
  }
  void ShowSplash(bool shown) override {
    if (frmSplash) frmSplash->setVisible(shown);
  }
};

// The port is handed this object's address, so it has static lifetime instead of being local to
// InstallFeatures.
SplashProvider splash;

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
  QList<RequiredPort> ports;
  // Each entry points to the port itself, so installed() answers for the moment it is called, not
  // for when the list was built.
  for (const PortBase* port : DeclaredPorts()) ports.push_back({port->Name(), port});
  return ports;
}

QStringList MissingPorts() {
  QStringList missing;
  // An empty result means every declared port has its provider.
  for (const RequiredPort& port : RequiredPorts())
    if (!port.installed()) missing << QString::fromLatin1(port.name);
  return missing;
}

}  // namespace velm::app
