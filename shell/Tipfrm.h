#pragma once
// "Tip of the Day": one tip of the tips table at a time, written into a
// blank page of an embedded browser, with the previous and next tips and the
// box that decides whether the window opens at start-up. Links of a tip open
// in a new, active page of the main window.
#include "shell/ShellDialog.h"
#include "store/Kestdm.h"

class QCheckBox;
class QLabel;

namespace velm::web {
class WebBrowser;
struct BeforeNavigate2Args;
struct NewWindow2Args;
}  // namespace velm::web

namespace velm::shell {

class TfrmTip : public velm::ShellDialog, public velm::TipView {
  Q_OBJECT
 public:
  // `browser` replaces the page browser (tests give a headless one).
  explicit TfrmTip(QWidget* owner, velm::web::WebBrowser* browser = nullptr);
  ~TfrmTip() override;

  QLabel* Image1;
  QLabel* Label1;
  velm::web::WebBrowser* WebTip;  // Tag: DBID of the tip shown, 0 before the first
  QCheckBox* chb;
  QPushButton* pPrev;
  QPushButton* bNext;
  QPushButton* bClose;

  // TipView.
  void WriteTipHtml(const QStringList& lines) override;
  int Tag() const override;
  void SetTag(int dbid) override;

  void FormShow();
  void WebTipBeforeNavigate2(velm::web::WebBrowser* sender, velm::web::BeforeNavigate2Args* args);
  void WebTipNewWindow2(velm::web::WebBrowser* sender, velm::web::NewWindow2Args* args);

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace velm::shell
using velm::shell::TfrmTip;

// The tip window of the run: made on first use, kept to the end.
extern TfrmTip* frmTip;

namespace velm {
// The "Tip of the day" command (TdmMain::aHelpTipsExecute): shows the tip
// window modally and afterwards stores a changed "Show Tips on Startup" in
// startup_tips and at once in the registry.
void ShowTipOfTheDay();
// Frees the tip window at the end of the run.
void FreeTipForm();
}  // namespace velm
