#pragma once
// The rules of the first-run installation wizard, apart from its form: the
// four pages and their buttons, the user step (new or existing user, session,
// registry values) and the imports of the bookmark and default-list pages.
// The form copies its boxes in before a step and the state back after it.
#include <QString>

#include <functional>

class TdmKestrova;

namespace velm {

enum class WizardPage { user = 0, fav = 1, def = 2, cpu = 3 };

// Where the focus goes after a refused user step.
enum class WizardFocus { None, Login, Password };

// One check box of the bookmark and default-list pages. A box whose importer
// is not available stays unchecked and disabled: no import is pretended.
struct WizardBox {
  bool checked = false;
  bool enabled = true;
};

// The importers the wizard calls. An empty one is not part of this build.
// The bookmark imports answer whether the import completed; the loads of the
// default lists throw on an error their reader does not handle itself.
struct WizardImporters {
  std::function<bool()> ImportIE;               // TfrmFavoritesImport::bIEClick, then Imported
  std::function<bool()> ImportNetscape;         // TfrmFavoritesImport::bNNClick, then Imported
  std::function<bool()> LoadFavoritesFromFile;  // asks for the program's own bookmark file
  std::function<void()> LoadDefaultBookmarks;
  std::function<void(const QString& fileName)> LoadQK;
  std::function<void(const QString& fileName)> LoadPopups;  // TfrmPopups::bLoadClick with tblPopups open
  std::function<void(const QString& fileName)> LoadAds;     // TfrmAds::bLoadClick with tblAds open
};

// The importers of this build for the data module `dm`.
WizardImporters AvailableImporters(TdmKestrova& dm);

inline constexpr int kUserNameSize = 20;  // USERNAME of table users

inline constexpr const char* kLoginBlank = "Login field is blank";
inline constexpr const char* kPasswordBlank = "Password field is blank";
inline constexpr const char* kWrongPassword =
    "User with this username is already registered and password is incorrect for this user";
inline constexpr const char* kPasswordMismatch = "Password and confirmation do not match";
inline constexpr const char* kUserInfoError = "Error reading user info!";
inline constexpr const char* kLoginTooLong = "Login ID is too long: it may have at most 20 characters";

class InstallWizardSteps {
 public:
  // `defaultsFolder` holds the default lists (the program's folder).
  InstallWizardSteps(TdmKestrova& dm, WizardImporters importers, QString defaultsFolder);

  // "Next": the step of the page shown.
  void Next();
  // "Previous": one page back, never before the first.
  void Prev();
  // The focus leaves the log-in box.
  void LoginExit();

  // ---- State shown by the form ---------------------------------------------
  WizardPage Page = WizardPage::user;
  QString Login, Password, Password2;
  bool UserSaveVisible = true;  // "Never ask me for name/password"
  bool UserSave = false;
  WizardBox ImportIE, ImportNetscape, ImportVelmorant;
  WizardBox DatabaseFavorites, DatabaseQK, DatabasePopups, DatabaseAds;
  bool PrevVisible = false;
  bool NextVisible = true;
  bool CancelVisible = true;
  QString NextCaption = QStringLiteral("Next");
  WizardFocus Focus = WizardFocus::None;
  bool Finished = false;  // "Finish" on the last page: the dialog closes with OK

  // A message to the user (the data module's dialogs unless replaced).
  std::function<void(const QString&)> ShowMessage;
  // Lets the window repaint between the loads of the default lists.
  std::function<void()> ProcessMessages;

 private:
  bool UserStep();   // false when refused
  void FavStep();
  void DefStep();
  void AfterStep();
  void WriteUserRegistry(const QString& login);
  void Refuse(const char* message, WizardFocus focus);
  QString DefaultList(const char* name) const;
  // Runs one load; true when it returned without an error (which is logged).
  bool TryLoad(const char* what, const std::function<void()>& load);

  TdmKestrova& dm_;
  WizardImporters importers_;
  QString defaultsFolder_;
};

}  // namespace velm
