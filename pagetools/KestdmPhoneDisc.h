#pragma once
// The data module's PhoneDisc actions: run and close the directory program,
// and the four look-ups that ask for their value in an input box, each
// offering the value entered last time (kept for the run only). The actions
// are children of dmKestrova, where the menus and the side panel find them
// by name.
#include <QObject>
#include <QString>

#include <functional>

class QAction;

class TdmKestrovaPhoneDisc : public QObject {
  Q_OBJECT
 public:
  // Made under `dataModule` (dmKestrova in the program).
  explicit TdmKestrovaPhoneDisc(QObject* dataModule);
  ~TdmKestrovaPhoneDisc() override;

  QAction *aPhoneDiscRun, *aPhoneDiscClose, *aPhoneDiscLookupPhone, *aPhoneDiscLookupCompany, *aPhoneDiscLookupZip,
      *aPhoneDiscLookupArea;
  QString LastPhoneLookup, LastCompanyLookup, LastZipLookup, LastAreaLookup;

  void aPhoneDiscRunExecute();
  void aPhoneDiscCloseExecute();
  void aPhoneDiscLookupPhoneExecute();
  void aPhoneDiscLookupCompanyExecute();
  void aPhoneDiscLookupZipExecute();
  void aPhoneDiscLookupAreaExecute();

  // An input box with its default in `value`; false when cancelled.
  std::function<bool(const QString& caption, const QString& prompt, QString& value)> InputQuery;
  // A Yes/No question; true on Yes.
  std::function<bool(const QString& question)> Confirm;

 private:
  void AskAndLookUp(const QString& caption, const QString& prompt, QString& last,
                    void (*lookUp)(const QString& value));
};

// The one instance, made with the data module's actions before the main
// window builds its bars.
extern TdmKestrovaPhoneDisc* dmKestrovaPhoneDisc;
