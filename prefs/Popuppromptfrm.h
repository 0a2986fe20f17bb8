#pragma once
// "Popup Alert": asks whether a pop-up that no rule blocked may open.
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace velm::prefs {

class TfrmPopupPrompt : public QDialog {
  Q_OBJECT
 public:
  enum Result { Yes = 6, No = 7 };
  explicit TfrmPopupPrompt(QWidget* owner = nullptr);

  QLabel* lSourceUrl = nullptr;  // the opener's prepared title
  QLabel* lURL = nullptr;        // the pop-up's URL
  QPushButton* bManager = nullptr;
  QPushButton* bYes = nullptr;
  QPushButton* bNo = nullptr;
  // "Popups manager": the manager on its rules page with this URL; the prompt waits on.
  std::function<void(const QString& url)> OpenManager;
};

}  // namespace velm::prefs
