#pragma once
// Asks whether a saved favourites file carries the log-in data.
#include <QDialog>

class QPushButton;

namespace velm::favorites {

class TfrmFavSave : public QDialog {
  Q_OBJECT
 public:
  enum Answer { Cancel = 0, Yes = 6, No = 7 };
  explicit TfrmFavSave(QWidget* owner);
  void SetDefaultYes(bool yes);
  QPushButton *bYes, *bNo, *bCancel;
};

}  // namespace velm::favorites
