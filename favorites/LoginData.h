#pragma once
// The log-in data of a favourite: its favorites_login row (the log-in page,
// the form's position and the values of the simple method), the form the
// Login Page Wizard learned (link_form, link_element, link_detail) and each
// user's own answers to "#smart#" values (login_values). Headless: every
// statement binds its values.
//
//   LoginData data(conn);
//   LoginRow row = data.Login(dbid);
//   std::optional<LearnedForm> form = data.LearnedFormOf(dbid);
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>

class TAdsConnection;
class TAdsQuery;

namespace velm::favorites {

// A field whose whole value is this holds no value yet: the user is asked for it.
inline constexpr const char* kSmartMarker = "#smart#";
// Method of a log-in row that replays the learned form.
inline constexpr int kMethodLearnedForm = 2;

struct LoginRow {
  bool exists = false;
  int method = 0;
  QString startUrl;
  QVariant formIndex;  // invalid when empty: no log-in form is known
  QString login, login2, password;
  QString loginName, login2Name, passwordName;
  int submitType = 0;
  QString submitName, submitValue;
};

struct LearnedOption {
  QString value, label;
  bool checked = false;
};

struct LearnedElement {
  QString type, tag, name, value;
  QVariant checked;  // invalid when empty
  int elementNum = 0;
  QList<LearnedOption> options;
};

struct LearnedForm {
  int dbid = 0;
  int formNum = 0;
  bool submit = false;
  QList<LearnedElement> elements;
};

// A value that does not fit its field: refused, nothing is written.
class ELoginValueTooLong : public std::runtime_error {
 public:
  ELoginValueTooLong(const QString& field, int width, const QString& shownName);
  QString field;
  int width;
  // "The value of 'user' is longer than 30 characters."
  QString Message() const { return message_; }

 private:
  QString message_;
};

class LoginData {
 public:
  explicit LoginData(TAdsConnection* connection);
  ~LoginData();
  LoginData(const LoginData&) = delete;
  LoginData& operator=(const LoginData&) = delete;

  // The favourite's favorites_login row; exists false when it has none.
  LoginRow Login(int link);
  // The learned form the log-in uses: the first of the link's forms marked
  // SUBMIT, else the first; elements and options in the order they were stored.
  std::optional<LearnedForm> LearnedFormOf(int link);

  // The user's own answers for "#smart#" fields of the link, by field name in lower case.
  QMap<QString, QString> SmartValues(int user, int link);
  // Stores (replaces) the user's answers, by field name; one transaction.
  void StoreSmartValues(int user, int link, const QList<QPair<QString, QString>>& answers);

  // Replaces the link's learned forms by one new form in one transaction:
  // the log-in row (created when missing) gets METHOD 2, START_URL and
  // FORM_INDEX, the favourite LOGIN true and an empty URL. Values that do not
  // fit their fields throw ELoginValueTooLong before anything is written.
  void StoreLearnedForm(int link, const QString& startUrl, int formIndex, const QList<LearnedElement>& elements);

  // Deleting every log-in row of the favourite whose DBID the parameter
  // `linkParam` holds: its log-in row, learned forms and the users' own
  // log-in values (none while the checker has not made their table yet).
  // The caller runs them in the batch that deletes the favourite.
  static QStringList DeleteStatements(const QString& linkParam, TAdsConnection* connection);
  static void RegisterPasswords(TAdsQuery& q);

 private:
  TAdsQuery& Query(const QString& sql);
  std::unique_ptr<TAdsQuery> q_;
};

// The widths of the fields the log-in values go into.
inline constexpr int kLoginFieldWidth = 30;
inline constexpr int kStartUrlWidth = 255;
inline constexpr int kElementNameWidth = 80;
inline constexpr int kOptionWidth = 64;

}  // namespace velm::favorites
