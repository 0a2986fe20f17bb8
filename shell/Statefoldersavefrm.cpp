/*
 * Lays out a small dialog with one name field, a help button and the Ok and Cancel results. The
 * name stays in eFolder for the caller to read after Ok; it is not trimmed or checked here, so it
 * can be empty.
 */
#include "shell/Statefoldersavefrm.h"

#include "shell/Mainfrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TfrmStateFolderSave::TfrmStateFolderSave(QWidget* owner) : velm::ShellDialog(owner) {
  setWindowTitle(QStringLiteral("Save open pages as folder"));
  resize(297, 102);
  Label1 = new QLabel(QStringLiteral("Please specify  folder name: "), this);
  eFolder = new QLineEdit(QStringLiteral("State"), this);
  BitBtn3 = new QPushButton(QStringLiteral("&Help"), this);
  BitBtn3->setToolTip(QStringLiteral("Open online help page"));
  connect(BitBtn3, &QPushButton::clicked, this, &TfrmStateFolderSave::BitBtn3Click);
  bOk = ResultButton(QStringLiteral("Ok"), velm::mrOk);
  // As the default button, Ok also answers Enter pressed in the name field, which accepts the
  // suggested "State" at once.
  bOk->setDefault(true);
  bCancel = ResultButton(QStringLiteral("Cancel"), velm::mrCancel);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BitBtn3);
  buttons->addStretch();
  buttons->addWidget(bOk);
  buttons->addWidget(bCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(eFolder);
  layout->addLayout(buttons);
}

void TfrmStateFolderSave::BitBtn3Click() { velm::ApplicationHelp(velm::kHelpCommandContext, 210); }
