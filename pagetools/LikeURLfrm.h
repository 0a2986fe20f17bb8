#pragma once
// "URL Link Targeting": the user widens or narrows, at the separators of the
// selected link's address, the beginning that the links to launch or crawl
// must share, or edits it, and confirms it.
#include "shell/ShellDialog.h"

class QLineEdit;
class QPushButton;

namespace velm::shell {

class TfrmLikeURL : public velm::ShellDialog {
  Q_OBJECT
 public:
  explicit TfrmLikeURL(QWidget* owner);

  QLineEdit* eUrl;  // "User Selection", read-only
  QLineEdit* eSub;  // "Suggested Target"
  QPushButton *bLess, *bMore, *BitBtn3, *bOK, *bCancel;
  int CutPosition = 0;

  // The target becomes the first n characters of the address (1..its length).
  void SetCutPosition(int n);
  void bLessClick();
  void bMoreClick();
  void BitBtn3Click();
};

}  // namespace velm::shell
