/*
 * A row of buttons that steers a data set and mirrors its state. A click runs one data set
 * operation and then recomputes which buttons are enabled; the same recomputation runs when the
 * attached source signals a change, so moves made elsewhere show up too. The Button value ties
 * this together: it indexes the text table and the button array and selects the operation.
 */
#include "components/DBNavigator.h"

#include "platform/ads/DataSet.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QStyle>
#include <QToolButton>

namespace velm {

namespace {

struct ButtonText {
  const char* name;
  const char* glyph;
  const char* hint;
};

// Indexed by Button value, so the order here must match the enumeration.
constexpr ButtonText kTexts[] = {
    {"nbFirst", "|<", "Move to first record"},
    {"nbPriorPage", "<<", "Move backward 10 records"},
    {"nbPrior", "<", "Move to prior record"},
    {"nbNext", ">", "Move to next record"},
    {"nbNextPage", ">>", "Move forward 10 records"},
    {"nbLast", ">|", "Move to last record"},
    {"nbInsert", "+", "Insert new record"},
    {"nbDelete", "-", "Delete current record"},
    {"nbEdit", "^", "Edit current record"},
    {"nbPost", "\u2713", "Post changes of current record"},
    {"nbCancel", "\u2717", "Cancel changes made to current record"},
    {"nbRefresh", "\u21bb", "Refresh the contents of the dataset"},
    {"nbSetBookmark", "\u2691", "Bookmark current record"},
    {"nbGotoBookmark", "\u21a9", "Go back to saved bookmark"},
};

}  // namespace

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DBNavigator1"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  for (int i = 0; i < kButtons; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(kTexts[i].name));
    b->setText(QString::fromUtf8(kTexts[i].glyph));
    b->setToolTip(QLatin1String(kTexts[i].hint));
    b->setStatusTip(QLatin1String(kTexts[i].hint));
    b->setMinimumWidth(28);
    // Relies on the movement buttons coming first in the enumeration. Holding a stepwise button
    // repeats its click after 500 ms and then every 100 ms; the jumps to either end do not repeat.
    if (i <= nbLast) {
      b->setAutoRepeat(i != nbFirst && i != nbLast);
      b->setAutoRepeatDelay(500);
      b->setAutoRepeatInterval(100);
    }
    connect(b, &QToolButton::clicked, this, [this, i] { BtnClick(static_cast<Button>(i)); });
    buttons_[i] = b;
    row->addWidget(b);
  }
  row->addStretch();
  UpdateButtons();
}

TDataSet* TDBNavigator::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

void TDBNavigator::SetDataSource(TDataSource* source) {
  // Without this the former source would go on triggering updates here.
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) {
    connect(source_, &TDataSource::DataSetChanged, this, &TDBNavigator::UpdateButtons);
    connect(source_, &TDataSource::Scrolled, this, &TDBNavigator::UpdateButtons);
    connect(source_, &TDataSource::StateChanged, this, &TDBNavigator::UpdateButtons);
    connect(source_, &TDataSource::RecordChanged, this, &TDBNavigator::UpdateButtons);
  }
  UpdateButtons();
}

void TDBNavigator::UpdateButtons() {
  TDataSet* ds = DataSet();
  const bool active = ds && ds->Active();
  const bool editing = active && (ds->State() == dsEdit || ds->State() == dsInsert);
  // An inactive or missing data set counts as empty, which also keeps the tests below from
  // dereferencing a null pointer.
  const bool empty = !active || ds->IsEmpty();
  // The record number catches the first row even when Bof is false: browsing at record 1 of 5,
  // with Eof false, the backward buttons are off and the forward ones on.
  const bool atStart = empty || (!editing && ds->Bof()) || (!editing && ds->RecNo() <= 1);
  const bool atEnd = empty || (!editing && ds->Eof()) || (!editing && ds->RecNo() >= ds->RecordCount());
  const bool browse = active && !editing;
  buttons_[nbFirst]->setEnabled(browse && !atStart);
  buttons_[nbPriorPage]->setEnabled(browse && !atStart);
  buttons_[nbPrior]->setEnabled(browse && !atStart);
  buttons_[nbNext]->setEnabled(browse && !atEnd);
  buttons_[nbNextPage]->setEnabled(browse && !atEnd);
  buttons_[nbLast]->setEnabled(browse && !atEnd);
  // Insert stays available during an edit, unlike delete and edit, and needs no existing row.
  buttons_[nbInsert]->setEnabled(active && ds->CanModifyData());
  buttons_[nbDelete]->setEnabled(browse && !empty && ds->CanModifyData());
  buttons_[nbEdit]->setEnabled(browse && !empty && ds->CanModifyData());
  buttons_[nbPost]->setEnabled(editing);
  buttons_[nbCancel]->setEnabled(editing);
  buttons_[nbRefresh]->setEnabled(browse);
  buttons_[nbSetBookmark]->setEnabled(browse && !empty);
  buttons_[nbGotoBookmark]->setEnabled(browse && bookmark_ != 0);
}

void TDBNavigator::BtnClick(Button b) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  // Exceptions from the data set end in a message box, since they must not pass through Qt's
  // signal delivery.
  try {
    switch (b) {
      case nbFirst: ds->First(); break;
      case nbPriorPage: ds->MoveBy(-10); break;
      case nbPrior: ds->Prior(); break;
      case nbNext: ds->Next(); break;
      case nbNextPage: ds->MoveBy(10); break;
      case nbLast: ds->Last(); break;
      case nbInsert: ds->Insert(); break;
      case nbDelete:
        if (QMessageBox::question(this, QStringLiteral("Confirm"), QStringLiteral("Delete record?")) ==
            QMessageBox::Yes)
          ds->Delete();
        break;
      case nbEdit: ds->Edit(); break;
      case nbPost: ds->Post(); break;
      case nbCancel: ds->Cancel(); break;
      case nbRefresh: ds->Refresh(); break;
      case nbSetBookmark: bookmark_ = ds->GetBookmark(); break;
      case nbGotoBookmark:
        // The bookmark may have become stale since it was saved; then the click does nothing.
        if (bookmark_ && ds->BookmarkValid(bookmark_)) ds->GotoBookmark(bookmark_);
        break;
      case kButtons: break;
    }
  } catch (const std::exception& e) {
    QMessageBox::warning(this, QStringLiteral("Velmorant"), QString::fromUtf8(e.what()));
  }
  // Reached after a caught exception as well, so the buttons match whatever state the data set was
  // left in.
  UpdateButtons();
}

}  // namespace velm
