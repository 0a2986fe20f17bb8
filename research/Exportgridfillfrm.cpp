/*
 * Shows a dialog that collects the choices for filling a column and passes them to the OnFill
 * callback; it touches no grid itself. The "With..." buttons decide which page of the stack is
 * visible, and Button1Click reads the fields, runs OnFill and puts the advanced start back into
 * its box. The dialog stays open after a fill, so another press goes on with the next number.
 * OnFill has to be set before the button can do anything.
 */
#include "research/Exportgridfillfrm.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace velm::research {

namespace {
QDoubleSpinBox* WholeNumberBox(QWidget* parent) {
  auto* box = new QDoubleSpinBox(parent);
  // The range fits a 32-bit int, so the cast in Whole cannot overflow.
  box->setRange(-2147483647.0, 2147483647.0);
  box->setDecimals(2);  // a typed fraction is taken, then cut toward zero
  return box;
}
// 2.75 gives 2 and -2.75 gives -2.
int Whole(const QDoubleSpinBox* box) { return static_cast<int>(std::trunc(box->value())); }
}  // namespace

TfrmExportGridFill::TfrmExportGridFill(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmExportGridFill"));
  setWindowTitle(QStringLiteral("Fill column"));
  auto* where = new QGroupBox(QStringLiteral("Fill..."), this);
  where->setObjectName(QStringLiteral("rgWhere"));
  rbWhole = new QRadioButton(QStringLiteral("Whole column"), where);
  rbSelected = new QRadioButton(QStringLiteral("Column in selected rows"), where);
  auto* whereLayout = new QVBoxLayout(where);
  whereLayout->addWidget(rbWhole);
  whereLayout->addWidget(rbSelected);
  rbWhole->setChecked(true);

  auto* with = new QGroupBox(QStringLiteral("With..."), this);
  with->setObjectName(QStringLiteral("rgWith"));
  // Radio buttons exclude each other within one parent, so the two group boxes keep the two
  // choices apart.
  rbOneValue = new QRadioButton(QStringLiteral("One value"), with);
  rbOrder = new QRadioButton(QStringLiteral("Order"), with);
  auto* withLayout = new QVBoxLayout(with);
  withLayout->addWidget(rbOneValue);
  withLayout->addWidget(rbOrder);
  rbOneValue->setChecked(true);

  nb = new QStackedWidget(this);
  auto* valuePage = new QWidget(nb);
  eValue = new QLineEdit(valuePage);
  eValue->setObjectName(QStringLiteral("eValue"));
  auto* valueLayout = new QFormLayout(valuePage);
  valueLayout->addRow(QStringLiteral("Value:"), eValue);
  auto* orderPage = new QWidget(nb);
  seStart = WholeNumberBox(orderPage);
  seStart->setObjectName(QStringLiteral("seStart"));
  seStep = WholeNumberBox(orderPage);
  seStep->setObjectName(QStringLiteral("seStep"));
  auto* orderLayout = new QFormLayout(orderPage);
  orderLayout->addRow(QStringLiteral("Start:"), seStart);
  orderLayout->addRow(QStringLiteral("Step"), seStep);
  // The order matters: With() is used as the page index, 0 for the value and 1 for the order.
  nb->addWidget(valuePage);
  nb->addWidget(orderPage);

  auto* fill = new QPushButton(QStringLiteral("Fill"), this);
  fill->setObjectName(QStringLiteral("Button1"));
  fill->setDefault(true);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(fill);
  buttons->addWidget(close);

  auto* groups = new QHBoxLayout;
  groups->addWidget(where);
  groups->addWidget(with);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(groups);
  layout->addWidget(nb);
  layout->addLayout(buttons);

  // Connected once nb has its pages, since rgWithClick uses them. One button is enough: in a pair,
  // rbOneValue toggles at every change.
  connect(rbOneValue, &QRadioButton::toggled, this, [this] { rgWithClick(); });
  connect(fill, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

int TfrmExportGridFill::With() const { return rbOrder->isChecked() ? 1 : 0; }

void TfrmExportGridFill::SetWith(int with) {
  (with == 1 ? rbOrder : rbOneValue)->setChecked(true);
  // Checking a button that is already checked emits no signal, so the page is set here as well.
  rgWithClick();
}

void TfrmExportGridFill::rgWithClick() { nb->setCurrentIndex(With()); }

void TfrmExportGridFill::Button1Click() {
  int start = Whole(seStart);
  const int step = Whole(seStep);
  // start goes by reference and comes back advanced: start 10 and step 5 over three rows return
  // 25. Without a callback it stays as it was.
  if (OnFill) OnFill(rbWhole->isChecked(), With(), eValue->text(), start, step);
  if (With() == 1) seStart->setValue(start);
  repaint();
}

}  // namespace velm::research
