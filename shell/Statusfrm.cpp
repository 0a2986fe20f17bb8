/*
 * Builds a frameless status window whose caption and percentage bar are set directly by the code
 * that runs the operation.
 */
#include "shell/Statusfrm.h"
#include "components/WindowPlacement.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>

TfrmStatus* frmStatus = nullptr;

TfrmStatus::TfrmStatus(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setWindowTitle(QStringLiteral("Status"));
  setFixedSize(316, 43);
  auto* panel = new QFrame(this);
  panel->setGeometry(rect());
  panel->setFrameShape(QFrame::Box);
  panel->setStyleSheet(QStringLiteral("QFrame { background: white; border: 1px dotted black; }"));
  Status = new QLabel(QStringLiteral("Status"), panel);
  Status->setGeometry(12, 8, 295, 17);
  QFont bold = Status->font();
  bold.setBold(true);
  Status->setFont(bold);
  // QLabel derives from QFrame, so the panel's style would give the caption a dotted border too.
  Status->setStyleSheet(QStringLiteral("border: none;"));
  Progress = new QProgressBar(panel);
  Progress->setGeometry(7, 23, 298, 9);
  Progress->setRange(0, 100);
  Progress->setValue(0);
  Progress->setTextVisible(false);
  // Without an owner there is nothing to centre over, and the position is left to the caller.
  if (owner) velm::CentreOver(this, owner);
}
