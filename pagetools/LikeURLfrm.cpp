/*
 * Lays out a dialog with an address above a beginning of it, and moves the end of that beginning
 * from separator to separator. The two target buttons get the neighbouring cut from
 * NextCutPosition and pass it to SetCutPosition, which bounds it, keeps it in CutPosition and
 * rewrites the lower box. Cuts are measured on the text of eUrl, so that box must be filled before
 * SetCutPosition is called.
 */
#include "pagetools/LikeURLfrm.h"

#include "pagetools/LinkTexts.h"
#include "shell/Mainfrm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm::shell {

TfrmLikeURL::TfrmLikeURL(QWidget* owner) : ShellDialog(owner) {
  setObjectName(QStringLiteral("frmLikeURL"));
  setWindowTitle(QStringLiteral("URL Link Targeting"));
  eUrl = new QLineEdit(this);
  eUrl->setObjectName(QStringLiteral("eUrl"));
  eUrl->setReadOnly(true);
  eSub = new QLineEdit(this);
  eSub->setObjectName(QStringLiteral("eSub"));
  bLess = new QPushButton(QStringLiteral("Target Less"), this);
  bMore = new QPushButton(QStringLiteral("Target More"), this);
  BitBtn3 = new QPushButton(QStringLiteral("&Help"), this);
  BitBtn3->setToolTip(QStringLiteral("Open online help page"));
  bOK = ResultButton(QStringLiteral("OK"), QDialog::Accepted);
  bCancel = ResultButton(QStringLiteral("Cancel"), QDialog::Rejected);
  bOK->setDefault(true);
  // Push buttons in a QDialog are auto-default, so a focused one would take Enter from OK.
  for (QPushButton* b : {bLess, bMore, BitBtn3}) b->setAutoDefault(false);

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("User Selection"), eUrl);
  fields->addRow(QStringLiteral("Suggested Target"), eSub);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(bLess);
  buttons->addWidget(bMore);
  buttons->addStretch();
  buttons->addWidget(BitBtn3);
  buttons->addWidget(bOK);
  buttons->addWidget(bCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  resize(560, sizeHint().height());

  connect(bLess, &QPushButton::clicked, this, [this] { bLessClick(); });
  connect(bMore, &QPushButton::clicked, this, [this] { bMoreClick(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  // Enter in either box confirms the target as it stands.
  connect(eUrl, &QLineEdit::returnPressed, this, [this] { done(QDialog::Accepted); });
  connect(eSub, &QLineEdit::returnPressed, this, [this] { done(QDialog::Accepted); });
}

void TfrmLikeURL::SetCutPosition(int n) {
  const int length = static_cast<int>(eUrl->text().size());
  // The minimum is taken first, so an empty address gives 1; std::clamp would be undefined with
  // its bounds crossed at 1 and 0.
  CutPosition = std::max(1, std::min(n, length));
  // Replaces a target edited by hand, as the cuts go on from CutPosition.
  eSub->setText(eUrl->text().left(CutPosition));
}

// For a/b/c at 5 the cut goes back to 4, leaving a/b/, and then to 2, leaving a/.
void TfrmLikeURL::bLessClick() { SetCutPosition(velm::NextCutPosition(eUrl->text(), CutPosition, false)); }
void TfrmLikeURL::bMoreClick() { SetCutPosition(velm::NextCutPosition(eUrl->text(), CutPosition, true)); }

void TfrmLikeURL::BitBtn3Click() {
  if (frmMain) frmMain->ApplicationEvents1Help(0, 208);
}

}  // namespace velm::shell
