#pragma once
// "Popup blocked": the notice shown after a rule blocked a pop-up.
#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace velm::prefs {

class TfrmPopupBlockedMsg : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPopupBlockedMsg(QWidget* owner = nullptr);
  QPlainTextEdit* mm = nullptr;
  QCheckBox* chb = nullptr;
  QPushButton* bOk = nullptr;
  void bOkClick() { accept(); }
};

// Shows the notice for `url` modally; true when "Do not show this message
// next time" was ticked.
bool ShowPopupBlockedNotice(QWidget* owner, const QString& url);

}  // namespace velm::prefs
