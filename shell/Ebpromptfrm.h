#pragma once
// The question before a web page adds a browsing event: the page's address,
// the three prompting choices and Yes/No. The caller reads the checked choice.
#include "shell/ShellDialog.h"

class QLabel;
class QRadioButton;

namespace velm::shell {

class TfrmEBPrompt : public velm::ShellDialog {
  Q_OBJECT
 public:
  explicit TfrmEBPrompt(QWidget* owner);

  QLabel* Label1;
  QLabel* Label3;
  QLabel* lUrl;
  QLabel* Label2;
  QRadioButton* rbBEPrompt0;
  QRadioButton* rbBEPrompt1;
  QRadioButton* rbBEPrompt2;
  QPushButton* bYes;  // result 6
  QPushButton* bNo;   // result 7
};

}  // namespace velm::shell
using velm::shell::TfrmEBPrompt;

namespace velm {
// The address as the prompt shows it: one plain line (PlainQuestionAddress,
// as every question shows a page's address), its first 28 characters and
// "..." when it is longer than 30.
QString EventPromptAddress(const QString& url);
// The whole address as the prompt's tool tip shows it: the same plain line,
// never read as markup.
QString EventPromptToolTip(const QString& url);
// Number of the checked choice (0, 1 or 2) / checks the choice of a number.
int CheckedEventPrompt(const TfrmEBPrompt& form);
void CheckEventPrompt(TfrmEBPrompt& form, int choice);
}  // namespace velm
