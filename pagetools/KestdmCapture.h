#pragma once
// The data module's capture, peel and X-Ray commands: capture sessions into
// a result tab of the spider panel, the e-mail exclusions memo of that panel
// and its per-user storage, Peel, Peel all, Peel & Iterate and X-Ray.
#include "pagetools/CaptureSession.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QRect;
class QPlainTextEdit;
class QTreeWidget;
class QWidget;
class TdmKestrova;
class TqenTabSheet;

namespace velm::pagetools {

class TKestrovaCapture : public QObject {
  Q_OBJECT
 public:
  explicit TKestrovaCapture(TdmKestrova* dm);
  ~TKestrovaCapture() override;

  QAction *aCaptureSessionStart, *aCaptureSessionStop, *aFlipOne, *aFlipAll, *aFlipIterate;

  // The session state (TdmKestrova's CaptureSession* fields).
  TCaptureSession Session;
  QPointer<TqenTabSheet> CaptureSessionTab;
  QPointer<QTreeWidget> CaptureSessionList;
  bool CaptureSessionActive() const { return Session.Active; }

  void SetCaptureSession(bool on);
  void aCaptureSessionStartExecute() { SetCaptureSession(true); }
  void aCaptureSessionStopExecute() { SetCaptureSession(false); }
  void CaptureEmailsFromText(const QString& text);
  void SessionReminder(int count);
  void aFlipOneExecute();
  void aFlipAllExecute();
  void aFlipIterateExecute();
  void aToolsXrayExecute();

  // The exclusions: the memo's text is the working copy, kept here while the
  // main window has no memo yet.
  QString EmailExclusions() const;
  void SetEmailExclusions(const QString& text);
  // Reads the user's stored exclusions into the memo; true when they were
  // read. A failure is said once (ShowNotice) and leaves the memo empty and
  // read-only: nothing of it is saved over the stored ones.
  bool LoadEmailExclusions();
  // Stores the memo for the user, unless the user's stored ones could not be read.
  void SaveEmailExclusions();
  bool EmailExclusionsLoaded() const { return exclusionsLoaded_; }
  // Puts the memo "Email exclusions" into the spider panel once the main window exists.
  void AttachToMainWindow();

  // Dialogs, replaced by tests.
  std::function<bool(const QString& text)> ConfirmYesNo;
  std::function<bool(const QString& caption, const QString& prompt, QString& value)> InputQuery;
  std::function<void(const QString& text)> ShowMessage;
  // A message that lets its caller go on (the start shows it and continues).
  std::function<void(const QString& text)> ShowNotice;

 private:
  TqenTabSheet* AddSpiderTab(const QString& caption);
  void PaintSpiderTab(int tabIndex, const QRect& rect, bool active);

  TdmKestrova* dm_;
  QString exclusions_;
  bool exclusionsLoaded_ = false;  // the memo holds the user's stored exclusions
  QPointer<QPlainTextEdit> memo_;
  std::unique_ptr<ResultRows> rows_;
};

extern TKestrovaCapture* dmKestrovaCapture;

// The active result tab of the spider panel and its result list; null
// without a main window or a list.
TqenTabSheet* ActiveSpiderTab();
QTreeWidget* ResultListOf(QWidget* sheet);

// The session's result list as rows.
std::unique_ptr<ResultRows> TreeRows(QTreeWidget* list);

// A Peel & Iterate window started at `startUrl` (the address box's text when
// empty), not modal, owned by `owner`.
void ShowFlipIterate(QWidget* owner, const QString& startUrl);

}  // namespace velm::pagetools
