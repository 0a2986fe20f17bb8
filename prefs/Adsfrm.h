#pragma once
// The advertisement form: the rules (grid, Add, Delete, rules files), the
// "Blocking log" of blocked requests and the "WebLog" of every request the
// check examined; and the check of the request filter with its empty image.
#include "prefs/AdBlocker.h"
#include "prefs/BlockingManager.h"

class QLabel;
class QPushButton;
class QTableView;

namespace velm {
class BlockLogModel;
}

namespace velm::prefs {

class TfrmAds : public TBlockingManager {
  Q_OBJECT
 public:
  explicit TfrmAds(TdmKestrova& dm, QWidget* owner = nullptr);
  ~TfrmAds() override;

  // The window's own pages: null until it is built.
  QWidget* tshLog = nullptr;
  QPushButton* bClear = nullptr;
  QTableView* log = nullptr;
  QWidget* tshWeb = nullptr;
  QPushButton* bWebClear = nullptr;
  QPushButton* SpeedButton1 = nullptr;  // "Block this URL"
  QTableView* logWeb = nullptr;
  QLabel* lLost = nullptr;              // records the queue could not take

  // Compiles the current user's rules and publishes them to the check. A
  // failure keeps the last good rules and goes to the program log.
  bool LoadAdRules();
  void FreeAdRules();
  // A rule from the main window's image drop: stored, and in force at once
  // when the check has rules (the form's own edits wait for its closing).
  bool AddDroppedRule(const QString& text);
  // Moves waiting records into the logs and new blocks onto the counter (GUI thread).
  void AddLogItems();

  void SpeedButton1Click();
  void bClearClick();
  void bWebClearClick();
  velm::BlockLogModel* LogModel() const { return logModel_; }
  velm::BlockLogModel* WebLogModel() const { return webModel_; }

 protected:
  bool BlockSetting() const override;
  void FormHide() override;
  void BuildPages() override;

 private:
  // The count of records the queue lost, on the WebLog page once it exists.
  void ShowLost();

  velm::BlockLogModel* logModel_ = nullptr;
  velm::BlockLogModel* webModel_ = nullptr;
  quint64 lostShown_ = 0;
};

// The check shared by every page's request filter; lives for the whole process.
velm::AdBlocker& TheAdBlocker();

}  // namespace velm::prefs

extern velm::prefs::TfrmAds* frmAds;

// The request filter's check (NSCheckAds): http and https only.
bool CheckAdUrl(const QString& url);
// The empty image's content callback (NSGetDataEmptyImage).
void WriteEmptyAdImage(const QString& path, bool& fullyAvailable, QByteArray& content, QString& header);
void LoadAdRules();
void FreeAdRules();
