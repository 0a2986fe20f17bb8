#pragma once
// The browser's own find box: the text to find, Next, Previous, Match case
// and the count of matches, over the page it searches. Not modal; one per
// browser, made on first use (WebBrowser::ShowFindBox). Closed (Close, Esc,
// the window's own button), it clears the page's highlights of the matches.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velm::web {

class WebBrowser;
struct FindResult;

class FindBox : public QDialog {
  Q_OBJECT
 public:
  explicit FindBox(WebBrowser* browser);

  QLineEdit* eFind;
  QPushButton *bNext, *bPrevious, *bClose;
  QCheckBox* chbMatchCase;
  QLabel* lMatches;  // "2 of 5 matches", "No matches"

  // Finds the box's text again, forwards or backwards.
  void FindNext(bool backward);
  // The count text of a result.
  static QString MatchesText(const FindResult& result);

 signals:
  // The last search answered (tests wait for it).
  void Found(int active, int count);

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  WebBrowser* browser_;
  int search_ = 0;  // answers of older searches are dropped
};

}  // namespace velm::web
