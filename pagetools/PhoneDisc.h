#pragma once
// The telephone-directory program driven through its windows: started from
// the path its installation registers, its start-up dialog confirmed, one of
// its three indexes (name, phone number, ZIP code) shown and the look-up text
// typed into that index's edit box. Nothing is read back: the program shows
// its result itself. Every wait keeps the program's events running.
#include "pagetools/PhoneDiscDesktop.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QProcess;

namespace velm {
inline constexpr char kPhoneDiscKey[] = "\\Software\\infoUSA\\PhoneDisc";
inline constexpr char kPhoneDiscAppPath[] = "AppPath";
inline constexpr char kPhoneDiscCantActivate[] = "Can't activate PhoneDisc!";
}  // namespace velm

class TdmPhoneDisc : public QObject {
  Q_OBJECT
 public:
  // How long each step waits, in milliseconds (tests shorten them).
  struct Budgets {
    int mainWindow = 81400;   // the program's window "PhoneDisc"
    int startDialog = 40700;  // its start-up dialog
    int indexDialog = 4100;   // its index dialog once the start is confirmed
    int switchButton = 54300; // an index's switch button
    int editBox = 1000;       // the index's edit box
    int poll = 100;
  };

  // `desktop` null: the accessibility bus.
  explicit TdmPhoneDisc(QObject* owner = nullptr, std::unique_ptr<velm::PhoneDiscDesktop> desktop = nullptr);
  // Ends a program this module started.
  ~TdmPhoneDisc() override;

  // The program file, from the registry; empty when it is not installed.
  QString AppPath;
  bool Running = false;
  // 0 none, 1 name index, 2 phone number index, 3 ZIP code index.
  int IndexShown = 0;
  qint64 ProcessId = 0;
  velm::DesktopHandle MainWindow = 0, StartDialog = 0, NameEdit = 0, PhoneEdit = 0, ZipEdit = 0;
  Budgets Waits;

  void ReadPhoneDiscPath();
  // Starts or ends the program and updates "Run PhoneDisc" / "Close PhoneDisc".
  void SetPhoneDiscRunning(bool wanted);
  void OpenNameIndex();
  void OpenPhoneIndex();
  void OpenZipIndex();
  virtual void LookupCompany(const QString& text);
  // "(" removed and ")" turned into "-" (the first of each).
  virtual void LookupPhone(const QString& text);
  virtual void LookupZip(const QString& text);
  // Area codes are looked up in the phone number index.
  void LookupArea(const QString& text) { LookupPhone(text); }

  // Shows a message (a message box by default).
  std::function<void(const QString& text)> ShowMessage;
  // Sets the two actions' enabled states (the data module's actions by default).
  std::function<void(bool runEnabled, bool closeEnabled)> UpdateActions;

  velm::PhoneDiscDesktop& Desktop() { return *desktop_; }

 signals:
  // A start or an index step has ended (requests made meanwhile go on).
  void StepDone();

 private:
  void SetRunningNow(bool wanted);
  void StartPhoneDisc();
  void ClosePhoneDisc();
  void ShowActions();
  // Waits, with events running, until `found` answers true or `ms` pass.
  bool WaitFor(int ms, const std::function<bool()>& found);
  // Lets a request made during a start or an index step wait for it.
  void WaitWhileBusy();
  bool ProcessAlive() const;
  void FindPhoneDiscWindows();
  velm::DesktopHandle IndexDialog();
  velm::DesktopHandle PageDialog(velm::DesktopHandle indexDialog);
  void OpenIndex(int index, const QString& switchText, velm::DesktopHandle& edit);
  void Lookup(const QString& text, int index, velm::DesktopHandle& edit, const QString& notReady);

  std::unique_ptr<velm::PhoneDiscDesktop> desktop_;
  QProcess* process_ = nullptr;
  int busy_ = 0;
  // The last start was refused before anything ran (its reason was shown).
  bool startRefused_ = false;
};

extern TdmPhoneDisc* dmPhoneDisc;
