/*
 * Provides the menu actions that start and close PhoneDisc and look up a phone number, company,
 * ZIP code or area code in it. The constructor makes the actions and connects each to its handler
 * through Guard. The four look-ups share AskAndLookUp, which asks for a value, remembers it for
 * the next time and passes it on to dmPhoneDisc. Each handler tests that global pointer at the
 * time of use, so without the module a command does nothing.
 */
#include "pagetools/KestdmPhoneDisc.h"

#include "pagetools/PhoneDisc.h"
#include "platform/core/Guard.h"
#include "shell/Mainfrm.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>

TdmKestrovaPhoneDisc* dmKestrovaPhoneDisc = nullptr;

namespace {

// The owner deletes the action. Without a hint no tip is set, and Qt derives the tool tip from the
// caption.
QAction* MakeAction(QObject* owner, const char* name, const QString& caption, const QString& hint = QString()) {
  auto* a = new QAction(caption, owner);
  a->setObjectName(QLatin1String(name));
  if (!hint.isEmpty()) {
    a->setToolTip(hint);
    a->setStatusTip(hint);
  }
  return a;
}

}  // namespace

TdmKestrovaPhoneDisc::TdmKestrovaPhoneDisc(QObject* dataModule) : QObject(dataModule) {
  setObjectName(QStringLiteral("PhoneDiscActions"));
  aPhoneDiscRun = MakeAction(this, "aPhoneDiscRun", QStringLiteral("Run PhoneDisc"),
                             QStringLiteral("Run PhoneDisc external program"));
  aPhoneDiscClose =
      MakeAction(this, "aPhoneDiscClose", QStringLiteral("Close PhoneDisc"), QStringLiteral("Close PhoneDisc program"));
  aPhoneDiscLookupPhone = MakeAction(this, "aPhoneDiscLookupPhone", QStringLiteral("Lookup phone number"));
  aPhoneDiscLookupCompany = MakeAction(this, "aPhoneDiscLookupCompany", QStringLiteral("Lookup company name"));
  aPhoneDiscLookupZip = MakeAction(this, "aPhoneDiscLookupZip", QStringLiteral("Lookup ZIP code"));
  aPhoneDiscLookupArea = MakeAction(this, "aPhoneDiscLookupArea", QStringLiteral("Lookup Area code"));
  // Not running until started.
  aPhoneDiscClose->setEnabled(false);

  // Pairs each action with its method, so that one loop can connect them all under the same Guard.
  const std::pair<QAction*, void (TdmKestrovaPhoneDisc::*)()> handlers[] = {
      {aPhoneDiscRun, &TdmKestrovaPhoneDisc::aPhoneDiscRunExecute},
      {aPhoneDiscClose, &TdmKestrovaPhoneDisc::aPhoneDiscCloseExecute},
      {aPhoneDiscLookupPhone, &TdmKestrovaPhoneDisc::aPhoneDiscLookupPhoneExecute},
      {aPhoneDiscLookupCompany, &TdmKestrovaPhoneDisc::aPhoneDiscLookupCompanyExecute},
      {aPhoneDiscLookupZip, &TdmKestrovaPhoneDisc::aPhoneDiscLookupZipExecute},
      {aPhoneDiscLookupArea, &TdmKestrovaPhoneDisc::aPhoneDiscLookupAreaExecute}};
  // The lambda takes its own copy of the method pointer, because this array is gone by the time an
  // action is triggered.
  for (const auto& [action, handler] : handlers)
    connect(action, &QAction::triggered, this,
            [this, handler = handler] { velm::Guard(__LINE__, ": TdmKestrova:: Exception:\n", [&] { (this->*handler)(); }); });

  // Without a main window the result is false, which AskAndLookUp treats like a cancelled box.
  InputQuery = [](const QString& caption, const QString& prompt, QString& value) {
    return frmMain && frmMain->UseDialogs().InputQuery(frmMain, caption, prompt, value);
  };
  Confirm = [](const QString& question) {
    return QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Confirm"), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
}

TdmKestrovaPhoneDisc::~TdmKestrovaPhoneDisc() {
  // Another instance may have taken over the pointer, so it is cleared only when it still refers
  // to this one.
  if (dmKestrovaPhoneDisc == this) dmKestrovaPhoneDisc = nullptr;
}

void TdmKestrovaPhoneDisc::aPhoneDiscRunExecute() {
  if (dmPhoneDisc) dmPhoneDisc->SetPhoneDiscRunning(true);
}

void TdmKestrovaPhoneDisc::aPhoneDiscCloseExecute() {
  // The pointer is tested after the question, because events are processed while the box is open
  // and the module may have gone by then.
  if (Confirm && Confirm(QStringLiteral("Are you sure?")) && dmPhoneDisc) dmPhoneDisc->SetPhoneDiscRunning(false);
}

// `last` is both the text first offered and the place where the answer is kept. If it holds "123"
// and the user enters "456", it becomes "456" before the look-up runs, so it survives a failing
// look-up. An emptied box clears it and looks nothing up. `lookUp` is a plain function pointer, so
// the lambdas passed in cannot capture anything and reach the module through its global.
void TdmKestrovaPhoneDisc::AskAndLookUp(const QString& caption, const QString& prompt, QString& last,
                                        void (*lookUp)(const QString& value)) {
  QString value = last;
  // A cancelled box keeps the remembered value and looks nothing up.
  if (!InputQuery || !InputQuery(caption, prompt, value)) return;
  last = value;
  if (!value.isEmpty()) lookUp(value);
}

void TdmKestrovaPhoneDisc::aPhoneDiscLookupPhoneExecute() {
  AskAndLookUp(QStringLiteral("Phone number lookup"), QStringLiteral("Enter phone number:"), LastPhoneLookup,
               [](const QString& v) {
                 if (dmPhoneDisc) dmPhoneDisc->LookupPhone(v);
               });
}

void TdmKestrovaPhoneDisc::aPhoneDiscLookupCompanyExecute() {
  AskAndLookUp(QStringLiteral("Company name lookup"), QStringLiteral("Enter company name:"), LastCompanyLookup,
               [](const QString& v) {
                 if (dmPhoneDisc) dmPhoneDisc->LookupCompany(v);
               });
}

void TdmKestrovaPhoneDisc::aPhoneDiscLookupZipExecute() {
  AskAndLookUp(QStringLiteral("ZIP code lookup"), QStringLiteral("Enter ZIP code:"), LastZipLookup,
               [](const QString& v) {
                 if (dmPhoneDisc) dmPhoneDisc->LookupZip(v);
               });
}

void TdmKestrovaPhoneDisc::aPhoneDiscLookupAreaExecute() {
  AskAndLookUp(QStringLiteral("Area code lookup"), QStringLiteral("Enter area code:"), LastAreaLookup,
               [](const QString& v) {
                 if (dmPhoneDisc) dmPhoneDisc->LookupArea(v);
               });
}
