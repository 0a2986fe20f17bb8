#pragma once
// "#smart#" log-in values: fields of a favourite's log-in data that hold the
// marker are asked of the user at his first log-in with it, kept as his own
// answers (login_values, never on the favourite's shared rows) and put in
// place of the markers for every log-in of that user.
//
//   SmartLogin smart(&data);
//   smart.Ask = [](QList<SmartQuestion>& q) { …show TfrmSmartBookmark… };
//   if (!smart.FillSmartLogin(user, dbid, row, form)) return;  // cancelled or failed
#include "favorites/LoginData.h"

#include <QList>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace velm::favorites {

struct SmartQuestion {
  QString field;       // the page-side name it is asked under
  bool secret = false; // a password: shown masked
  int width = 0;       // the widest value the field takes, 0 for any
  QString answer;
};

inline constexpr const char* kSmartBookmarkText =
    "This is the first time you are trying to login to this site.  You must provide the following information so I "
    "can automatically log in for you";

// The fields holding the marker: those of the log-in row for the simple
// method, the learned text and password elements for method 2.
QList<SmartQuestion> SmartQuestions(const LoginRow& row, const std::optional<LearnedForm>& form);
// Puts values (by field name, letter case ignored) in place of the markers.
void ApplySmartValues(LoginRow& row, std::optional<LearnedForm>& form, const QMap<QString, QString>& values);

// Asks in the Smart Bookmark dialog: one row per question, password rows
// masked; the answers are filled in on Ok. False on Cancel or close.
bool AskInSmartBookmark(QWidget* owner, const QPixmap& icon, QList<SmartQuestion>& questions);

class SmartLogin {
 public:
  explicit SmartLogin(LoginData* data) : data_(data) {}

  // Shows the questions (answers filled in place); false when cancelled.
  std::function<bool(QList<SmartQuestion>& questions)> Ask;
  std::function<void(const QString&)> Message;
  std::function<void(const QString&)> Log;

  // Asks what the user has not answered yet, stores his answers and puts
  // all of his values into `row` and `form`. False when the user cancelled
  // or an error stopped it: nothing may be submitted then.
  bool FillSmartLogin(int user, int link, LoginRow& row, std::optional<LearnedForm>& form);

 private:
  LoginData* data_;
};

}  // namespace velm::favorites
