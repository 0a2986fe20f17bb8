/*
 * Builds the prompt with placeholder texts and all three buttons, leaving callers to adjust the
 * public widgets before showing it.
 */
#include "shell/Promptwithcheckfrm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TfrmPromptWithCheck::TfrmPromptWithCheck(QWidget* owner) : velm::ShellDialog(owner) {
  setWindowTitle(QStringLiteral("Prompt"));
  resize(269, 96);
  l = new QLabel(QStringLiteral("Yes? Or No?    What do you think?"), this);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  chb = new QCheckBox(QStringLiteral("Don't prompt me for this again"), this);
  bYes = ResultButton(QStringLiteral("&Yes"), velm::mrYes);
  bAll = ResultButton(QStringLiteral("&All"), velm::mrYesToAll);
  bNo = ResultButton(QStringLiteral("&No"), velm::mrNo);
  // Enter answers No unless another button has the focus, so a hasty key press does not confirm.
  bNo->setDefault(true);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(chb);
  bottom->addStretch();
  bottom->addWidget(bYes);
  bottom->addWidget(bAll);
  bottom->addWidget(bNo);
  auto* layout = new QVBoxLayout(this);
  // The stretch factor gives spare height to the wrapped text, not to the button row.
  layout->addWidget(l, 1);
  layout->addLayout(bottom);
}
