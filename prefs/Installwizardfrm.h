#pragma once
// The first-run installation wizard: four pages (user, bookmarks of other
// programs, default lists, completion) in a modal dialog. The rules live in
// velm::InstallWizardSteps; this form shows them.
#include "prefs/Installwizard.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace velm::prefs {

class TfrmInstallWizard : public QDialog {
  Q_OBJECT
 public:
  // Works on the global data module with the importers of this build.
  explicit TfrmInstallWizard(QWidget* owner = nullptr);
  // Tests give their own data module, importers and folder of default lists.
  TfrmInstallWizard(TdmKestrova& dm, velm::WizardImporters importers, const QString& defaultsFolder,
                    QWidget* owner = nullptr);
  ~TfrmInstallWizard() override;

  void FormCreate();
  void bNextClick();
  void bPrevClick();
  void bCloseClick();
  void eUserLoginExit();

  velm::InstallWizardSteps& Steps() { return *steps_; }

  QStackedWidget* Notebook1 = nullptr;
  QWidget* pButtons = nullptr;
  QPushButton* bPrev = nullptr;
  QPushButton* bNext = nullptr;
  QPushButton* bClose = nullptr;
  QLineEdit* eUserLogin = nullptr;
  QLineEdit* eUserPassword = nullptr;
  QLineEdit* eUserPassword2 = nullptr;
  QCheckBox* chbUserSave = nullptr;
  QCheckBox* chbImportIE = nullptr;
  QCheckBox* chbImportNetscape = nullptr;
  QCheckBox* chbImportVelmorant = nullptr;
  QCheckBox* chbDatabaseFavorites = nullptr;
  QCheckBox* chbDatabaseQK = nullptr;
  QCheckBox* chbDatabasePopups = nullptr;
  QCheckBox* chbDatabaseAds = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void ToSteps();
  void FromSteps();

  std::unique_ptr<velm::InstallWizardSteps> steps_;
  bool stepRunning_ = false;
};

}  // namespace velm::prefs
using velm::prefs::TfrmInstallWizard;

namespace velm {

// The data module's first-run hook: shows the wizard modally with `caption`
// and "Never ask me for name/password" only when `showUserSave`.
void RunInstallWizard(const QString& caption, bool showUserSave);

}  // namespace velm
