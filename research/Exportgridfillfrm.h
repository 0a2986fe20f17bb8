#pragma once
// "Fill column": fills the Data Builder's focused column with one value or a
// running number, in the whole column or in the selected rows. Made per use
// and freed; "Fill" can be pressed again and an order goes on from the shown start.
#include <QDialog>
#include <functional>

class QDoubleSpinBox;
class QLineEdit;
class QRadioButton;
class QStackedWidget;

namespace velm::research {

class TfrmExportGridFill : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmExportGridFill(QWidget* owner);

  QRadioButton *rbWhole, *rbSelected;   // rgWhere "Fill..."
  QRadioButton *rbOneValue, *rbOrder;   // rgWith "With..."
  QStackedWidget* nb;
  QLineEdit* eValue;
  QDoubleSpinBox *seStart, *seStep;

  // Runs the fill: whole column or not, one value (0) or order (1), the
  // value, the start (advanced in place) and the step.
  std::function<void(bool whole, int with, const QString& value, int& start, int step)> OnFill;

  int With() const;  // 0 one value, 1 order
  void SetWith(int with);
  void Button1Click();   // "Fill"
  void rgWithClick();
};

}  // namespace velm::research
