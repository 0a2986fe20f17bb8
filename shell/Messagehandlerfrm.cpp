/*
 * Takes command lines and open requests, and either runs them at once or queues them until the
 * main form exists and the first idle is marked. Dispatch sorts socket messages by number into the
 * two receiving methods, which test ReadyForCommands; RunStartCommands later empties the queue in
 * arrival order. The main form, its restore handler and the idle flag are file-wide state set
 * through the free functions.
 */
#include "shell/Messagehandlerfrm.h"

#include "platform/ipc/SingleInstance.h"
#include "shell/KestdmCommandLine.h"

#include <QCoreApplication>
#include <QPointer>

TfrmJUMessageHandler001* frmJUMessageHandler001 = nullptr;

namespace velm {
namespace {
// Turns null by itself when the form is destroyed, so MainForm() never returns a dangling pointer.
QPointer<QWidget> g_mainForm;
void (*g_restoreHandler)() = nullptr;
bool g_firstIdleDone = false;
}  // namespace

QWidget* MainForm() { return g_mainForm.data(); }
void SetMainForm(QWidget* form) { g_mainForm = form; }
void SetMainFormRestoreHandler(void (*handler)()) { g_restoreHandler = handler; }
bool FirstIdleDone() { return g_firstIdleDone; }
void SetFirstIdleDone(bool done) { g_firstIdleDone = done; }

QStringList RunStartCommands(const QString& ownCommandLine, bool hasArguments) {
  QStringList urls;
  // Set before anything runs, so a text that arrives during these commands is run at once, given a
  // main form, instead of being queued.
  g_firstIdleDone = true;
  if (hasArguments) urls << ExecuteCommandLine(ownCommandLine);
  // Texts may still arrive while these run: take them one by one.
  while (frmJUMessageHandler001 && !frmJUMessageHandler001->PendingDdeUrls.isEmpty())
    urls << ExecuteCommandLine(frmJUMessageHandler001->PendingDdeUrls.takeFirst());
  return urls;
}

void CreateMessageHandler() {
  if (!frmJUMessageHandler001) frmJUMessageHandler001 = new TfrmJUMessageHandler001();
}

void DestroyMessageHandler() {
  delete frmJUMessageHandler001;
  frmJUMessageHandler001 = nullptr;
}

}  // namespace velm

TfrmJUMessageHandler001::TfrmJUMessageHandler001(QWidget* owner) : QWidget(owner) {
  setWindowTitle(QStringLiteral("frmJUMessageHandler001"));
  setGeometry(263, 80, 602, 426);
  setVisible(false);
}

TfrmJUMessageHandler001::~TfrmJUMessageHandler001() {
  // Covers deletion by an owner as well; another instance leaves the global pointer alone.
  if (frmJUMessageHandler001 == this) frmJUMessageHandler001 = nullptr;
}

bool TfrmJUMessageHandler001::ReadyForCommands() const { return velm::MainForm() && velm::FirstIdleDone(); }

void TfrmJUMessageHandler001::CopyDataReceived(const QByteArray& data) {
  const QString text = velm::HandOverText(data);
  if (text.isEmpty()) return;
  if (!ReadyForCommands()) {
    // Still starting: the first idle runs it.
    PendingDdeUrls << text;
    return;
  }
  ExecuteCommandLine(text);
  BringToFront();
}

void TfrmJUMessageHandler001::ShowMain() {
  QWidget* form = velm::MainForm();
  if (!form) return;
  form->show();
  if (form->isMinimized()) form->showNormal();
  if (velm::g_restoreHandler) velm::g_restoreHandler();
  form->show();
  BringToFront();
}

void TfrmJUMessageHandler001::OpenCommandLine(const QString& text) {
  QWidget* form = velm::MainForm();
  if (!form) return;
  form->show();
  if (form->isMinimized()) form->showNormal();
  if (velm::g_restoreHandler) velm::g_restoreHandler();
  form->show();
  // An empty text still shows and restores the window, but runs nothing.
  if (text.isEmpty()) return;
  ExecuteCommandLine(text);
  BringToFront();
}

void TfrmJUMessageHandler001::WWW_OpenURLExecuteMacro(const QStringList& lines) {
  const QString text = lines.join(QLatin1Char('\n')).trimmed();
  // Tested before the program path is added, since the finished line is never empty.
  if (text.isEmpty()) return;
  // Queued in the same form as it runs now: the interpreter drops the first
  // of several tokens as the program's path.
  const QString line = QLatin1Char('"') + QCoreApplication::applicationFilePath() + QStringLiteral("\" ") + text;
  if (ReadyForCommands())
    ExecuteCommandLine(line);
  else
    PendingDdeUrls << line;
  QCoreApplication::processEvents();
  // Asked again here because the events just processed may have destroyed the form.
  if (velm::MainForm()) BringToFront();
}

void TfrmJUMessageHandler001::Dispatch(quint32 number, const QByteArray& data) {
  // Only the two requests other processes may make; the form's own messages
  // (show main, open command line) are not taken from outside.
  if (number == velm::ipc::CD_COMMANDLINE)
    CopyDataReceived(data);
  else if (number == velm::ipc::WWW_OPENURL)
    WWW_OpenURLExecuteMacro(QString::fromUtf8(data).split(QLatin1Char('\n')));
}
