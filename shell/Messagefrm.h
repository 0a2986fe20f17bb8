#pragma once
// A small stay-on-top "Please wait" notice.
#include <QWidget>

class QLabel;

class TfrmMessage : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmMessage(QWidget* owner = nullptr);
  QLabel* Label = nullptr;
};

extern TfrmMessage* frmMessage;
