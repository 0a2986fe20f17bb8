#include "favorites/FavSavefrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm::favorites {

TfrmFavSave::TfrmFavSave(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Save favorites"));
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  auto* column = new QVBoxLayout(this);
  column->addWidget(new QLabel(QStringLiteral("Do you want to save passwords & login info?"), this));
  auto* warning = new QLabel(QStringLiteral("WARNING - if you save login & password information, anyone who you send "
                                            "the saved file to may have access to your passwords."),
                             this);
  warning->setWordWrap(true);
  column->addWidget(warning);
  auto* row = new QHBoxLayout;
  bYes = new QPushButton(QStringLiteral("&Yes"), this);
  bNo = new QPushButton(QStringLiteral("&No"), this);
  bCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  row->addStretch(1);
  for (QPushButton* b : {bYes, bNo, bCancel}) row->addWidget(b);
  column->addLayout(row);
  connect(bYes, &QPushButton::clicked, this, [this] { done(Yes); });
  connect(bNo, &QPushButton::clicked, this, [this] { done(No); });
  connect(bCancel, &QPushButton::clicked, this, [this] { done(Cancel); });
  SetDefaultYes(false);
}

void TfrmFavSave::SetDefaultYes(bool yes) {
  bYes->setDefault(yes);
  bNo->setDefault(!yes);
  (yes ? bYes : bNo)->setFocus();
}

}  // namespace velm::favorites
