#pragma once
// A page's script dialog (alert, confirm, prompt, leaving the page) shown
// over that page only: the page underneath takes no input while it is up,
// every other page and the rest of the program go on. One question is open
// at a time: a page asking again meanwhile (a flood, a second frame) gets
// the cancel answer at once and is counted. Each ends in exactly one answer.
#include <QFrame>
#include <QString>
#include <optional>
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

  // False when another question is open: this one is answered "cancel" at once.
  // `origin` names the site that asks (InitiatorSiteName).
  bool ask(PageDialogKind kind, const QString& origin, const QString& message, const QString& value, Answer answer);
  // Answers the open question "cancel" (the page goes away or navigates).
  void cancelAll();
  int pending() const { return open_ ? 1 : 0; }
  // Questions answered "cancel" because another one was open.
  int refused() const { return refused_; }

  // What the user sees and does, for tests.
  QString message() const;
  QString heading() const;
  PageDialogKind kind() const;
  void accept(const QString& text = {});
  void reject();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Enter answers OK (Cancel when that button has the focus), Esc cancels,
  // as the desktop's message boxes do.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Question {
    PageDialogKind kind;
    QString origin, message, value;
    Answer answer;
  };
  void present(const Question& q);
  void finish(bool accepted);
  void place();

  QWidget* page_;
  std::optional<Question> open_;
  int refused_ = 0;
  QLabel* origin_;
  QLabel* message_;
  QLineEdit* edit_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace velm::web
