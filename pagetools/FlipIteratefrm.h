#pragma once
// "Peel & Iterate": one number of an address stepped from Start to End, each
// address opened behind the active page and optionally harvested.
#include "pagetools/FlipIterate.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QWidget;

namespace velm::pagetools {

class TfrmFlipIterate : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmFlipIterate(QWidget* owner);

  QString StartUrl;
  bool Running() const { return run_.Running; }

  QLineEdit *eUrl, *eStart, *eEnd, *eCurrent;
  QSpinBox* seStep;
  QCheckBox *chbScanEmails, *chbScanPhones, *chbClose;
  QPushButton *bStart, *bCancel, *bHelp, *bStop;
  QProgressBar* progress;

  void FormShow();
  void bStartClick();
  void bStopClick() { run_.Running = false; }
  // The pages the run opens; the program's page list unless a test gives another.
  IteratePages* Pages = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget *pFirst, *pSecond;
  TFlipIterateRun run_;
  // The part of the address the numbers replace; kept while the focus is
  // in the other boxes (a line edit drops its selection when it loses focus).
  int selStart_ = 0, selLength_ = 0;
  void KeepSelection();
};

}  // namespace velm::pagetools
