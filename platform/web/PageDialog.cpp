#include "platform/web/PageDialog.h"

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
  owner->installEventFilter(this);
  hide();
}

PageDialog::~PageDialog() { cancelAll(); }

void PageDialog::ask(PageDialogKind kind, const QString& origin, const QString& message, const QString& value,
                     Answer answer) {
  queue_.push_back({kind, origin, message.left(kMaxMessageChars), value, std::move(answer)});
  if (queue_.size() == 1) showFirst();
}

void PageDialog::cancelAll() {
  while (!queue_.empty()) finish(false);
}

QString PageDialog::message() const { return queue_.empty() ? QString() : queue_.front().message; }
PageDialogKind PageDialog::kind() const { return queue_.empty() ? PageDialogKind::Alert : queue_.front().kind; }

void PageDialog::accept(const QString& text) {
  if (queue_.empty()) return;
  if (!text.isNull()) edit_->setText(text);
  finish(true);
}

void PageDialog::reject() {
  if (!queue_.empty()) finish(false);
}

void PageDialog::showFirst() {
  if (queue_.empty()) {
    hide();
    if (page_) page_->setEnabled(true);
    return;
  }
  const Question& q = queue_.front();
  origin_->setText(q.kind == PageDialogKind::Leave ? tr("Leave this page?")
                                                   : tr("The page at %1 says:").arg(q.origin));
  message_->setText(q.message);
  edit_->setVisible(q.kind == PageDialogKind::Prompt);
  edit_->setText(q.value);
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
  if (queue_.empty()) return;
  Question q = std::move(queue_.front());
  queue_.pop_front();
  const QString text = edit_->text();
  if (q.answer) q.answer(accepted, q.kind == PageDialogKind::Prompt ? text : QString());
  showFirst();
}

void PageDialog::place() {
  QWidget* owner = parentWidget();
  if (!owner) return;
  const int width = qMin(owner->width() - 20, 480);
  resize(qMax(width, 200), sizeHint().height());
  move((owner->width() - this->width()) / 2, qMin(40, qMax(0, owner->height() - height())));
}

bool PageDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
  return QFrame::eventFilter(watched, event);
}

}  // namespace velm::web
