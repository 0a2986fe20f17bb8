/*
 * Builds the dialog and turns the typed text into the address its caller reads. Typing and
 * browsing both end in the edit box, whose change signal switches OK on or off and clears an old
 * error. Accepting converts the text with velm::FileOpenAddress: an error is shown in place,
 * otherwise the result is stored before the dialog closes.
 */
#include "pagetools/OpenDialogfrm.h"

#include "shell/MainfrmAddressRules.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm::shell {

TfrmOpenDialog::TfrmOpenDialog(QWidget* owner) : ShellDialog(owner) {
  setObjectName(QStringLiteral("frmOpenDialog"));
  setWindowTitle(QStringLiteral("Open"));
  auto* label = new QLabel(QStringLiteral("Enter url for internet document or folder:"), this);
  eURL = new QLineEdit(this);
  eURL->setObjectName(QStringLiteral("eURL"));
  label->setBuddy(eURL);
  chbNewPage = new QCheckBox(QStringLiteral("Open in new page"), this);
  bOpen = ResultButton(QStringLiteral("OK"), QDialog::Accepted);
  bOpen->setObjectName(QStringLiteral("bOpen"));
  bOpen->setDefault(true);
  bCancel = ResultButton(QStringLiteral("Cancel"), QDialog::Rejected);
  Button2 = new QPushButton(QStringLiteral("Browse"), this);
  // Otherwise Browse would become the button that Enter presses while it has the focus.
  Button2->setAutoDefault(false);
  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setNameFilters({QStringLiteral("HTML files (*.htm*)"), QStringLiteral("Text files (*.txt)"),
                               QStringLiteral("GIF files (*.gif)"), QStringLiteral("JPEG files (*.jpg)"),
                               QStringLiteral("PNG files (*.png)"), QStringLiteral("All types (*)")});

  lError = new QLabel(this);
  lError->setObjectName(QStringLiteral("lError"));
  lError->setTextFormat(Qt::PlainText);  // the text holds what was typed
  lError->setWordWrap(true);
  lError->hide();

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(chbNewPage);
  buttons->addStretch();
  buttons->addWidget(bOpen);
  buttons->addWidget(bCancel);
  buttons->addWidget(Button2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(eURL);
  layout->addWidget(lError);
  layout->addLayout(buttons);
  // The error label is hidden at this point, so the height leaves it no room; done() and
  // eURLChange() measure again when it appears or goes.
  setFixedSize(480, sizeHint().height());

  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(eURL, &QLineEdit::textChanged, this, [this] { eURLChange(); });
  // An empty address opens nothing: OK waits for one.
  eURLChange();
}

void TfrmOpenDialog::eURLChange() {
  const QString text = eURL->text();
  bool blank = true;
  // One visible character is enough: "  a" enables OK, while blanks, tabs and control characters
  // alone leave it off.
  for (const QChar c : text)
    if (c.unicode() > 0x20 && c.unicode() != 0x7f && !c.isSpace()) blank = false;
  bOpen->setEnabled(!blank);
  if (!lError->isHidden()) {
    lError->hide();
    setFixedSize(480, sizeHint().height());
  }
}

// Returning before the base call is what keeps the dialog open after an error. Any result but
// Accepted skips the conversion and leaves address_ as it was.
void TfrmOpenDialog::done(int result) {
  if (result == QDialog::Accepted) {
    const velm::OpenAddress open = velm::FileOpenAddress(eURL->text());
    if (!open.error.isEmpty()) {
      lError->setText(open.error);
      lError->show();
      setFixedSize(480, sizeHint().height());
      eURL->setFocus();
      return;
    }
    address_ = open.address;
  }
  ShellDialog::done(result);
}

void TfrmOpenDialog::Button2Click() {
  if (OpenDialog1->exec() != QDialog::Accepted) return;
  const QStringList files = OpenDialog1->selectedFiles();
  // Setting the text sends textChanged when it differs, so a chosen file passes through
  // eURLChange() like typed text.
  if (!files.isEmpty()) eURL->setText(files.first());
}

}  // namespace velm::shell
