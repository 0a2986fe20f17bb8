#include "pagetools/Install.h"

#include "pagetools/KestdmCapture.h"
#include "pagetools/KestdmLinks.h"
#include "pagetools/KestdmLaunch.h"
#include "pagetools/KestdmPhoneDisc.h"
#include "pagetools/Maindm.h"
#include "pagetools/PhoneDisc.h"
#include "platform/web/EmbeddedWB.h"
#include "shell/CaptureEmailsPort.h"
#include "shell/FirstIdlePorts.h"
#include "shell/FrameWalkerPort.h"
#include "shell/PageSelectionPort.h"
#include "shell/SecurityActionsPort.h"
#include "shell/ShellPorts.h"
#include "shell/ShortcutCommandsPort.h"
#include "store/DataModulePorts.h"
#include "store/Kestdm.h"

#include <QAction>
#include <QPainter>
#include <QPixmap>

namespace velm::pagetools {

namespace {

class FrameWalker : public FrameWalkerPort, public PageSelectionPort {
 public:
  bool FindSelection(const web::Document& document, web::Selection& selection) override {
    return velm::FindSelection(document, selection);
  }
  void CollectFramesHtml(const web::Document& document, QString& text) override {
    TdmMain::CollectFramesHtml(document, text);
  }
};

// The action module as the main window reaches it: it answers once dmMain exists.
class Actions : public ActionsPort, public PageStatesPort, public GoHomePort {
 public:
  void GoHome(int pageId) override {
    if (dmMain) dmMain->GoHome(pageId);
  }
  QAction* FindAction(const QString& name) override { return dmMain ? dmMain->Action(name) : nullptr; }
  void SyncZoomChecks() override {
    if (dmMain) dmMain->SyncZoomChecks();
  }
  void SetBackEnabled(bool enabled) override {
    if (dmMain) dmMain->aWebBack->setEnabled(enabled);
  }
  void SetForwardEnabled(bool enabled) override {
    if (dmMain) dmMain->aWebForward->setEnabled(enabled);
  }
  // A 14-pixel disc per zone: local computer, intranet, trusted, Internet, restricted.
  QIcon ZoneGlyph(int zone) override {
    static const QColor colours[] = {QColor(0x4c, 0xaf, 0x6e), QColor(0x3d, 0x8b, 0xd9), QColor(0x2a, 0xa1, 0x98),
                                     QColor(0x8e, 0x6b, 0xd1), QColor(0xd9, 0x4c, 0x3d)};
    if (zone < 0 || zone > 4) return {};
    QPixmap picture(14, 14);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x33, 0x3b, 0x47));
    p.setBrush(colours[zone]);
    p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    return QIcon(picture);
  }
};

// Per-page options and the security actions' marks, once dmMain exists.
class PageOptions : public PageOptionsPort, public SecurityActionsPort {
 public:
  void ApplyPageDefaultsTo(TEmbeddedWB* browser) override {
    if (dmMain) dmMain->ApplyPageDefaults(browser);
  }
  void InitPageFlags(TjuTab& page) override {
    if (dmMain) dmMain->InitPageFlags(page);
  }
  void ReadCookieMode() override {
    if (dmMain) dmMain->ReadCookieMode();
  }
  void UpdateMediaActions() override {
    if (dmMain) dmMain->UpdateMediaActions();
  }
  // Run when another page becomes active: the media actions follow it too.
  void SetSecurityChecks(const SecurityChecks& checks) override {
    if (!dmMain) return;
    dmMain->SetSecurityChecks(checks);
    dmMain->UpdateMediaActions();
  }
};

// The data module's link commands: the exclusions' switch set at start-up
// (kept in the module's field until the commands exist) and Ctrl+Shift+K.
class LinkCommands : public UrlExclusionsPort, public LaunchSelectedPort {
 public:
  void SetUrlExclusions(bool on) override {
    if (dmKestrovaLinks) dmKestrovaLinks->SetUrlExclusions(on);
    else if (dmKestrova) dmKestrova->ExclusionsOn = on;
  }
  void LaunchSelected() override {
    if (dmKestrovaLinks) dmKestrovaLinks->aLaunchSelected->trigger();
  }
};

// The capture session, peel and X-Ray commands, once the data module made them.
class CaptureCommands : public CaptureEmailsPort, public EmailExclusionsPort, public EmailExclusionsLoadPort {
 public:
  bool CaptureSessionActive() const override { return dmKestrovaCapture && dmKestrovaCapture->CaptureSessionActive(); }
  void CaptureEmailsFromText(const QString& text) override {
    if (dmKestrovaCapture) dmKestrovaCapture->CaptureEmailsFromText(text);
  }
  void SaveEmailExclusions() override {
    if (dmKestrovaCapture) dmKestrovaCapture->SaveEmailExclusions();
  }
  // At the first idle (the main window exists: the memo joins its spider
  // panel) and at every switch of user.
  bool LoadEmailExclusions() override {
    if (!dmKestrovaCapture) return false;
    dmKestrovaCapture->AttachToMainWindow();
    return dmKestrovaCapture->LoadEmailExclusions();
  }
};

CaptureCommands& Capture() {
  static CaptureCommands capture;
  return capture;
}

LinkCommands& Links() {
  static LinkCommands links;
  return links;
}

PageOptions& Options() {
  static PageOptions options;
  return options;
}

FrameWalker& Walker() {
  static FrameWalker walker;
  return walker;
}

Actions& ModuleActions() {
  static Actions actions;
  return actions;
}

}  // namespace

void Create() {
  Walker();
  ModuleActions();
  Options();
  Links();
  Capture();
}

void Connect() {
  frameWalkerPort.Install(&Walker());
  pageSelectionPort.Install(&Walker());
  actionsPort.Install(&ModuleActions());
  pageStatesPort.Install(&ModuleActions());
  goHomePort.Install(&ModuleActions());
  pageOptionsPort.Install(&Options());
  securityActionsPort.Install(&Options());
  urlExclusionsPort.Install(&Links());
  launchSelectedPort.Install(&Links());
  captureEmailsPort.Install(&Capture());
  emailExclusionsPort.Install(&Capture());
  emailExclusionsLoadPort.Install(&Capture());
}

void CreateModule(QObject* owner) {
  if (!dmMain) dmMain = new TdmMain(owner);
  // The link commands live on the data module, so the bars find them there.
  if (!dmKestrovaLinks && dmKestrova) dmKestrovaLinks = new TKestrovaLinks(dmKestrova);
  if (!dmKestrovaCapture && dmKestrova) new TKestrovaCapture(dmKestrova);
  if (dmKestrova && !dmKestrovaPhoneDisc) dmKestrovaPhoneDisc = new TdmKestrovaPhoneDisc(dmKestrova);
}

void CreatePhoneDisc(QObject* owner) {
  if (SplashPort* splash = splashPort.Get()) splash->SplashProgress(10);
  if (!dmPhoneDisc) dmPhoneDisc = new TdmPhoneDisc(owner);
}

}  // namespace velm::pagetools
