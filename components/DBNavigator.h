#pragma once
// The data-aware navigator of the grid editors: a row of buttons that move
// through a data source's records and insert, delete, edit, post, cancel,
// refresh, and save and go back to a bookmark. Buttons follow the data set's
// state (moves are off at the ends, post and cancel only while editing); the
// move buttons repeat while held (after 500 ms, every 100 ms).
#include <QWidget>

#include <array>

class QToolButton;
class TDataSource;
class TDataSet;

namespace velm {

class TDBNavigator : public QWidget {
  Q_OBJECT
 public:
  enum Button { nbFirst, nbPriorPage, nbPrior, nbNext, nbNextPage, nbLast, nbInsert, nbDelete, nbEdit, nbPost,
                nbCancel, nbRefresh, nbSetBookmark, nbGotoBookmark, kButtons };
  explicit TDBNavigator(QWidget* parent = nullptr);

  void SetDataSource(TDataSource* source);
  QToolButton* ButtonOf(Button b) const { return buttons_[b]; }
  // Runs a button's command as a click would (errors are shown in a message).
  void BtnClick(Button b);
  // Refreshes the buttons' enabled states from the data set.
  void UpdateButtons();

 private:
  TDataSet* DataSet() const;
  std::array<QToolButton*, kButtons> buttons_{};
  TDataSource* source_ = nullptr;
  qint64 bookmark_ = 0;
};

}  // namespace velm
