/*
 * Lays out the question about one pop-up and turns the answer into the dialog's result code. The
 * caller fills in both labels and may set OpenManager before it calls exec.
 */
#include "prefs/Popuppromptfrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm::prefs {

TfrmPopupPrompt::TfrmPopupPrompt(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmPopupPrompt"));
  setWindowTitle(QStringLiteral("Popup Alert"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* top = new QVBoxLayout(this);
  QFont bold = font();
  bold.setBold(true);
  top->addWidget(new QLabel(QStringLiteral("The web page:"), this));
  lSourceUrl = new QLabel(this);
  lSourceUrl->setObjectName(QStringLiteral("lSourceUrl"));
  lSourceUrl->setFont(bold);
  // Title and URL come from web pages; plain text keeps markup in them from being rendered as rich
  // text.
  lSourceUrl->setTextFormat(Qt::PlainText);
  top->addWidget(lSourceUrl);
  top->addWidget(new QLabel(QStringLiteral("is attempting to create a Pop-up window with address:"), this));
  lURL = new QLabel(this);
  lURL->setObjectName(QStringLiteral("lURL"));
  lURL->setFont(bold);
  lURL->setWordWrap(true);
  lURL->setMaximumHeight(30);
  lURL->setTextFormat(Qt::PlainText);
  top->addWidget(lURL);
  top->addWidget(new QLabel(QStringLiteral("Do you want to allow this?"), this));
  auto* buttons = new QHBoxLayout;
  bManager = new QPushButton(QStringLiteral("Popups manager"), this);
  bYes = new QPushButton(QStringLiteral("&Yes"), this);
  bNo = new QPushButton(QStringLiteral("&No"), this);
  bYes->setObjectName(QStringLiteral("bYes"));
  bNo->setObjectName(QStringLiteral("bNo"));
  // Push buttons in a dialog are autoDefault and would become the default when focused. Switching
  // that off here leaves Yes as the button for Enter.
  bManager->setAutoDefault(false);
  bNo->setAutoDefault(false);
  bYes->setDefault(true);
  buttons->addWidget(bManager);
  buttons->addStretch(1);
  buttons->addWidget(bYes);
  buttons->addWidget(bNo);
  top->addLayout(buttons);
  // The codes are 6 and 7, so neither can be mistaken for the 0 that exec returns when the window
  // is closed or Esc is pressed.
  connect(bYes, &QPushButton::clicked, this, [this] { done(Yes); });
  connect(bNo, &QPushButton::clicked, this, [this] { done(No); });
  // Does not call done, so the question stays open. Without a handler the button does nothing.
  connect(bManager, &QPushButton::clicked, this, [this] {
    if (OpenManager) OpenManager(lURL->text());
  });
}

}  // namespace velm::prefs
