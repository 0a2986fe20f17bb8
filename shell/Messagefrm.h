#pragma once
// A small stay-on-top "Please wait" notice.
#include <QWidget>

class QLabel;

namespace velm::shell {

class TfrmMessage : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmMessage(QWidget* owner = nullptr);
  QLabel* Label = nullptr;
};

}  // namespace velm::shell
using velm::shell::TfrmMessage;

extern TfrmMessage* frmMessage;
