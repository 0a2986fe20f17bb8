#pragma once
// The checker's window "Velmorant diagnostics": a Start button, a progress
// bar and a Close button on top, the run's steps as rows of a two-column list
// below. It shows what the headless run holds and asks the end question.
#include "checker/CheckRun.h"

#include <QIcon>
#include <QWidget>
#include <functional>

class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace velm::checker {

class TfrmMain : public QWidget {
  Q_OBJECT
 public:
  // The dialogs of the end of a run; tests replace them with scripted answers.
  struct Dialogs {
    std::function<void(QWidget*, const QString&)> message;
    std::function<bool(QWidget*, const QString&)> confirm;    // Yes / No
    std::function<QString(QWidget*)> saveFileName;            // empty: cancelled
    std::function<void(QWidget*, const QString&)> exception;  // a run that ended abnormally
  };

  explicit TfrmMain(const QStringList& arguments, QWidget* parent = nullptr);
  ~TfrmMain() override;

  void bFixClick(QObject* sender);
  void ApplicationEvents1Idle();
  // A stop asked for from outside (a signal): a run stops at its next safe
  // point and the program ends; between runs it ends at once.
  void StopAsked();
  // How the last run ended (CheckExit); kCheckStopped with "-auto" before a
  // run came to its end.
  int ExitCode() const { return exitCode_; }

  Dialogs& dialogs() { return dialogs_; }
  velm::CheckRun& run() { return run_; }

  QWidget* Panel1 = nullptr;
  QPushButton* bFix = nullptr;
  QProgressBar* Progress = nullptr;
  QPushButton* bClose = nullptr;
  QTreeWidget* list = nullptr;

 protected:
  // The run processes messages while it works; closing the window meanwhile
  // would pull the run's objects from under it, so a close waits for its end.
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowRun();
  void EndOfRun();
  void FitToSteps();
  void Quit();

  velm::CheckRun run_;
  Dialogs dialogs_;
  QIcon ilProcess_[4];
  bool autoStart_ = false;
  bool firstIdle_ = false;
  bool closeRequested_ = false;
  bool quitting_ = false;
  int exitCode_ = 0;
};

}  // namespace velm::checker
