#include "platform/web/FindBox.h"

#include "platform/web/WebBrowser.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace velm::web {

FindBox::FindBox(WebBrowser* browser) : QDialog(browser, Qt::Tool), browser_(browser) {
  setObjectName(QStringLiteral("FindBox"));
  setWindowTitle(tr("Find"));
  auto* label = new QLabel(tr("Find what:"), this);
  eFind = new QLineEdit(this);
  eFind->setObjectName(QStringLiteral("eFind"));
  label->setBuddy(eFind);
  chbMatchCase = new QCheckBox(tr("Match &case"), this);
  chbMatchCase->setObjectName(QStringLiteral("chbMatchCase"));
  lMatches = new QLabel(this);
  lMatches->setObjectName(QStringLiteral("lMatches"));
  bNext = new QPushButton(tr("Find &Next"), this);
  bNext->setObjectName(QStringLiteral("bNext"));
  bNext->setDefault(true);
  bPrevious = new QPushButton(tr("Find &Previous"), this);
  bPrevious->setObjectName(QStringLiteral("bPrevious"));
  bClose = new QPushButton(tr("Close"), this);
  bClose->setObjectName(QStringLiteral("bClose"));
  // Enter always finds the next match: a button that had the focus (Close,
  // clicked to close the box) must not stay the default when it opens again.
  bPrevious->setAutoDefault(false);
  bClose->setAutoDefault(false);

  auto* grid = new QGridLayout(this);
  grid->addWidget(label, 0, 0);
  grid->addWidget(eFind, 0, 1);
  grid->addWidget(bNext, 0, 2);
  grid->addWidget(chbMatchCase, 1, 1);
  grid->addWidget(bPrevious, 1, 2);
  grid->addWidget(lMatches, 2, 1);
  grid->addWidget(bClose, 2, 2);

  connect(bNext, &QPushButton::clicked, this, [this] { FindNext(false); });
  connect(bPrevious, &QPushButton::clicked, this, [this] { FindNext(true); });
  connect(bClose, &QPushButton::clicked, this, &QDialog::close);
  // A changed text or case searches at once.
  connect(eFind, &QLineEdit::textEdited, this, [this] { FindNext(false); });
  connect(chbMatchCase, &QCheckBox::toggled, this, [this] { FindNext(false); });
}

QString FindBox::MatchesText(const FindResult& result) {
  if (result.count <= 0) return tr("No matches");
  return tr("%1 of %2 matches").arg(result.active).arg(result.count);
}

void FindBox::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // Hidden by the desktop (its window minimised), the box is still open.
  if (event->spontaneous()) return;
  // The box keeps its text for next time; the page keeps no marks.
  ++search_;
  browser_->FindInPage(QString(), false, false, nullptr);
}

void FindBox::FindNext(bool backward) {
  const int search = ++search_;
  const QString text = eFind->text();
  if (text.isEmpty()) lMatches->clear();
  QPointer<FindBox> self(this);
  browser_->FindInPage(text, backward, chbMatchCase->isChecked(), [self, search, text](const FindResult& result) {
    if (!self || search != self->search_) return;
    if (!text.isEmpty()) self->lMatches->setText(MatchesText(result));
    emit self->Found(result.active, result.count);
  });
}

}  // namespace velm::web
