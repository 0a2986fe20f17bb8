#pragma once
// A result memo: a window that shows a text the spider copied out of a
// result tab, above an "OK" button. It is not modal; "OK" hides it.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace velm::research {

class TfrmPopupMemo : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPopupMemo(QWidget* owner);
  QPlainTextEdit* mm;
  QPushButton* bOK;

 protected:
  void showEvent(QShowEvent* event) override;
};

// Shows a new memo window owned by `owner` with the title and text.
TfrmPopupMemo* ShowPopupMemo(QWidget* owner, const QString& title, const QString& text);

}  // namespace velm::research
