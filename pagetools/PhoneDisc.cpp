/*
 * Runs the directory program as a child process and steers it by polling its windows through the
 * PhoneDiscDesktop interface. A look-up waits for any step under way, opens its index (starting
 * the program if need be), checks that process and edit box still exist, tries once more from a
 * fresh start if not, and then sets the text. Running, IndexShown and the window handles record
 * how far the program has got, and ClosePhoneDisc() resets them together. The waits run nested
 * event loops, so other requests can arrive in the middle of a step; busy_ and StepDone hold those
 * back.
 */
#include "pagetools/PhoneDisc.h"

#include "pagetools/PhoneDiscAtspi.h"
#include "platform/registry/Registry.h"
#include "store/Kestdm.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

TdmPhoneDisc* dmPhoneDisc = nullptr;

namespace {

using velm::DesktopHandle;
using velm::DesktopWindowKind;

// Marks a start or an index step under way; the last one to end tells the
// requests that waited for it.
class BusyStep {
 public:
  // Steps nest: OpenIndex() holds one while StartPhoneDisc() takes a second, so busy_ goes 1, 2,
  // 1, 0 and StepDone is sent only at 0.
  BusyStep(int& busy, TdmPhoneDisc* owner) : busy_(busy), owner_(owner) { ++busy_; }
  ~BusyStep() {
    if (--busy_ == 0) emit owner_->StepDone();
  }

 private:
  int& busy_;
  TdmPhoneDisc* owner_;
};

}  // namespace

TdmPhoneDisc::TdmPhoneDisc(QObject* owner, std::unique_ptr<velm::PhoneDiscDesktop> desktop)
    : QObject(owner), desktop_(desktop ? std::move(desktop) : std::make_unique<velm::AtspiDesktop>()) {
  setObjectName(QStringLiteral("dmPhoneDisc"));
  ShowMessage = [](const QString& text) { QMessageBox::information(nullptr, QStringLiteral("Velmorant"), text); };
  UpdateActions = [](bool runEnabled, bool closeEnabled) {
    if (!dmKestrova) return;
    if (auto* run = dmKestrova->findChild<QAction*>(QStringLiteral("aPhoneDiscRun"))) run->setEnabled(runEnabled);
    if (auto* close = dmKestrova->findChild<QAction*>(QStringLiteral("aPhoneDiscClose")))
      close->setEnabled(closeEnabled);
  };
  ReadPhoneDiscPath();
}

TdmPhoneDisc::~TdmPhoneDisc() {
  // The killed process gets up to two seconds to end before its QProcess, a child of this object,
  // is deleted.
  if (process_) {
    process_->disconnect(this);
    process_->kill();
    process_->waitForFinished(2000);
  }
  // The global is cleared only if it points here, so destroying another instance leaves it alone.
  if (dmPhoneDisc == this) dmPhoneDisc = nullptr;
}

void TdmPhoneDisc::ReadPhoneDiscPath() {
  AppPath.clear();
  try {
    TRegistry reg;
    reg.RootKey = TRegRoot::HKEY_LOCAL_MACHINE;
    if (reg.OpenKey(QString::fromLatin1(velm::kPhoneDiscKey), false) &&
        reg.ValueExists(QString::fromLatin1(velm::kPhoneDiscAppPath)))
      AppPath = reg.ReadString(QString::fromLatin1(velm::kPhoneDiscAppPath)).trimmed();
  } catch (const std::exception&) {
    // A registry failure counts as not installed: with an empty path StartPhoneDisc() refuses and
    // says so.
    AppPath.clear();
  }
}

void TdmPhoneDisc::ShowActions() {
  if (UpdateActions) UpdateActions(!Running, Running);
}

void TdmPhoneDisc::SetPhoneDiscRunning(bool wanted) {
  WaitWhileBusy();
  SetRunningNow(wanted);
}

// Does not wait for busy_ itself: OpenIndex() calls it while holding a step, and waiting there for
// busy_ to reach 0 would never end.
void TdmPhoneDisc::SetRunningNow(bool wanted) {
  if (Running == wanted) return;
  // Both actions are off during the change. ShowActions() then sets them from Running as it turned
  // out, since a start can fail.
  if (UpdateActions) UpdateActions(false, false);
  if (wanted)
    StartPhoneDisc();
  else
    ClosePhoneDisc();
  ShowActions();
}

bool TdmPhoneDisc::ProcessAlive() const { return process_ && process_->state() == QProcess::Running; }

void TdmPhoneDisc::ClosePhoneDisc() {
  if (process_) {
    // The member is cleared before the wait, so ProcessAlive() answers false from here on.
    QProcess* process = process_;
    process_ = nullptr;
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
      process->kill();
      process->waitForFinished(2000);
    }
    process->deleteLater();
  }
  Running = false;
  ShowActions();
  ProcessId = 0;
  IndexShown = 0;
  // Handles belong to the windows of the ended program, so these copies and the desktop's own
  // records go together.
  MainWindow = StartDialog = NameEdit = PhoneEdit = ZipEdit = 0;
  desktop_->Forget();
}

void TdmPhoneDisc::StartPhoneDisc() {
  BusyStep busy(busy_, this);
  IndexShown = 0;
  // A process can still be here with Running false, for example after its start-up dialog never
  // came. It is ended before a second one starts.
  if (process_) ClosePhoneDisc();
  Running = false;
  startRefused_ = false;

  const QFileInfo program(AppPath);
  QString refusal;
  if (AppPath.isEmpty())
    refusal = QStringLiteral("PhoneDisc is not installed: no program is set for it (setting \"AppPath\" of %1).")
                  .arg(QString::fromLatin1(velm::kPhoneDiscKey).mid(1));
  else if (!program.isFile() || !program.isExecutable())
    refusal = QStringLiteral("PhoneDisc cannot be started: %1 is not an executable program.").arg(AppPath);
  else if (const QString problem = desktop_->Problem(); !problem.isEmpty())
    refusal = QStringLiteral("PhoneDisc cannot be driven here: %1").arg(problem);
  if (!refusal.isEmpty()) {
    // Lookup() reads this flag to stop at once, without a second try or a second message.
    startRefused_ = true;
    if (ShowMessage) ShowMessage(refusal);
    return;
  }

  process_ = new QProcess(this);
  process_->setProgram(program.absoluteFilePath());
  process_->setArguments({});
  // Qt programs join the accessibility bus only when asked.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
  process_->setProcessEnvironment(environment);
  process_->start();
  if (!process_->waitForStarted(10000)) {
    startRefused_ = true;
    const QString why = process_->errorString();
    ClosePhoneDisc();
    if (ShowMessage) ShowMessage(QStringLiteral("PhoneDisc could not be started: %1").arg(why));
    return;
  }
  ProcessId = process_->processId();
  MainWindow = 0;

  if (!WaitFor(Waits.mainWindow, [this] {
        FindPhoneDiscWindows();
        return MainWindow != 0;
      })) {
    // A program without its window is of no use: end it.
    ClosePhoneDisc();
    return;
  }
  // The search for the main window may already have noted a dialog. It is dropped, so that the one
  // used is found among the windows open now.
  StartDialog = 0;
  if (!WaitFor(Waits.startDialog, [this] {
        FindPhoneDiscWindows();
        return StartDialog != 0;
      })) {
    if (ShowMessage) ShowMessage(QString::fromLatin1(velm::kPhoneDiscCantActivate));
    return;
  }
  bool pressed = false;
  // The loop does not stop at the first match; one OK button that takes the press is enough.
  for (const velm::DesktopWindow& child : desktop_->Children(StartDialog))
    if (child.kind == DesktopWindowKind::Button && child.text == QLatin1String("OK") && desktop_->Press(child.handle))
      pressed = true;
  if (!pressed) {
    if (ShowMessage) ShowMessage(QString::fromLatin1(velm::kPhoneDiscCantActivate));
    return;
  }
  // The program counts as running even if its index dialog is late: the result of the wait below
  // is ignored, and OpenIndex() looks again and reports a missing one.
  Running = true;
  IndexShown = 0;
  // The program sets up its index once confirmed.
  WaitFor(Waits.indexDialog, [this] { return IndexDialog() != 0; });
}

void TdmPhoneDisc::FindPhoneDiscWindows() {
  if (!ProcessId) return;
  for (const velm::DesktopWindow& w : desktop_->TopLevelWindows(ProcessId)) {
    // A dialog is accepted only once the main window is known. If the list names the dialog first,
    // this pass finds the main window and the next one the dialog.
    if (MainWindow && w.dialog && w.handle != MainWindow && !StartDialog) StartDialog = w.handle;
    if (!MainWindow && !w.dialog && w.text == QLatin1String("PhoneDisc")) MainWindow = w.handle;
  }
}

// The index dialog is taken to be the first visible container directly inside the main window;
// PageDialog() applies the same test one level further down.
DesktopHandle TdmPhoneDisc::IndexDialog() {
  if (!MainWindow) return 0;
  for (const velm::DesktopWindow& child : desktop_->Children(MainWindow))
    if (child.kind == DesktopWindowKind::Container && child.visible) return child.handle;
  return 0;
}

DesktopHandle TdmPhoneDisc::PageDialog(DesktopHandle indexDialog) {
  for (const velm::DesktopWindow& child : desktop_->Children(indexDialog))
    if (child.kind == DesktopWindowKind::Container && child.visible) return child.handle;
  return 0;
}

// The condition is tested before the clock, so a budget of 0 still gives one try. With 1000 ms and
// a poll of 100 there are about ten tries, fewer when the test itself is slow.
bool TdmPhoneDisc::WaitFor(int ms, const std::function<bool()>& found) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    if (found()) return true;
    if (clock.elapsed() >= ms) return false;
    QEventLoop loop;
    QTimer::singleShot(Waits.poll, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

void TdmPhoneDisc::WaitWhileBusy() {
  // Several requests may wake on the same StepDone, and the first to go on may begin a new step,
  // so the count is tested again after each wake-up.
  while (busy_ > 0) {
    QEventLoop loop;
    connect(this, &TdmPhoneDisc::StepDone, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

void TdmPhoneDisc::OpenIndex(int index, const QString& switchText, DesktopHandle& edit) {
  BusyStep busy(busy_, this);
  SetRunningNow(true);
  if (!Running) return;
  if (IndexShown == index && edit) return;
  const DesktopHandle indexDialog = IndexDialog();
  if (!indexDialog) {
    Running = false;
    if (ShowMessage) ShowMessage(QString::fromLatin1(velm::kPhoneDiscCantActivate));
    return;
  }
  // The name index answers at once; the others may take their time.
  const DesktopHandle before = PageDialog(indexDialog);
  // A button that is missing, hidden or disabled, or whose press fails, is tried again at each
  // poll until the budget is spent. The name index has a budget of 0 and so gets a single try.
  const bool switched = WaitFor(index == 1 ? 0 : Waits.switchButton, [&] {
    for (const velm::DesktopWindow& child : desktop_->Children(indexDialog))
      if (child.kind == DesktopWindowKind::Button && child.text.contains(switchText) && child.visible &&
          child.enabled)
        return desktop_->Press(child.handle);
    return false;
  });
  // A switch brings the index's own page: the one shown before is not it.
  DesktopHandle page = 0;
  if (switched && IndexShown != index) WaitFor(Waits.editBox, [&] { return PageDialog(indexDialog) != before; });
  WaitFor(Waits.editBox, [&] {
    page = PageDialog(indexDialog);
    if (!page) return false;
    // edit refers to NameEdit, PhoneEdit or ZipEdit. A handle left from an earlier visit is
    // dropped here, so that a stale box cannot end the wait.
    edit = 0;
    for (const velm::DesktopWindow& child : desktop_->Children(page)) {
      if (child.kind != DesktopWindowKind::Edit) continue;
      edit = child.handle;
      if (index != 1) break;  // the name index types into its last box
    }
    return edit != 0;
  });
  if (!page) {
    Running = false;
    if (ShowMessage) ShowMessage(QString::fromLatin1(velm::kPhoneDiscCantActivate));
    return;
  }
  // A page without an edit box counts as not running, which makes the next request start the
  // program anew.
  Running = edit != 0;
  IndexShown = index;
}

void TdmPhoneDisc::OpenNameIndex() {
  WaitWhileBusy();
  OpenIndex(1, QStringLiteral("Switch to the Name Index"), NameEdit);
}

void TdmPhoneDisc::OpenPhoneIndex() {
  WaitWhileBusy();
  OpenIndex(2, QStringLiteral("Phone Number Index"), PhoneEdit);
}

void TdmPhoneDisc::OpenZipIndex() {
  WaitWhileBusy();
  OpenIndex(3, QStringLiteral("ZIP Code Index"), ZipEdit);
}

void TdmPhoneDisc::Lookup(const QString& text, int index, DesktopHandle& edit, const QString& notReady) {
  WaitWhileBusy();
  static const QString switches[] = {QStringLiteral("Switch to the Name Index"),
                                     QStringLiteral("Phone Number Index"), QStringLiteral("ZIP Code Index")};
  // index runs from 1 to 3 and the array from 0, so the ZIP code index, 3, reads switches[2].
  const QString& switchText = switches[index - 1];
  OpenIndex(index, switchText, edit);
  if (startRefused_) return;  // the reason has been shown
  // Closed by the user meanwhile: start it anew.
  if (!Running || !edit || !ProcessAlive() || !desktop_->Exists(edit)) {
    // If Running is still true, this ends the process and clears the handles; otherwise
    // OpenIndex() would return early with the old box. If it is already false, StartPhoneDisc()
    // does that clearing.
    SetRunningNow(false);
    OpenIndex(index, switchText, edit);
    if (startRefused_) return;
  }
  if (!Running || !edit) {
    // Typing into whatever else has the focus would do harm: stop here.
    if (ShowMessage) ShowMessage(notReady);
    return;
  }
  desktop_->SetText(edit, text);
}

void TdmPhoneDisc::LookupCompany(const QString& text) {
  Lookup(text, 1, NameEdit, QStringLiteral("Failed activate PhoneDisk!"));
}

void TdmPhoneDisc::LookupPhone(const QString& text) {
  // "(212) 555-0100" first becomes "212) 555-0100" and then "212- 555-0100": the blank stays. The
  // second search runs on the shortened text, so its position fits.
  QString prepared = text;
  if (const qsizetype open = prepared.indexOf(u'('); open >= 0) prepared.remove(open, 1);
  if (const qsizetype close = prepared.indexOf(u')'); close >= 0) prepared[close] = u'-';
  Lookup(prepared, 2, PhoneEdit, QStringLiteral("Activation PhoneDisk failed!"));
}

void TdmPhoneDisc::LookupZip(const QString& text) {
  Lookup(text, 3, ZipEdit, QStringLiteral("Activation PhoneDisk failed!"));
}
