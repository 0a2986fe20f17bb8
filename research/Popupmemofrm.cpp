/*
 * Builds a small text window in code, centres it over its owner whenever it is shown, and offers
 * one call that creates, fills and shows a new one.
 */
#include "research/Popupmemofrm.h"
#include "components/WindowPlacement.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm::research {

TfrmPopupMemo::TfrmPopupMemo(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmPopupMemo"));
  setModal(false);
  resize(420, 320);
  auto* layout = new QVBoxLayout(this);
  mm = new QPlainTextEdit(this);
  mm->setObjectName(QStringLiteral("mm"));
  // Long lines scroll sideways, so each line of the text stays on one row.
  mm->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(mm, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  bOK = new QPushButton(QStringLiteral("OK"), this);
  bOK->setDefault(true);
  buttons->addWidget(bOK);
  layout->addLayout(buttons);
  connect(bOK, &QPushButton::clicked, this, &QDialog::hide);
}

void TfrmPopupMemo::showEvent(QShowEvent* event) {
  if (QWidget* owner = parentWidget()) velm::CentreOver(this, owner);
  QDialog::showEvent(event);
}

TfrmPopupMemo* ShowPopupMemo(QWidget* owner, const QString& title, const QString& text) {
  // Each call makes another window. Hiding does not delete it; Qt does so together with the owner.
  auto* memo = new TfrmPopupMemo(owner);
  memo->setWindowTitle(title);
  memo->mm->setPlainText(text);
  memo->show();
  return memo;
}

}  // namespace velm::research
