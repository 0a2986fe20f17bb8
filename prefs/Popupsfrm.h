#pragma once
// The pop-up manager (rules, log, rules files) and the pop-up check that
// the pages ask before a pop-up's first navigation.
#include "prefs/BlockingManager.h"
#include "prefs/PopupBlocker.h"
#include "shell/PopupCheckPort.h"

class QPushButton;
class QTableView;

namespace velm {
class BlockLogModel;
}

namespace velm::prefs {

class TfrmPopups : public TBlockingManager, public velm::PopupCheckPort {
  Q_OBJECT
 public:
  // Made once at start-up for the whole run; `dm` is the data module.
  explicit TfrmPopups(TdmKestrova& dm, QWidget* owner = nullptr);
  ~TfrmPopups() override;

  // The window's own page: null until it is built.
  QWidget* tshLog = nullptr;
  QPushButton* bClear = nullptr;
  QPushButton* SpeedButton1 = nullptr;  // "Block this URL"
  QTableView* log = nullptr;

  bool CheckPopupUrl(const QString& url, bool& notice, const QString& openerUrl, const QString& openerTitle) override;
  void ShowBlockedNotice(QWidget* owner, const QString& url) override;
  void LoadPopupRules();
  void FreePopupRules() { blocker_.FreePopupRules(); }
  bool HasRules() const { return blocker_.HasRules(); }

  void SpeedButton1Click();
  void bClearClick();
  velm::BlockLogModel* LogModel() const { return logModel_; }
  velm::PopupBlocker& Blocker() { return blocker_; }

  // The question shown when popups_mode is 1; tests replace it. Default:
  // TfrmPopupPrompt, whose "Popups manager" opens this manager.
  std::function<bool(const QString& source, const QString& url)> AskAllow;

 protected:
  bool BlockSetting() const override;
  void FormHide() override;
  void BuildPages() override;

 private:
  velm::PopupBlocker blocker_;
  velm::BlockLogModel* logModel_ = nullptr;
};

}  // namespace velm::prefs

// The global manager (none before start-up made it).
extern velm::prefs::TfrmPopups* frmPopups;

// The check of the pages (the global manager's); false without the manager.
bool CheckPopupUrl(const QString& url, bool& notice, const QString& openerUrl, const QString& openerTitle);
void LoadPopupRules();
void FreePopupRules();
