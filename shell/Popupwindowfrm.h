#pragma once
// The window of a page that a web site opened as a pop-up: one browser, its
// events handed to the main window's page handlers, and a button that moves
// the page into a tab of the main window.
#include <QMainWindow>

class TEmbeddedWB;
class TWidget;

namespace velm::web {
class WebBrowser;
}

namespace velm::shell {

class TfrmPopupWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Hidden until the page's first navigation passes the pop-up rules. The
  // creator sets the page id as Web's Tag.
  TfrmPopupWindow();
  ~TfrmPopupWindow() override;

  QWidget* Panel1;
  TEmbeddedWB* Web;  // null once the page moved into a tab
  TWidget* Widget1;

  void FormCreate();
  void Widget1Click();
  // The page asked to close its window, or quit.
  void WebCloseQuery();
  void EventsWindowResize(const QRect& geometry);
  // Closes the window when it never showed a page and its navigation was
  // refused or ended in a download, once nothing waits for the user.
  void CloseIfNothingShown();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // No page shown, nothing waits for the user, and the page shows nothing yet.
  bool MayCloseForNothingShown() const;
  bool nothingToShow_ = false;  // a navigation was refused or ended in a download
};

}  // namespace velm::shell
