/*
 * Runs the first-run wizard's pages without touching any widget. The form copies its boxes into
 * the public fields, calls Next or Prev, and copies the resulting page, captions and focus back.
 * Next sends the current page to its step: the user step checks the name and password, writes the
 * session to the users table and the registry and logs the user in, and the two import steps call
 * the functions collected by AvailableImporters. A step moves on by changing Page, and a failure
 * leaves its box ticked so that the next click tries it again.
 */
#include "prefs/Installwizard.h"

#include "favorites/FavoritesFilesPorts.h"
#include "prefs/Adsfrm.h"
#include "prefs/Popupsfrm.h"

#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsTable.h"
#include "platform/core/ProgramFolder.h"
#include "platform/registry/Registry.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"
#include "store/md5class.h"

#include <QCoreApplication>

#include <stdexcept>

namespace velm {

namespace {

constexpr const char* kProgramKey = "\\Software\\Quillmarsh\\Velmorant";
constexpr const char* kLogNext = "TfrmInstallWizard::bNextClick Exception:\n";

// Gives the form in which a password is both stored and compared, so UserStep must use it on both
// paths. The named byte array keeps the UTF-8 buffer alive while SetText reads it.
QString DigestText(const QString& text) {
  CMD5 md5;
  const QByteArray bytes = text.toUtf8();
  md5.SetText(bytes.constData());
  return QString::fromLatin1(md5.GetDigestText());
}

// Leaves the query closed with its new text; the caller still has to set the parameters and open
// it.
void Select(TAdsQuery* query, const QString& sql) {
  query->Close();
  query->SQL.Clear();
  query->SQL.Add(sql);
}

// A box whose importer is missing can be neither checked nor used.
void Offer(WizardBox& box, bool available, bool checked) {
  box.enabled = available;
  box.checked = available && checked;
}

}  // namespace

// The functions keep a reference to the data module and bare pointers to the two forms, so they
// must not be called after those are gone. Which ones are filled in is decided at this call: a
// port installed later stays unoffered until the set is built again.
WizardImporters AvailableImporters(TdmKestrova& dm) {
  WizardImporters importers;
  // An invalid quick-keys file goes to the log only and a missing one is
  // skipped, so this load never holds the wizard.
  importers.LoadQK = [&dm](const QString& fileName) { dm.LoadQK(fileName); };
  // The default rule lists load through their managers, with the rules
  // table open around the load, asking nothing.
  const auto loadInto = [](velm::prefs::TBlockingManager* form) {
    return [form](const QString& fileName) {
      // With false, bLoadClick takes its file from this field instead of asking, so it has to be
      // set before the load.
      form->OpenDialogFileName = fileName;
      OpenEncryptedTable(form->Table());
      try {
        form->bLoadClick(false);
      } catch (...) {
        // The table is closed on failure too, and the error goes on to TryLoad, which logs it and
        // leaves the box ticked.
        CloseEncryptedTable(form->Table());
        throw;
      }
      CloseEncryptedTable(form->Table());
    };
  };
  if (frmPopups) importers.LoadPopups = loadInto(frmPopups);
  if (frmAds) importers.LoadAds = loadInto(frmAds);
  // The shipped favourites, a favourites file and the imports from other
  // browsers go through the favourites files once they are installed; until
  // then their boxes stay disabled.
  using namespace velm::favorites;
  if (favoritesFilesPort.Installed()) {
    importers.LoadDefaultBookmarks = [] { LoadDefaultBookmarks(velm::ExecutableFolder()); };
    importers.LoadFavoritesFromFile = [] {
      // The port is fetched again at each call; if it is gone the answer is false, which counts as
      // an import not completed.
      FavoritesFilesPort* files = favoritesFilesPort.Get();
      return files && files->LoadFavoritesFromFile(QString(), true);
    };
  }
  if (favoritesImportPort.Installed()) {
    importers.ImportIE = [] {
      FavoritesImportPort* p = favoritesImportPort.Get();
      return p && p->ImportShortcutFolder();
    };
    importers.ImportNetscape = [] {
      FavoritesImportPort* p = favoritesImportPort.Get();
      return p && p->ImportBookmarkFile();
    };
  }
  return importers;
}

InstallWizardSteps::InstallWizardSteps(TdmKestrova& dm, WizardImporters importers, QString defaultsFolder)
    : dm_(dm), importers_(std::move(importers)), defaultsFolder_(std::move(defaultsFolder)) {
  // The tests read the member because the parameter has already been moved from. Imports the user
  // must ask for start unticked, the default lists start ticked.
  Offer(ImportIE, bool(importers_.ImportIE), false);
  Offer(ImportNetscape, bool(importers_.ImportNetscape), false);
  Offer(ImportVelmorant, bool(importers_.LoadFavoritesFromFile), false);
  Offer(DatabaseFavorites, bool(importers_.LoadDefaultBookmarks), true);
  Offer(DatabaseQK, bool(importers_.LoadQK), true);
  Offer(DatabasePopups, bool(importers_.LoadPopups), true);
  Offer(DatabaseAds, bool(importers_.LoadAds), true);
  // The function holds this object's address, so a copy of the steps would still report through
  // the original.
  ShowMessage = [this](const QString& text) { dm_.UseDialogs().ShowMessage(nullptr, text); };
  ProcessMessages = [] { QCoreApplication::processEvents(); };
}

void InstallWizardSteps::LoginExit() { Login = Login.trimmed().toLower(); }

void InstallWizardSteps::Refuse(const char* message, WizardFocus focus) {
  ShowMessage(QString::fromUtf8(message));
  Focus = focus;
}

void InstallWizardSteps::Next() {
  Focus = WizardFocus::None;
  switch (Page) {
    case WizardPage::user: {
      bool done = false;
      try {
        done = UserStep();
      } catch (const std::exception& e) {
        // A table that cannot be read or written: the wizard stays on the
        // page and says why; the cause is in the log.
        dm_.WriteLog(MethodLogMessage(kLogNext, e));
        ShowMessage(QString::fromUtf8(kUserInfoError) + QStringLiteral("\n") + QString::fromUtf8(e.what()));
        Focus = WizardFocus::Login;
      }
      // A refused user step skips AfterStep and leaves the page as it is, with Focus naming the
      // box to correct.
      if (!done) return;
      break;
    }
    case WizardPage::fav:
      FavStep();
      break;
    case WizardPage::def:
      DefStep();
      break;
    case WizardPage::cpu:
      PrevVisible = true;
      Finished = true;
      break;
  }
  AfterStep();
}

void InstallWizardSteps::AfterStep() {
  // Page has already moved here, so this describes the page about to be shown: leaving def for cpu
  // hides Cancel and turns the caption to Finish.
  CancelVisible = Page != WizardPage::cpu;
  NextCaption = CancelVisible ? QStringLiteral("Next") : QStringLiteral("Finish");
}

void InstallWizardSteps::Prev() {
  // Relies on the pages being numbered in the order shown: from cpu (3) this goes to def (2).
  if (Page != WizardPage::user) Page = WizardPage(int(Page) - 1);
  // Previous is hidden on fav as well, so the button does not lead back to the user page after the
  // log-in.
  PrevVisible = Page != WizardPage::user && Page != WizardPage::fav;
  NextVisible = true;
  NextCaption = QStringLiteral("Next");
  CancelVisible = true;
}

// All checks of the input come before the first write, so a refusal there leaves the users table,
// the session and the registry untouched.
bool InstallWizardSteps::UserStep() {
  PrevVisible = false;
  Login = Login.trimmed();
  if (Login.isEmpty()) {
    Refuse(kLoginBlank, WizardFocus::Login);
    return false;
  }
  Login = Login.toLower().trimmed();
  const QString login = Login;
  // The table keeps 20 characters; a longer name is refused, never cut.
  if (login.size() > kUserNameSize) {
    Refuse(kLoginTooLong, WizardFocus::Login);
    return false;
  }
  if (Password.isEmpty()) {
    Refuse(kPasswordBlank, WizardFocus::Password);
    return false;
  }
  const QString digest = DigestText(Password);

  TAdsQuery* q = dm_.q;
  // The name is looked up alone first, to tell a new user from a known one with a wrong password.
  Select(q, QStringLiteral("select count(*) from users where username=:u"));
  q->ParamByName(QStringLiteral("u"))->SetAsString(login);
  q->Open();
  const bool exists = !q->IsEmpty() && q->Fields(0)->AsInteger() > 0;
  q->Close();

  int userId = 0;
  if (exists) {
    Select(q, QStringLiteral("select USERID from users where username=:u and password=:p"));
    q->ParamByName(QStringLiteral("u"))->SetAsString(login);
    q->ParamByName(QStringLiteral("p"))->SetAsString(digest);
    q->Open();
    // Zero stands for no matching row, so a usable USERID has to be positive.
    userId = q->IsEmpty() ? 0 : q->Fields(0)->AsInteger();
    q->Close();
    if (userId <= 0) {
      Refuse(kWrongPassword, WizardFocus::Login);
      return false;
    }
  } else if (Password2 != Password) {
    // The confirmation matters only for a new name; a known user's second box is ignored.
    Password.clear();
    Password2.clear();
    Refuse(kPasswordMismatch, WizardFocus::Password);
    return false;
  }

  const QString sessionId = dm_.MakeSessionId();
  TAdsTable* t = dm_.tblTemporary;
  // This table object is pointed at different tables, so it is closed before the name changes, and
  // any filter or index left on it is cleared so that Locate can see every user.
  CloseEncryptedTable(t);
  t->SetTableName(QStringLiteral("users"));
  t->SetFiltered(false);
  t->SetFilter(QString());
  t->SetIndexName(QString());
  OpenEncryptedTable(t);
  if (exists) {
    // The row was found by the query a moment ago but may have gone since.
    if (!t->Locate(QStringLiteral("USERID"), userId)) {
      CloseEncryptedTable(t);
      Refuse(kUserInfoError, WizardFocus::Login);
      return false;
    }
    t->Edit();
  } else {
    t->Append();
    t->FieldByName(QStringLiteral("PASSWORD"))->SetAsString(digest);
    t->FieldByName(QStringLiteral("USERNAME"))->SetAsString(login);
    t->FieldByName(QStringLiteral("ADMIN"))->SetAsBoolean(false);
    t->FieldByName(QStringLiteral("ADVANCED_AUDIT"))->SetAsBoolean(false);
  }
  try {
    t->FieldByName(QStringLiteral("SESSION"))->SetAsString(sessionId);
    t->FieldByName(QStringLiteral("SESSION_LASTACCESS"))->SetAsDateTime(dm_.Now());
    t->Post();
  } catch (...) {
    // Drops the half-made record before closing; Next then logs the error and shows it.
    t->Cancel();
    CloseEncryptedTable(t);
    throw;
  }
  // The data module learns of the session only after Post has succeeded. SetCurrentUser is given
  // the table while it is still open on the user's row, so the close must come after it.
  dm_.SessionId = sessionId;
  dm_.UserName = login;
  dm_.SetCurrentUser(t);
  CloseEncryptedTable(t);
  if (exists) dm_.FirstStart = false;

  WriteUserRegistry(login);
  Page = WizardPage::fav;
  return true;
}

void InstallWizardSteps::WriteUserRegistry(const QString& login) {
  // The user stays logged in when this fails; the failure goes to the log.
  try {
    TRegistry reg;
    if (!reg.OpenKey(QLatin1String(kProgramKey), true))
      throw std::runtime_error("the key Software\\Quillmarsh\\Velmorant cannot be opened");
    reg.WriteString(QStringLiteral("username"), login);
    reg.WriteString(QStringLiteral("session_id"), dm_.SessionId);
    // A ticked box counts only while it is visible; otherwise 0 is written.
    reg.WriteString(QStringLiteral("session_unexpired"),
                    UserSaveVisible && UserSave ? QStringLiteral("1") : QStringLiteral("0"));
  } catch (const std::exception& e) {
    dm_.WriteLog(MethodLogMessage(kLogNext, e));
  }
}

// Each import has its own try, so one failing does not keep the others from running.
void InstallWizardSteps::FavStep() {
  if (ImportIE.checked && importers_.ImportIE) {
    try {
      if (importers_.ImportIE()) ImportIE.checked = false;
    } catch (const std::exception& e) {
      dm_.WriteLog(MethodLogMessage(kLogNext, e));
    }
  }
  if (ImportNetscape.checked && importers_.ImportNetscape) {
    try {
      if (importers_.ImportNetscape()) ImportNetscape.checked = false;
    } catch (const std::exception& e) {
      dm_.WriteLog(MethodLogMessage(kLogNext, e));
    }
  }
  if (ImportVelmorant.checked && importers_.LoadFavoritesFromFile) {
    try {
      if (importers_.LoadFavoritesFromFile()) ImportVelmorant.checked = false;
    } catch (const std::exception& e) {
      dm_.WriteLog(MethodLogMessage(kLogNext, e));
    }
  }
  PrevVisible = false;
  // With two boxes ticked and one import completed, the page stays and the next click runs only
  // the other. Unticking a box gives that import up.
  if (!ImportIE.checked && !ImportNetscape.checked && !ImportVelmorant.checked) {
    Page = WizardPage::def;
    PrevVisible = true;
  }
}

QString InstallWizardSteps::DefaultList(const char* name) const {
  return JoinPath(defaultsFolder_, QString::fromLatin1(name));
}

bool InstallWizardSteps::TryLoad(const char* what, const std::function<void()>& load) {
  bool ok = false;
  try {
    load();
    ok = true;
  } catch (const std::exception& e) {
    dm_.WriteLog(MethodLogMessage(kLogNext, e) + QStringLiteral(" (") + QString::fromLatin1(what) +
                 QStringLiteral(")"));
  }
  // Runs after a failed load too, so the window repaints between lists either way.
  if (ProcessMessages) ProcessMessages();
  return ok;
}

// The load is the last operand of each condition, so it runs only for a ticked box with an
// importer, and the box is cleared only when it succeeds.
void InstallWizardSteps::DefStep() {
  if (DatabaseFavorites.checked && importers_.LoadDefaultBookmarks &&
      TryLoad("default bookmarks", importers_.LoadDefaultBookmarks))
    DatabaseFavorites.checked = false;
  if (DatabaseQK.checked && importers_.LoadQK &&
      TryLoad("default quick keys", [this] { importers_.LoadQK(DefaultList("default_quickkeys.xml")); }))
    DatabaseQK.checked = false;
  if (DatabasePopups.checked && importers_.LoadPopups &&
      TryLoad("default pop-up rules", [this] { importers_.LoadPopups(DefaultList("default_popups.xml")); }))
    DatabasePopups.checked = false;
  if (DatabaseAds.checked && importers_.LoadAds &&
      TryLoad("default ad rules", [this] { importers_.LoadAds(DefaultList("default_ads.xml")); }))
    DatabaseAds.checked = false;
  PrevVisible = true;
  // Only the favourites box holds the page; the other lists may fail and stay ticked while the
  // wizard goes on. Without a favourites importer that box was never ticked, so it does not block.
  if (!DatabaseFavorites.checked) Page = WizardPage::cpu;
}

}  // namespace velm
