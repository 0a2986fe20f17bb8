/*
 * Builds the script-error notice and folds its details in and out. The constructor lays out all
 * the controls with the details frame hidden; pPrevClick then shows or hides the frame and changes
 * the form's height to match, with tag_ holding the current state. The text box starts empty and
 * the check boxes are not acted on here.
 */
#include "shell/Scripterrorfrm.h"

#include "shell/Tabu.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TfrmScriptError::TfrmScriptError(QWidget* owner) : velm::ShellDialog(owner) {
  setWindowTitle(velm::PageSettings().ProductTitle);
  setStyleSheet(QStringLiteral("TfrmScriptError { background: white; border: 1px solid black; }"));
  Label1 = new QLabel(QStringLiteral("Velmorant has detected problems with this web page. It may not function or "
                                     "display correctly."),
                      this);
  Label1->setWordWrap(true);
  chbShowDialog = new QCheckBox(QStringLiteral("Always display this message then a web page contains errors"), this);
  chbShowDialog->setChecked(true);
  chbNoScripts = new QCheckBox(QStringLiteral("Do not run scripts on this page"), this);
  pDetails = new QFrame(this);
  mm = new QPlainTextEdit(pDetails);
  mm->setReadOnly(true);
  mm->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* detailsLayout = new QVBoxLayout(pDetails);
  detailsLayout->setContentsMargins(0, 0, 0, 0);
  detailsLayout->addWidget(mm);
  // A fixed height gives the same number whether the frame is shown or hidden. The form starts at
  // 211 - 120 = 91 high, which ShellDialog::showEvent raises if the text needs more.
  pDetails->setFixedHeight(120);
  pDetails->hide();
  auto* line = new QFrame(this);
  line->setFixedHeight(5);
  line->setStyleSheet(QStringLiteral("background: #FFCC33;"));  // colour 3394815 (BGR)
  pPrev = new QPushButton(QStringLiteral("Show Details"), this);
  connect(pPrev, &QPushButton::clicked, this, &TfrmScriptError::pPrevClick);
  // Gives the same result as closing the window, which ShellDialog::reject also answers with
  // mrCancel.
  bClose = ResultButton(QStringLiteral("Close"), velm::mrCancel);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pPrev);
  buttons->addStretch();
  buttons->addWidget(bClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(chbShowDialog);
  layout->addWidget(chbNoScripts);
  layout->addWidget(pDetails);
  layout->addWidget(line);
  layout->addLayout(buttons);
  // Opens with the details hidden: the form is shorter by their height.
  resize(487, 211 - pDetails->height());
}

void TfrmScriptError::pPrevClick() {
  // Works from the current size, so a size the user has chosen is kept apart from the frame's
  // height.
  if (tag_ == 0) {
    resize(width(), height() + pDetails->height());
    pDetails->show();
    pPrev->setText(QStringLiteral("Hide details <<"));
    tag_ = 1;
  } else {
    // Hidden before the form shrinks, because a visible frame counts towards the layout's minimum
    // height.
    pDetails->hide();
    resize(width(), std::max(0, height() - pDetails->height()));
    pPrev->setText(QStringLiteral("Show details >>"));
    tag_ = 0;
  }
}
