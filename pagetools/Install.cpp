#include "pagetools/Install.h"

#include "pagetools/Maindm.h"
#include "shell/FrameWalkerPort.h"
#include "shell/Mainfrm.h"

#include <QMenu>
#include <QMenuBar>

namespace velm::pagetools {

namespace {

class FrameWalker : public FrameWalkerPort {
 public:
  void CollectFramesHtml(const web::Document& document, QString& text) override {
    TdmMain::CollectFramesHtml(document, text);
  }
};

FrameWalker& Walker() {
  static FrameWalker walker;
  return walker;
}

}  // namespace

void Create() { Walker(); }

void Connect() { frameWalkerPort.Install(&Walker()); }

void CreateModule(QObject* owner) {
  if (!dmMain) dmMain = new TdmMain(owner);
}

void ConnectMainWindow() {
  if (!dmMain || !frmMain) return;
  // The main menu bar is the first bar's menu bar.
  QMenuBar* bar = frmMain->miMain ? qobject_cast<QMenuBar*>(frmMain->miMain->parentWidget()) : nullptr;
  if (!bar || bar->findChild<QMenu*>(QStringLiteral("miView"))) return;
  QMenu* view = bar->addMenu(QStringLiteral("&View"));
  view->setObjectName(QStringLiteral("miView"));
  view->addAction(dmMain->aViewSource);
  view->addAction(dmMain->aViewSourceFrame);
  view->addAction(dmMain->aViewSourceTable);
}

}  // namespace velm::pagetools
