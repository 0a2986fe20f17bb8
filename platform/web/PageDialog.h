#pragma once
// A page's script dialog (alert, confirm, prompt, leaving the page) shown
// over that page only: the page underneath takes no input while it is up,
// every other page and the rest of the program go on. Questions come one at
// a time in the order they arrived; each ends in exactly one answer.
#include <QFrame>
#include <QString>
#include <deque>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velm::web {

enum class PageDialogKind { Alert, Confirm, Prompt, Leave };

class PageDialog : public QFrame {
  Q_OBJECT
 public:
  // accepted: OK (or Leave); text: the prompt's answer.
  using Answer = std::function<void(bool accepted, const QString& text)>;

  // `page` is the widget it covers and keeps from input while it is up.
  PageDialog(QWidget* owner, QWidget* page);
  ~PageDialog() override;  // questions still open are answered "cancel"

  void ask(PageDialogKind kind, const QString& origin, const QString& message, const QString& value, Answer answer);
  // Answers every open question "cancel" (the page goes away or navigates).
  void cancelAll();
  int pending() const { return static_cast<int>(queue_.size()); }

  // What the user sees and does, for tests.
  QString message() const;
  PageDialogKind kind() const;
  void accept(const QString& text = {});
  void reject();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Question {
    PageDialogKind kind;
    QString origin, message, value;
    Answer answer;
  };
  void showFirst();
  void finish(bool accepted);
  void place();

  QWidget* page_;
  std::deque<Question> queue_;
  QLabel* origin_;
  QLabel* message_;
  QLineEdit* edit_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace velm::web
