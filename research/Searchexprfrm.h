#pragma once
// "Search expression": the one dialog that holds the spider's current
// expression in its controls. Created at start-up and kept for the whole
// run; shown only modally. Choosing a label in the spider panel's list loads
// that saved expression into it; hiding it refills that list.
#include "research/SearchExpression.h"

#include <QComboBox>
#include <QDialog>
#include <QPointer>

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace velm {
class MainWindowDialogs;
}

namespace velm::research {

class TfrmSearchExpr : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSearchExpr(QWidget* owner = nullptr);
  ~TfrmSearchExpr() override;

  std::array<QLineEdit*, kSearchExpressionLines> eKW{};
  std::array<QPushButton*, kSearchExpressionLines> ButtonKey{};
  std::array<QPushButton*, kSearchExpressionLines - 1> ButtonBool{};
  QCheckBox* chbCase = nullptr;
  QComboBox* cbLoad = nullptr;
  QToolButton *tbSaveDelete = nullptr, *tbSave = nullptr;
  QPushButton *bOk = nullptr, *bCancel = nullptr;

  // The input box and the questions; null: the main window's (tests give fakes).
  MainWindowDialogs* Dialogs = nullptr;
  // The spider panel's list of expressions (cbSpiderBoolean), refilled
  // whenever the dialog hides; none in a program without the main window.
  QPointer<QComboBox> SpiderList;

  // The expression the controls hold.
  SearchExpression Expression() const;
  bool MatchSearchExpression(const QString& text) const;

  void FillLoadList();
  void cbLoadChange();
  void tbSaveClick();
  void tbSaveDeleteClick();
  // Shared by every mode button and connector: cycles the sender's caption.
  void ButtonKey1Click(QPushButton* sender);
  // Line visibility after the text of line n (1..5) changed.
  void eKW1Change(int n);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  MainWindowDialogs& UseDialogs();
};

// The global dialog; null before the start made it and after the main
// window that owns it is gone.
extern TfrmSearchExpr* frmSearchExpr;

// Makes frmSearchExpr (owned by the main window when there is one), fills
// its list of saved expressions and the spider panel's list, and connects
// the spider panel's choice of an expression.
void CreateSearchExpr();

// The spider panel's list cbSpiderBoolean: "- disabled -", then the saved
// labels; nothing selected.
void FillSearchExpressionList(QComboBox* list);

// cbSpiderBooleanChange: loads the expression chosen in the spider panel's
// list into frmSearchExpr ("- disabled -" leaves the dialog as it is).
void SpiderExpressionChosen(const QString& label);

}  // namespace velm::research
