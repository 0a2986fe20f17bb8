/*
 * Builds the question asked before a page adds a browsing event and translates between its radio
 * buttons and the numbers 0 to 2. The constructor lays out the widgets and leaves the address
 * label empty, so its text has to be set from outside with the two address helpers. The choice can
 * be preset and read back by number through the last two functions.
 */
#include "shell/Ebpromptfrm.h"

#include "platform/web/QuestionText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTextDocument>
#include <QVBoxLayout>

TfrmEBPrompt::TfrmEBPrompt(QWidget* owner) : velm::ShellDialog(owner) {
  setWindowTitle(QStringLiteral("New Browser Event"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  resize(303, 161);
  Label1 = new QLabel(QStringLiteral("The current web page you are on"), this);
  Label3 = new QLabel(QStringLiteral("page:"), this);
  lUrl = new QLabel(this);
  lUrl->setTextFormat(Qt::PlainText);  // the page's address is outside text
  Label2 = new QLabel(
      QStringLiteral("has requested to add a Browser Event to your Browser Event Manager.   Is this OK?"), this);
  Label2->setWordWrap(true);
  rbBEPrompt0 = new QRadioButton(QStringLiteral("Don't prompt me before adding event "), this);
  rbBEPrompt1 = new QRadioButton(QStringLiteral("Prompt me one time per page, before adding event "), this);
  rbBEPrompt2 = new QRadioButton(QStringLiteral("Prompt me before each event is added "), this);
  // The three buttons share this dialog as parent, so Qt keeps them exclusive: checking one
  // unchecks the others.
  rbBEPrompt1->setChecked(true);
  bYes = ResultButton(QStringLiteral("Yes"), velm::mrYes);
  bNo = ResultButton(QStringLiteral("No"), velm::mrNo);
  bYes->setDefault(true);

  auto* page = new QHBoxLayout;
  page->addWidget(Label3);
  page->addWidget(lUrl, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(bYes);
  buttons->addWidget(bNo);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addLayout(page);
  layout->addWidget(Label2);
  layout->addWidget(rbBEPrompt0);
  layout->addWidget(rbBEPrompt1);
  layout->addWidget(rbBEPrompt2);
  layout->addLayout(buttons);
}

namespace velm {

QString EventPromptAddress(const QString& url) {
  const QString line = velm::web::PlainQuestionAddress(url);
  // An address of 30 characters stays whole; one of 31 becomes 28 plus three dots.
  return line.size() > 30 ? line.left(28) + QStringLiteral("...") : line;
}

QString EventPromptToolTip(const QString& url) {
  return Qt::convertFromPlainText(velm::web::PlainQuestionAddress(url), Qt::WhiteSpaceNormal);
}

int CheckedEventPrompt(const TfrmEBPrompt& form) {
  // With neither 0 nor 2 checked the answer is 1, the constructor's preset.
  if (form.rbBEPrompt0->isChecked()) return 0;
  if (form.rbBEPrompt2->isChecked()) return 2;
  return 1;
}

// Numbers other than 0 and 2 fall to the middle choice, so a button is checked whatever number
// comes in.
void CheckEventPrompt(TfrmEBPrompt& form, int choice) {
  (choice == 0 ? form.rbBEPrompt0 : choice == 2 ? form.rbBEPrompt2 : form.rbBEPrompt1)->setChecked(true);
}

}  // namespace velm
