#pragma once
// The hidden message form: it receives command lines from a second start and
// remote-open requests (both over the instance socket), and the program's own
// show-main and open-command-line requests.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace velm::shell {

class TfrmJUMessageHandler001 : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmJUMessageHandler001(QWidget* owner = nullptr);
  ~TfrmJUMessageHandler001() override;

  // A second start's whole command line (up to the first zero byte).
  void CopyDataReceived(const QByteArray& data);
  // WM_OPENCMDLINE: shows the main window, then runs the command line.
  void OpenCommandLine(const QString& text);
  // WM_SHOWMAIN: shows and restores the main window.
  void ShowMain();
  // The remote-open request: the macro lines name a URL (and options).
  void WWW_OpenURLExecuteMacro(const QStringList& lines);

  // Every message of the instance socket comes here by its number.
  void Dispatch(quint32 number, const QByteArray& data);

  // The pending list: texts that arrived before the main window's first
  // idle, in arrival order (remote-open texts alone, hand-overs as whole
  // command lines). The first idle runs and removes them.
  QStringList PendingDdeUrls;

 private:
  bool ReadyForCommands() const;
};

}  // namespace velm::shell
using velm::shell::TfrmJUMessageHandler001;

extern TfrmJUMessageHandler001* frmJUMessageHandler001;

namespace velm {

// The main form once it exists (TfrmMain registers itself); null before.
QWidget* MainForm();
void SetMainForm(QWidget* form);

// The main form's restore handler (ApplicationEvents1Restore), run by
// WM_SHOWMAIN; none until the main form installs it.
void SetMainFormRestoreHandler(void (*handler)());

// The first idle of the main window ran the start's commands: from now on
// command lines from outside run at once.
bool FirstIdleDone();
void SetFirstIdleDone(bool done);
// The command-line part of the first idle: runs this start's own command line
// (when the program got arguments) and then every pending text, each through
// ExecuteCommandLine, and marks the first idle done. Returns the URLs found.
QStringList RunStartCommands(const QString& ownCommandLine, bool hasArguments);

// Creates and frees the form (the start check's hooks).
void CreateMessageHandler();
void DestroyMessageHandler();

}  // namespace velm
