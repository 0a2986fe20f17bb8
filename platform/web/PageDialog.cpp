/*
 * Shows one question at a time in a panel over its owner and hands the result to the asker's
 * callback. ask stores the question in open_ and present fills the one set of widgets, disabling
 * the page. Buttons, keys, accept, reject, cancelAll and the destructor all end in finish, which
 * does nothing unless open_ is set, so a question is not answered twice.
 */
#include "platform/web/PageDialog.h"

#include "platform/web/QuestionText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm::web {
namespace {
// Longer messages are cut: a page cannot make the panel cover the screen.
constexpr int kMaxMessageChars = 2000;
}

PageDialog::PageDialog(QWidget* owner, QWidget* page) : QFrame(owner), page_(page) {
  setObjectName("PageDialog");
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  origin_ = new QLabel(this);
  origin_->setTextFormat(Qt::PlainText);
  QFont bold = origin_->font();
  bold.setBold(true);
  origin_->setFont(bold);
  message_ = new QLabel(this);
  message_->setTextFormat(Qt::PlainText);  // the page's text is never markup here
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  edit_ = new QLineEdit(this);
  ok_ = new QPushButton(tr("OK"), this);
  cancel_ = new QPushButton(tr("Cancel"), this);
  ok_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addWidget(origin_);
  layout->addWidget(message_);
  layout->addWidget(edit_);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, [this] { finish(true); });
  connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
  // Lets eventFilter follow the owner's size; owner must not be null here.
  owner->installEventFilter(this);
  // Hidden explicitly, so that showing the owner does not show an empty panel with it.
  hide();
}

PageDialog::~PageDialog() { cancelAll(); }

bool PageDialog::ask(PageDialogKind kind, const QString& origin, const QString& message, const QString& value,
                     Answer answer) {
  if (open_) {
    ++refused_;
    // Runs before ask returns: a caller that gets false has had its answer already.
    if (answer) answer(false, {});
    return false;
  }
  // The page chose the message and, through its address, the site's name:
  // plain text without line separators or bidirectional controls that could
  // forge the heading or turn it around.
  open_ = Question{kind, InitiatorSiteName(QUrl(), origin), PlainQuestionLines(message.left(kMaxMessageChars)), value,
                   std::move(answer)};
  present(*open_);
  return true;
}

void PageDialog::cancelAll() { finish(false); }

QString PageDialog::message() const { return open_ ? open_->message : QString(); }
// Asks open_ first, because the label keeps the last heading after a question closes.
QString PageDialog::heading() const { return open_ ? origin_->text() : QString(); }
PageDialogKind PageDialog::kind() const { return open_ ? open_->kind : PageDialogKind::Alert; }

void PageDialog::accept(const QString& text) {
  if (!open_) return;
  // A null text keeps the proposed value; an empty but non-null one clears it.
  if (!text.isNull()) edit_->setText(text);
  finish(true);
}

void PageDialog::reject() { finish(false); }

void PageDialog::present(const Question& q) {
  origin_->setText(q.kind == PageDialogKind::Leave ? tr("Leave this page?")
                                                   : tr("The page at %1 says:").arg(q.origin));
  message_->setText(q.message);
  edit_->setVisible(q.kind == PageDialogKind::Prompt);
  edit_->setText(q.value);
  // An alert has no Cancel button, yet Esc still ends it with accepted false.
  cancel_->setVisible(q.kind != PageDialogKind::Alert);
  ok_->setText(q.kind == PageDialogKind::Leave ? tr("Leave") : tr("OK"));
  cancel_->setText(q.kind == PageDialogKind::Leave ? tr("Stay") : tr("Cancel"));
  if (page_) page_->setEnabled(false);
  place();
  show();
  raise();
  if (q.kind == PageDialogKind::Prompt) edit_->setFocus();
  else ok_->setFocus();
}

void PageDialog::finish(bool accepted) {
  if (!open_) return;
  // The question leaves open_, and the page is enabled, before the answer runs. A new question
  // asked from inside the answer is then accepted, and its disabling of the page is not undone
  // here.
  Question q = std::move(*open_);
  open_.reset();
  // Read now, since a question asked by the answer overwrites the field.
  const QString text = edit_->text();
  hide();
  if (page_) page_->setEnabled(true);
  // The answer may ask again at once (a script's next question).
  if (q.answer) q.answer(accepted, q.kind == PageDialogKind::Prompt ? text : QString());
}

void PageDialog::place() {
  QWidget* owner = parentWidget();
  if (!owner) return;
  // An owner 800 wide gives 480 at x 160, one 300 wide gives 280 at x 10. Below 220 the panel
  // stays 200 wide, so the centring uses this->width() and not the local value.
  const int width = qMin(owner->width() - 20, 480);
  resize(qMax(width, 200), sizeHint().height());
  // 40 pixels down, or less where the owner is short: 150 high with a panel of 130 gives 20, and a
  // taller panel starts at 0.
  move((owner->width() - this->width()) / 2, qMin(40, qMax(0, owner->height() - height())));
}

void PageDialog::keyPressEvent(QKeyEvent* event) {
  // The Enter key of the number pad carries KeypadModifier. With Shift, Ctrl or Alt held the key
  // goes on to QFrame.
  if (open_ && (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)) {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        finish(!cancel_->hasFocus());
        return;
      case Qt::Key_Escape:
        finish(false);
        return;
      default:
        break;
    }
  }
  QFrame::keyPressEvent(event);
}

bool PageDialog::eventFilter(QObject* watched, QEvent* event) {
  // Also while the page is hidden (a tab behind another): it is placed
  // with the size the page has once it shows.
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show) && !isHidden())
    place();
  // The event is only observed: the owner still gets its own resize or show.
  return QFrame::eventFilter(watched, event);
}

}  // namespace velm::web
