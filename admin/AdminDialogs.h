#pragma once
// The messages and questions the console's forms show. Plain message boxes
// unless replaced (tests script the answers).
#include <QString>
#include <functional>

class QWidget;

namespace velm::admin {

enum class Answer { Yes, No, Cancel };

struct AdminDialogs {
  std::function<void(QWidget* owner, const QString& text)> message;
  std::function<bool(QWidget* owner, const QString& text)> confirm;   // Yes / No
  std::function<Answer(QWidget* owner, const QString& text)> ask;     // Yes / No / Cancel
};

// The dialogs in use; assign to replace them, Reset to go back to the plain ones.
AdminDialogs& Dialogs();
void ResetDialogs();

}  // namespace velm::admin
