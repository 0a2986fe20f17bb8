/*
 * Finds the log-in fields that still hold the "#smart#" marker, gets the user's values for them
 * and puts these in. FillSmartLogin drives it: it collects the questions, drops those with a
 * stored answer, asks the rest through the Ask callback, stores the new answers and only then
 * changes the caller's row and form. Questions and answers meet through the field name in lower
 * case. The caller's copies are changed, not the shared rows, so the marker stays there for the
 * next user.
 */
#include "favorites/SmartLogin.h"

#include "shell/Smartbookmarkfrm.h"
#include "store/Kestdm.h"

#include <QLabel>

namespace velm::favorites {

namespace {

bool IsMarker(const QString& value) { return value == QLatin1String(kSmartMarker); }

// Field names differing only in letter case count as one question, and the first one decides
// secrecy and width.
void AddQuestion(QList<SmartQuestion>& out, const QString& field, bool secret, int width) {
  for (const SmartQuestion& q : out)
    if (q.field.compare(field, Qt::CaseInsensitive) == 0) return;  // one answer per name
  out << SmartQuestion{field, secret, width, {}};
}

bool IsTextKind(const QString& type) { return type == QLatin1String("text") || type == QLatin1String("password"); }

// A field without a value for its name keeps the marker.
void Replace(QString& value, const QString& field, const QMap<QString, QString>& values) {
  if (!IsMarker(value)) return;
  const auto it = values.constFind(field.toLower());
  if (it != values.constEnd()) value = it.value();
}

}  // namespace

QList<SmartQuestion> SmartQuestions(const LoginRow& row, const std::optional<LearnedForm>& form) {
  QList<SmartQuestion> out;
  if (row.method != kMethodLearnedForm) {
    if (IsMarker(row.login)) AddQuestion(out, row.loginName, false, kLoginFieldWidth);
    if (IsMarker(row.login2)) AddQuestion(out, row.login2Name, false, kLoginFieldWidth);
    if (IsMarker(row.password)) AddQuestion(out, row.passwordName, true, kLoginFieldWidth);
  } else if (form) {
    // Learned elements ask with width 0, so the length check in FillSmartLogin lets any answer
    // pass.
    for (const LearnedElement& e : form->elements)
      if (IsTextKind(e.type) && IsMarker(e.value)) AddQuestion(out, e.name, e.type == QLatin1String("password"), 0);
  }
  return out;
}

void ApplySmartValues(LoginRow& row, std::optional<LearnedForm>& form, const QMap<QString, QString>& values) {
  if (row.method != kMethodLearnedForm) {
    Replace(row.login, row.loginName, values);
    Replace(row.login2, row.login2Name, values);
    Replace(row.password, row.passwordName, values);
  } else if (form) {
    for (LearnedElement& e : form->elements)
      if (IsTextKind(e.type)) Replace(e.value, e.name, values);
  }
}

bool AskInSmartBookmark(QWidget* owner, const QPixmap& icon, QList<SmartQuestion>& questions) {
  TfrmSmartBookmark form(owner);
  form.ico->setPixmap(icon);
  for (int i = 0; i < questions.size(); ++i) {
    // Question i goes into grid row i + 1, since the rows start below row 0; a grid of i + 2 rows
    // is needed to hold it.
    if (form.RowCount() < i + 2) form.SetRowCount(i + 2);
    form.SetCells(0, i + 1, questions[i].field);
    form.SetCells(1, i + 1, questions[i].answer);  // kept when asked again
    form.SetSecretRow(i + 1, questions[i].secret);
  }
  // On Cancel the questions keep the answers they came with.
  if (form.exec() != velm::mrOk) return false;
  for (int i = 0; i < questions.size(); ++i) questions[i].answer = form.Cells(1, i + 1);
  return true;
}

bool SmartLogin::FillSmartLogin(int user, int link, LoginRow& row, std::optional<LearnedForm>& form) {
  try {
    const QList<SmartQuestion> all = SmartQuestions(row, form);
    if (all.isEmpty()) return true;
    QMap<QString, QString> values = data_->SmartValues(user, link);
    QList<SmartQuestion> open;
    for (const SmartQuestion& q : all)
      if (!values.contains(q.field.toLower())) open << q;
    if (!open.isEmpty()) {
      // Asks again until each answer fits its field. The typed answers stay in the list, so the
      // user corrects them instead of starting over.
      for (;;) {
        if (!Ask || !Ask(open)) return false;
        QString tooLong;
        // Only the first answer that is too long is reported. The exception object is built just
        // for its text and not thrown.
        for (const SmartQuestion& q : open)
          if (q.width > 0 && q.answer.size() > q.width && tooLong.isEmpty())
            tooLong = ELoginValueTooLong(q.field, q.width, q.field).Message();
        if (tooLong.isEmpty()) break;
        if (Message) Message(tooLong);
      }
      QList<QPair<QString, QString>> answers;
      for (const SmartQuestion& q : open) {
        answers << qMakePair(q.field, q.answer);
        values.insert(q.field.toLower(), q.answer);
      }
      // Stored before the markers are replaced: if storing throws, the handler returns false and
      // row and form are still as the caller passed them.
      data_->StoreSmartValues(user, link, answers);
    }
    ApplySmartValues(row, form, values);
    return true;
  } catch (const std::exception& e) {
    if (Log) Log(HandlerLogMessage(6616, kLogTagTdmKestrova, e));
    return false;
  }
}

}  // namespace velm::favorites
