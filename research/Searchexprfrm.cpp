/*
 * Edits the spider's current search expression and keeps the lists of saved ones in step with the
 * store. The controls are the only state: Expression() reads texts, captions and visibility back
 * into a SearchExpression whenever one is needed. Text changes drive eKW1Change, which decides how
 * many lines are in view, and button clicks move captions through their cycle. A choice in the
 * spider panel's list goes through SpiderExpressionChosen to the dialog's own list and then into
 * the controls. Hiding the dialog refills the panel's list and restores its choice.
 */
#include "research/Searchexprfrm.h"

#include "shell/Mainfrm.h"
#include "store/DataModulePorts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace velm::research {

TfrmSearchExpr* frmSearchExpr = nullptr;

namespace {

const QString kDisabled = QStringLiteral("- disabled -");

// Selects the entry from `first` on equal to the label without regard to
// case; none when absent.
void SelectLabel(QComboBox* list, const QString& label, int first = 0) {
  int found = -1;
  // The loop ends at the first hit, so of two labels that differ only in case the earlier one is
  // selected.
  for (int i = first; i < list->count() && found < 0; ++i)
    if (list->itemText(i).compare(label, Qt::CaseInsensitive) == 0) found = i;
  list->setCurrentIndex(found);
}

}  // namespace

// Builds the controls first and connects them afterwards, so the captions and visibility set here
// run no handler. Keyword line i sits in grid row 2 * i and the connector below it in row 2 * i +
// 1.
TfrmSearchExpr::TfrmSearchExpr(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmSearchExpr"));
  setWindowTitle(QStringLiteral("Search expression"));

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Load"), this));
  cbLoad = new QComboBox(this);
  cbLoad->setObjectName(QStringLiteral("cbLoad"));
  cbLoad->setMinimumContentsLength(20);
  cbLoad->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  top->addWidget(cbLoad, 1);
  tbSave = new QToolButton(this);
  tbSave->setObjectName(QStringLiteral("tbSave"));
  tbSave->setText(QStringLiteral("Save"));
  tbSave->setToolTip(QStringLiteral("Save current expression"));
  top->addWidget(tbSave);
  tbSaveDelete = new QToolButton(this);
  tbSaveDelete->setObjectName(QStringLiteral("tbSaveDelete"));
  tbSaveDelete->setText(QStringLiteral("Delete"));
  tbSaveDelete->setToolTip(QStringLiteral("Delete selected expression from list"));
  top->addWidget(tbSaveDelete);

  auto* lines = new QGridLayout;
  lines->setColumnStretch(0, 1);
  for (int i = 0; i < kSearchExpressionLines; ++i) {
    eKW[i] = new QLineEdit(this);
    eKW[i]->setObjectName(QStringLiteral("eKW%1").arg(i + 1));
    eKW[i]->setMinimumWidth(320);
    ButtonKey[i] = new QPushButton(KeywordModeCaption(KeywordMode::Phrase), this);
    ButtonKey[i]->setObjectName(QStringLiteral("ButtonKey%1").arg(i + 1));
    ButtonKey[i]->setMinimumWidth(110);
    // Push buttons in a QDialog are auto-default unless told otherwise; without this, Enter could
    // press a mode button instead of Ok.
    ButtonKey[i]->setAutoDefault(false);
    lines->addWidget(eKW[i], 2 * i, 0);
    lines->addWidget(ButtonKey[i], 2 * i, 1);
    // At the start only the first edit is in view; the others appear through eKW1Change as text is
    // entered.
    if (i > 0) {
      eKW[i]->hide();
    }
    ButtonKey[i]->hide();
    if (i < kSearchExpressionLines - 1) {
      ButtonBool[i] = new QPushButton(LineJoinCaption(LineJoin::And), this);
      ButtonBool[i]->setObjectName(QStringLiteral("ButtonBool%1").arg(i + 1));
      ButtonBool[i]->setAutoDefault(false);
      ButtonBool[i]->setFixedWidth(56);
      ButtonBool[i]->hide();
      lines->addWidget(ButtonBool[i], 2 * i + 1, 0, Qt::AlignLeft);
    }
  }

  auto* bottom = new QHBoxLayout;
  chbCase = new QCheckBox(QStringLiteral("Case sensitive"), this);
  chbCase->setObjectName(QStringLiteral("chbCase"));
  bottom->addWidget(chbCase);
  bottom->addStretch(1);
  bOk = new QPushButton(QStringLiteral("Ok"), this);
  bOk->setDefault(true);
  bCancel = new QPushButton(QStringLiteral("Cancel"), this);
  bCancel->setAutoDefault(false);
  bottom->addWidget(bOk);
  bottom->addWidget(bCancel);

  auto* column = new QVBoxLayout(this);
  column->addLayout(top);
  column->addLayout(lines);
  column->addLayout(bottom);
  // The dialog follows the lines in view.
  column->setSizeConstraint(QLayout::SetFixedSize);

  for (int i = 0; i < kSearchExpressionLines; ++i) {
    // eKW1Change counts lines from 1, the arrays from 0.
    connect(eKW[i], &QLineEdit::textChanged, this, [this, i] { eKW1Change(i + 1); });
    connect(ButtonKey[i], &QPushButton::clicked, this, [this, i] { ButtonKey1Click(ButtonKey[i]); });
  }
  for (QPushButton* b : ButtonBool) connect(b, &QPushButton::clicked, this, [this, b] { ButtonKey1Click(b); });
  // activated comes from a user's choice only, so refilling the list or setting its index in code
  // does not load an expression.
  connect(cbLoad, &QComboBox::activated, this, [this] { cbLoadChange(); });
  connect(tbSave, &QToolButton::clicked, this, [this] { tbSaveClick(); });
  connect(tbSaveDelete, &QToolButton::clicked, this, [this] { tbSaveDeleteClick(); });
  connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

  FillLoadList();
}

TfrmSearchExpr::~TfrmSearchExpr() {
  // The main window deletes the dialog as its child; the global must not keep pointing at it.
  if (frmSearchExpr == this) frmSearchExpr = nullptr;
}

// Dialogs set from outside win over the main window's, and a shared plain object serves when
// neither is there, so callers always get a usable reference.
MainWindowDialogs& TfrmSearchExpr::UseDialogs() {
  if (Dialogs) return *Dialogs;
  if (frmMain) return frmMain->UseDialogs();
  static MainWindowDialogs plain;
  return plain;
}

SearchExpression TfrmSearchExpr::Expression() const {
  SearchExpression e;
  // isHidden() is true for a line that was itself hidden. isVisible() would be false for all lines
  // while the dialog is closed, and the expression would then read as empty.
  for (int i = 0; i < kSearchExpressionLines; ++i) {
    // A hidden line ends the expression like an empty one.
    e.lines[i] = eKW[i]->isHidden() ? QString() : eKW[i]->text();
    e.modes[i] = KeywordModeOfCaption(ButtonKey[i]->text());
    if (i < kSearchExpressionLines - 1) e.joins[i] = LineJoinOfCaption(ButtonBool[i]->text());
  }
  e.caseSensitive = chbCase->isChecked();
  return e;
}

bool TfrmSearchExpr::MatchSearchExpression(const QString& text) const {
  // The qualifier is needed: inside the class the plain name means this member, not the free
  // function.
  return research::MatchSearchExpression(Expression(), text);
}

void TfrmSearchExpr::FillLoadList() {
  cbLoad->clear();
  cbLoad->addItems(SearchExpressionLabels());
  cbLoad->setCurrentIndex(-1);
}

void TfrmSearchExpr::cbLoadChange() {
  if (cbLoad->currentIndex() < 0) return;
  // Loading starts from the expression in the controls, because modes, joins and the case flag
  // that the store lacks keep their present values.
  SearchExpression e = Expression();
  if (!LoadSearchExpression(cbLoad->currentText(), &e)) return;
  // Emptying the edits first makes each non-empty setText below a real change, so textChanged
  // fires and brings the next line into view. An expression of two lines ends with three edits,
  // two mode buttons and one connector showing.
  for (int i = kSearchExpressionLines - 1; i >= 0; --i) eKW[i]->clear();
  for (int i = 0; i < kSearchExpressionLines; ++i) {
    eKW[i]->setText(e.lines[i]);
    ButtonKey[i]->setText(KeywordModeCaption(e.modes[i]));
    if (i < kSearchExpressionLines - 1) ButtonBool[i]->setText(LineJoinCaption(e.joins[i]));
  }
  chbCase->setChecked(e.caseSensitive);
}

void TfrmSearchExpr::tbSaveClick() {
  QString label = QStringLiteral("search expression");
  if (!UseDialogs().InputQuery(this, QStringLiteral("Search expression"), QStringLiteral("Enter label for new item:"),
                               label))
    return;
  if (!IsValidSearchExpressionLabel(label)) {
    UseDialogs().ShowMessage(this, QStringLiteral("The label \"%1\" cannot be used: a label needs at least one "
                                                  "character other than blanks and may not hold a backslash (\\).")
                                       .arg(label));
    return;
  }
  SaveSearchExpression(label, Expression());
  // The list is read again from the store, and the refill leaves no entry selected.
  FillLoadList();
}

void TfrmSearchExpr::tbSaveDeleteClick() {
  if (cbLoad->currentIndex() < 0) return;
  // The label is taken before the refill clears the list. The keyword lines stay as they are, so a
  // deleted expression can still be used or saved again.
  const QString label = cbLoad->currentText();
  if (!UseDialogs().ConfirmYesNo(this, QStringLiteral("Delete item '") + label + QStringLiteral("'?"))) return;
  DeleteSearchExpression(label);
  FillLoadList();
}

// The object name tells a mode button from a connector, and the caption is the present state.
// Expression() reads that same caption, so nothing else needs updating. Repeated clicks on a mode
// button give "Phrase", "AND Keywords", "OR Keywords", then "Phrase" again.
void TfrmSearchExpr::ButtonKey1Click(QPushButton* sender) {
  if (!sender) return;
  const QString caption = sender->text();
  if (sender->objectName().startsWith(QLatin1String("ButtonKey"))) {
    for (KeywordMode mode : {KeywordMode::Phrase, KeywordMode::AllWords, KeywordMode::AnyWord})
      if (caption == KeywordModeCaption(mode)) {
        sender->setText(KeywordModeCaption(NextKeywordMode(mode)));
        return;
      }
  } else if (sender->objectName().startsWith(QLatin1String("ButtonBool"))) {
    if (caption == LineJoinCaption(LineJoin::And))
      sender->setText(LineJoinCaption(LineJoin::Or));
    else if (caption == LineJoinCaption(LineJoin::Or))
      sender->setText(LineJoinCaption(LineJoin::And));
  }
}

void TfrmSearchExpr::eKW1Change(int n) {
  if (n < 1 || n > kSearchExpressionLines) return;
  const int i = n - 1;
  if (eKW[i]->text().isEmpty()) {
    // Line n itself stays in view so that it can be filled again.
    for (int k = i + 1; k < kSearchExpressionLines; ++k) eKW[k]->hide();
    for (int k = i; k < kSearchExpressionLines; ++k) ButtonKey[k]->hide();
    for (int k = qMax(1, n - 1); k <= kSearchExpressionLines - 1; ++k) ButtonBool[k - 1]->hide();
    return;
  }
  if (n < kSearchExpressionLines) {
    eKW[i + 1]->show();
    // The following line may still hold text from before; the recursion goes on until it meets an
    // empty line or the fifth.
    eKW1Change(n + 1);
  }
  ButtonKey[i]->show();
  if (n >= 2) ButtonBool[n - 2]->show();
}

void TfrmSearchExpr::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous events come from the window system, as when a minimized window is restored; a
  // refill then would drop the selection in the list.
  if (event->spontaneous()) return;
  FillLoadList();
}

void TfrmSearchExpr::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (event->spontaneous() || !SpiderList) return;
  // The list gets the labels saved or deleted meanwhile; the expression the
  // spider was filtering by stays chosen ("- disabled -" when it was deleted).
  QComboBox* list = SpiderList;
  // Index and label are read first, since the refill clears the list and selects entry 0.
  const int chosen = list->currentIndex();
  const QString label = list->currentText();
  FillSearchExpressionList(list);
  const QSignalBlocker quiet(list);
  // The search starts at 1, so a saved label spelled like the fixed first entry is not mistaken
  // for it.
  if (chosen > 0) SelectLabel(list, label, 1);
  if (list->currentIndex() < 0) list->setCurrentIndex(0);
}

void FillSearchExpressionList(QComboBox* list) {
  if (!list) return;
  // Clearing and filling move the current index; listeners on the list should not take that for a
  // choice.
  const QSignalBlocker quiet(list);
  list->clear();
  list->addItem(kDisabled);
  list->addItems(SearchExpressionLabels());
  // No expression chosen: the list says so instead of showing nothing.
  list->setCurrentIndex(0);
}

void SpiderExpressionChosen(const QString& label) {
  if (!frmSearchExpr) return;
  SelectLabel(frmSearchExpr->cbLoad, label);
  // Selecting in code does not emit activated, so the load is called directly. With no matching
  // label the index is -1 and nothing is loaded.
  frmSearchExpr->cbLoadChange();
}

void CreateSearchExpr() {
  if (SplashPort* splash = splashPort.Get()) splash->SplashProgress(10);
  // A second call stops here, which also keeps the panel's list from being connected twice.
  if (frmSearchExpr) return;
  frmSearchExpr = new TfrmSearchExpr(frmMain);
  if (!frmMain || !frmMain->cbSpiderBoolean) return;
  QComboBox* list = frmMain->cbSpiderBoolean;
  frmSearchExpr->SpiderList = list;
  FillSearchExpressionList(list);
  // With the dialog as context object, the connection ends when the dialog is destroyed.
  QObject::connect(list, &QComboBox::activated, frmSearchExpr, [list](int index) {
    // "- disabled -" matches no saved label, so the dialog keeps its lines.
    SpiderExpressionChosen(list->itemText(index));
  });
}

}  // namespace velm::research
