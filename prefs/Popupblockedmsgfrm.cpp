/*
 * Builds a small modal notice around the blocked URL and reports the state of its check box to the
 * caller, which decides what to do with the answer.
 */
#include "prefs/Popupblockedmsgfrm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm::prefs {

TfrmPopupBlockedMsg::TfrmPopupBlockedMsg(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmPopupBlockedMsg"));
  setWindowTitle(QStringLiteral("Popup blocked"));
  auto* top = new QVBoxLayout(this);
  top->addWidget(new QLabel(QStringLiteral("Velmorant has blocked popup with the following URL:"), this));
  mm = new QPlainTextEdit(this);
  mm->setObjectName(QStringLiteral("mm"));
  // Read-only still lets the user select and copy the URL, and scroll when it is longer than the
  // 60 pixels allow.
  mm->setReadOnly(true);
  mm->setFrameShape(QFrame::NoFrame);
  mm->setMaximumHeight(60);
  top->addWidget(mm);
  auto* row = new QHBoxLayout;
  chb = new QCheckBox(QStringLiteral("Do not show this message next time"), this);
  chb->setObjectName(QStringLiteral("chb"));
  bOk = new QPushButton(QStringLiteral("&Ok"), this);
  bOk->setObjectName(QStringLiteral("bOk"));
  bOk->setDefault(true);
  row->addWidget(chb, 1);
  row->addWidget(bOk);
  top->addLayout(row);
  connect(bOk, &QPushButton::clicked, this, [this] { bOkClick(); });
  resize(420, 150);
}

// The box is read after exec whatever its result, so a tick counts even when the window is closed
// with Esc instead of Ok.
bool ShowPopupBlockedNotice(QWidget* owner, const QString& url) {
  TfrmPopupBlockedMsg form(owner);
  form.mm->setPlainText(url);
  form.exec();
  return form.chb->isChecked();
}

}  // namespace velm::prefs
