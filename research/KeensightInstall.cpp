/*
 * Makes the keyword frame on the main window's sheet and answers three ports on its behalf. One
 * provider object stands behind all three, and it forwards each call to the frame held in `frame`.
 * InitializeKeensight is the call that creates the frame; the others leave a missing frame missing
 * and answer 0, false or nothing.
 */
#include "research/KeensightInstall.h"

#include "components/Qenpagecontrol.h"
#include "research/Keensightfr.h"
#include "research/ResearchPorts.h"
#include "shell/KeensightRefreshPort.h"
#include "shell/Mainfrm.h"
#include "shell/ShellPorts.h"
#include "store/Kestdm.h"

#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velm::research {

namespace {

// A QPointer turns null when the frame is deleted, for example together with its parent sheet, so
// the provider's tests hold and KeensightFrame() can make a new one.
QPointer<TfrKeensight> frame;

class KeensightProvider : public velm::KeensightPort,
                          public velm::KeensightRefreshPort,
                          public velm::KeensightCriteriaPort {
 public:
  // The main window.
  void InitializeKeensight() override {
    if (TfrKeensight* f = KeensightFrame()) f->Initialize();
  }
  int KeensightTreeId() override { return frame ? frame->CurrentTreeId : 0; }
  void SelectKeensightTree(int treeId) override {
    if (frame) frame->SelectTree(treeId);
  }
  int KeensightCriteriaId() override { return frame ? frame->CurrentCriteriaId : 0; }
  void ChooseKeensightCriteria(int criteriaId) override {
    if (frame) frame->SelectCriteria(criteriaId);
  }
  // Page events.
  void bRefreshClick() override {
    if (frame) frame->bRefreshClick();
  }
  // The spider.
  bool MatchCriteria(const QString& text) override { return frame && frame->MatchCriteria(text); }
  void ShowCriteriaPage() override {
    if (frame) frame->PageControl1->setCurrentWidget(frame->tshSearch);
  }
  int CurrentTreeId() override { return KeensightTreeId(); }
  int CurrentCriteriaId() override { return KeensightCriteriaId(); }
};

KeensightProvider& Provider() {
  static KeensightProvider provider;
  return provider;
}

}  // namespace

TfrKeensight* KeensightFrame() {
  if (frame) return frame;
  // Nothing is remembered on this path, so a later call tries again once the window and data
  // module exist.
  if (!frmMain || !dmKestrova || !frmMain->tshKeensight) return nullptr;
  QWidget* sheet = frmMain->tshKeensight;
  frame = new TfrKeensight(dmKestrova, sheet);
  frKeensight1 = frame;
  auto* layout = sheet->layout();
  // A widget can hold one layout, so a layout already on the sheet is reused.
  if (!layout) layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  return frame;
}

void CreateKeensight() { Provider(); }

void ConnectKeensight() {
  velm::keensightPort.Install(&Provider());
  velm::keensightRefreshPort.Install(&Provider());
  velm::keensightCriteriaPort.Install(&Provider());
}

}  // namespace velm::research
