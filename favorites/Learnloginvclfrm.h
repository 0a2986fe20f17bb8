#pragma once
// The Login Page Wizard: one tab per form of a favourite's log-in page, one
// coloured row per element, and OK storing the ticked rows as the
// favourite's learned log-in form.
//
//   LoginWizard wizard(dm, store);
//   wizard.LearnLoginPage(dbid);   // opens the page when needed, then the window
#include "favorites/LoginData.h"
#include "favorites/LoginWizardRows.h"
#include "favorites/LoginWizardPort.h"
#include "shell/ShellDialog.h"

#include <QList>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;
class QTabWidget;
class QWidget;
class TdmKestrova;

namespace velm::favorites {

class FavoritesStore;

inline constexpr const char* kMsgSpecifyUrl = "Please specify correct URL for this favorite item!";
inline constexpr const char* kMsgOneSubmit = "Only one submit control must be checked!";
inline constexpr const char* kMsgNoSubmit =
    "No submit element was chosen.  This form will NOT be submitted unless you choose a submit element. (Like a "
    "\"SUBMIT\" button). Proceed?";
inline constexpr const char* kMsgLinkNotFound = "Link not found.";
inline constexpr const char* kMsgLoadingToLearn = "Loading URL to learn....";
inline constexpr const char* kMsgPageToLearnFailed = "The page to learn could not be opened: ";

// The row colours (0x00BBGGRR) by kind; -1 for the face colour of buttons.
int WizardRowColor(const QString& kind);

class TfrmLearnLoginVCL : public velm::ShellDialog {
  Q_OBJECT
 public:
  TfrmLearnLoginVCL(TdmKestrova* dm, FavoritesStore* store, QWidget* owner);
  ~TfrmLearnLoginVCL() override;

  int LinkId = 0;
  int PageId = 0;

  QTabWidget* pc;
  QCheckBox* chbLoginWizardExpert;
  QPushButton* BitBtn1;  // OK
  QPushButton* BitBtn2;  // Cancel
  QPushButton* BitBtn3;  // Help
  QList<QLabel*> Legend;

  // Rebuilds the tabs and rows from the page; false when it could not.
  bool Build(int pageId, int linkId, const QString& title);
  // True while the rows are being read from the page (the engine's answers
  // are awaited with the program running).
  bool Building() const { return building_; }
  void BitBtn1Click();

  // The widgets of a row, for the OK step and for tests.
  struct RowWidgets {
    QWidget* row = nullptr;
    QCheckBox* chosen = nullptr;
    QWidget* value = nullptr;  // the value control; null for kinds without one
    QList<QWidget*> radios;
  };
  const QList<RowWidgets>& Rows(int tab) const { return rows_[tab]; }
  const WizardForm& Form(int tab) const { return forms_[tab]; }

  std::function<void(const QString&)> Message;
  std::function<bool(const QString&)> Confirm;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void chbLoginWizardExpertClick();
  void ShowLegend();
  QWidget* MakeRow(const WizardRow& row, RowWidgets& widgets);
  WizardChoice ChoiceOf(const WizardRow& row, const RowWidgets& widgets) const;
  void Tick(QObject* control);
  void Say(const QString& text);
  void SaveExpertMode();

  TdmKestrova* dm_;
  FavoritesStore* store_;
  QString title_;
  bool building_ = false;
  QList<WizardForm> forms_;
  QList<QList<RowWidgets>> rows_;
};

// The command and the port: brings the favourite's log-in page up (the
// active page when it shows it already) and the wizard over it.
class LoginWizard : public LoginPageWizardPort {
 public:
  LoginWizard(TdmKestrova* dm, FavoritesStore* store) : dm_(dm), store_(store) {}
  ~LoginWizard() override;
  void LearnLoginPage(int dbid) override;
  // The page that shows the favourite's log-in page; 0 when there is nothing to learn.
  int OpenPageToLearn(int dbid);
  // Builds the window for the page and shows it modally; true on OK.
  bool BuildLoginWizardForm(int pageId, int dbid);

  std::function<void(const QString&)> Message;
  // Called with the window before it is shown modally (tests drive it from here).
  std::function<void(TfrmLearnLoginVCL*)> OnShow;
  // Called with the favourite whose log-in form was stored (the trees show its key).
  std::function<void(int dbid)> Learned;
  TfrmLearnLoginVCL* Window() const { return window_; }

 private:
  void Say(const QString& text);
  TdmKestrova* dm_;
  FavoritesStore* store_;
  QPointer<TfrmLearnLoginVCL> window_;  // owned by the main window when there is one
};

}  // namespace velm::favorites
