/*
 * Builds a captioned notice of fixed size, with one centred label, over its owner.
 */
#include "shell/Messagefrm.h"

#include "components/WindowPlacement.h"

#include <QLabel>

TfrmMessage* frmMessage = nullptr;

TfrmMessage::TfrmMessage(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setWindowTitle(QStringLiteral("Message"));
  setFixedSize(259, 41);
  Label = new QLabel(QStringLiteral("Please wait"), this);
  // rect() is the final area only because the size was fixed above.
  Label->setGeometry(rect());
  Label->setAlignment(Qt::AlignCenter);
  velm::CentreOver(this, owner);
}
