/*
 * Lets the user confirm or change the spider settings in a modal dialog that works directly on the
 * caller's settings object. FormCreate copies the settings into the controls, the handlers note
 * that something was touched, and bOkClick copies the values back only in that case. Cancel leaves
 * the settings as they were. TSpinEdit supplies number boxes that accept an out-of-range number
 * while typing and correct it when the text is taken.
 */
#include "research/Settingsspidersfrm.h"

#include "store/Kestsettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velm::research {

// QSpinBox calls a number beyond the range Invalid, which would block the keystroke. Reporting
// Intermediate lets it stand until fixup: with the range 1 to 50, "200" can be typed and becomes
// 50.
QValidator::State TSpinEdit::validate(QString& input, int& pos) const {
  const QValidator::State state = QSpinBox::validate(input, pos);
  if (state != QValidator::Invalid) return state;
  bool number = false;
  input.trimmed().toLongLong(&number);
  return number ? QValidator::Intermediate : state;
}

void TSpinEdit::fixup(QString& input) const {
  bool number = false;
  // The value is bounded in 64 bits before it becomes a spin box value, so a number too large for
  // int still gives the maximum. Text that does not parse, the empty text included, gives the
  // minimum.
  const qlonglong value = input.trimmed().toLongLong(&number);
  input = QString::number(number ? qBound(qlonglong(minimum()), value, qlonglong(maximum())) : minimum());
}

namespace {

QButtonGroup* RadioGroup(QWidget* owner, QVBoxLayout* column, const QString& caption, const QStringList& items) {
  auto* box = new QGroupBox(caption, owner);
  auto* layout = new QVBoxLayout(box);
  auto* group = new QButtonGroup(box);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], box);
    // The button's id is its position in the list, and the settings are read and written by that
    // id; reordering the captions would change what a stored number selects.
    group->addButton(button, i);
    layout->addWidget(button);
  }
  column->addWidget(box);
  return group;
}

}  // namespace

TfrmSettingsSpiders::TfrmSettingsSpiders(TKestrovaSettings& settings, QWidget* owner)
    : QDialog(owner), settings_(settings) {
  setObjectName(QStringLiteral("frmSettingsSpiders"));
  setWindowTitle(QStringLiteral("Spiders settings"));

  auto* column = new QVBoxLayout(this);
  auto* numbers = new QFormLayout;
  speSearchDepth = new TSpinEdit(this);
  speSearchDepth->setObjectName(QStringLiteral("speSearchDepth"));
  speSearchDepth->setRange(1, 1000000);
  speParallelThreads = new TSpinEdit(this);
  speParallelThreads->setObjectName(QStringLiteral("speParallelThreads"));
  speParallelThreads->setRange(1, 50);
  for (TSpinEdit* spin : {speSearchDepth, speParallelThreads})
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  numbers->addRow(QStringLiteral("Phones/emails search depth"), speSearchDepth);
  numbers->addRow(QStringLiteral("Parallel threads"), speParallelThreads);
  column->addLayout(numbers);
  rgEmailPosition = RadioGroup(this, column, QStringLiteral("Email position"),
                               {QStringLiteral("First"), QStringLiteral("Last"), QStringLiteral("All")});
  rgScanOnlyText = RadioGroup(this, column, QStringLiteral("Spider Scan Mode"),
                              {QStringLiteral("HTML - Searches everything"),
                               QStringLiteral("Text only - Search only visible text")});
  chbSpidersDialog = new QCheckBox(QStringLiteral("Don't show this dialog in future"), this);
  chbSpidersDialog->setObjectName(QStringLiteral("chbSpidersDialog"));
  column->addWidget(chbSpidersDialog);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  bOk = new QPushButton(QStringLiteral("Ok"), this);
  bOk->setDefault(true);
  bCancel = new QPushButton(QStringLiteral("Cancel"), this);
  bCancel->setAutoDefault(false);
  buttons->addWidget(bOk);
  buttons->addWidget(bCancel);
  column->addLayout(buttons);
  column->setSizeConstraint(QLayout::SetFixedSize);

  // Must run before the connections below: setValue emits valueChanged, which would mark the
  // dialog as changed before the user has touched it.
  FormCreate();

  for (TSpinEdit* spin : {speSearchDepth, speParallelThreads})
    connect(spin, &QSpinBox::valueChanged, this, [this] { rgEmailPositionClick(); });
  for (QButtonGroup* group : {rgEmailPosition, rgScanOnlyText})
    connect(group, &QButtonGroup::buttonClicked, this, [this] { rgEmailPositionClick(); });
  connect(chbSpidersDialog, &QCheckBox::clicked, this, [this] { rgEmailPositionClick(); });
  connect(bOk, &QPushButton::clicked, this, [this] { bOkClick(); });
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSettingsSpiders::FormCreate() {
  changed_ = false;
  speSearchDepth->setValue(settings_.search_depth);
  speParallelThreads->setValue(settings_.parallel_threads);
  // A stored position outside 0 to 2 is brought to the nearest button, so one is always selected.
  if (QAbstractButton* b = rgEmailPosition->button(qBound(0, settings_.email_pos, 2))) b->setChecked(true);
  rgScanOnlyText->button(settings_.search_only_text ? 1 : 0)->setChecked(true);
  // The box asks the opposite of the setting: checked means the dialog is not shown. bOkClick
  // inverts it again.
  chbSpidersDialog->setChecked(!settings_.spiders_dialog);
}

// Marks a touch, not a difference: changing a value and setting it back still counts as changed.
void TfrmSettingsSpiders::rgEmailPositionClick() { changed_ = true; }

void TfrmSettingsSpiders::bOkClick() {
  // Text still being typed counts as it would when the box loses focus.
  speSearchDepth->interpretText();
  speParallelThreads->interpretText();
  // Without a change the settings stay untouched, even where a control shows a corrected value: a
  // stored depth of 0 is displayed as 1 but remains 0.
  if (changed_) {
    settings_.search_depth = speSearchDepth->value();
    // checkedId() is -1 when no button is checked; that is stored as 0.
    settings_.email_pos = qMax(0, rgEmailPosition->checkedId());
    settings_.SetSearchOnlyText(rgScanOnlyText->checkedId() == 1);
    settings_.parallel_threads = speParallelThreads->value();
    settings_.spiders_dialog = !chbSpidersDialog->isChecked();
  }
  accept();
}

bool ShowSpiderSettings(TKestrovaSettings& settings, QWidget* owner, bool* changed) {
  TfrmSettingsSpiders dialog(settings, owner);
  const bool ok = dialog.exec() == QDialog::Accepted;
  // After Cancel the answer is false even if inputs were touched, since none of it reached the
  // settings. The pointer may be null.
  if (changed) *changed = ok && dialog.Changed();
  return ok;
}

}  // namespace velm::research
