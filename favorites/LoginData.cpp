/*
 * Reads and replaces the log-in data kept for a link: its log-in row, the learned form with its
 * elements and options, and the answers users gave to form fields. One query object, q_, serves
 * every method, so each result is read to its end and closed before the next statement is set. The
 * storing methods check widths first, then gather their SQL and one shared parameter map, and hand
 * both to a single ExecSQLBatch call. Table passwords are registered on the query at construction,
 * before a method can run a statement.
 */
#include "favorites/LoginData.h"

#include "checker/TableAccess.h"
#include "platform/ads/AdsConnection.h"
#include "platform/ads/AdsQuery.h"
#include "platform/ads/TableFile.h"

namespace velm::favorites {

namespace {

// Each table named in the SQL below must be listed here, since RegisterPasswords takes its
// passwords from this list alone.
const char* const kTables[] = {"favorites", "favorites_login", "link_form", "link_element", "link_detail",
                               "login_values"};

QString Text(TAdsQuery& q, const char* field) { return q.FieldByName(QLatin1String(field))->AsString(); }

// Throws instead of cutting the value. A value of exactly `width` characters passes; with width
// 50, the 51st is refused.
void CheckWidth(const QString& value, int width, const QString& field, const QString& shownName) {
  if (value.size() > width) throw ELoginValueTooLong(field, width, shownName);
}

}  // namespace

// The message names `shownName` where there is one, so the user reads 'URL' while `field` still
// holds START_URL for the caller.
ELoginValueTooLong::ELoginValueTooLong(const QString& f, int w, const QString& shownName)
    : std::runtime_error("log-in value too long"), field(f), width(w) {
  message_ = QStringLiteral("The value of '%1' is longer than %2 characters. Please shorten it.")
                 .arg(shownName.isEmpty() ? f : shownName)
                 .arg(w);
}

LoginData::LoginData(TAdsConnection* connection) : q_(std::make_unique<TAdsQuery>(connection)) {
  q_->Name = QStringLiteral("qLoginData");
  RegisterPasswords(*q_);
}

// Defined here because the unique_ptr needs the complete TAdsQuery type to delete it.
LoginData::~LoginData() = default;

// Works on the query passed in, which need not be q_.
void LoginData::RegisterPasswords(TAdsQuery& q) {
  for (const char* t : kTables) q.AdsStmtSetTablePassword(QLatin1String(t), TablePassword(QLatin1String(t)));
}

// Returns q_ itself with new SQL. Whatever the previous caller was reading ends here, so never
// call this inside a loop over an earlier result.
TAdsQuery& LoginData::Query(const QString& sql) {
  q_->Close();
  q_->SQL.SetText(sql);
  return *q_;
}

// A link without a log-in row gives a LoginRow with its defaults and `exists` not set by this
// method.
LoginRow LoginData::Login(int link) {
  LoginRow r;
  TAdsQuery& q = Query(QStringLiteral("select * from favorites_login where LINK_ID=:l"));
  q.ParamByName(QStringLiteral("l"))->SetAsInteger(link);
  q.Open();
  if (!q.IsEmpty()) {
    r.exists = true;
    r.method = q.FieldByName(QStringLiteral("METHOD"))->AsInteger();
    r.startUrl = Text(q, "START_URL");
    TField* index = q.FieldByName(QStringLiteral("FORM_INDEX"));
    // A NULL index keeps LoginRow's default, so it isn't mistaken for a stored form number.
    if (!index->IsNull()) r.formIndex = index->AsInteger();
    r.login = Text(q, "LOGIN");
    r.login2 = Text(q, "LOGIN2");
    r.password = Text(q, "PASSWORD");
    r.loginName = Text(q, "LOGIN_NAME");
    r.login2Name = Text(q, "LOGIN2_NAME");
    r.passwordName = Text(q, "PASSWORD_NAME");
    r.submitType = q.FieldByName(QStringLiteral("SUBMIT_TYPE"))->AsInteger();
    r.submitName = Text(q, "SUBMIT_NAME");
    r.submitValue = Text(q, "SUBMIT_VALUE");
  }
  q.Close();
  return r;
}

// Chooses one form of the link: the first by DBID with SUBMIT set, otherwise the first of all.
// With forms 4 (false), 7 (true) and 9 (true) it takes 7; were all three false, it would take 4.
// No form at all gives nullopt.
std::optional<LearnedForm> LoginData::LearnedFormOf(int link) {
  LearnedForm form;
  {
    TAdsQuery& q = Query(QStringLiteral("select DBID, FORM_NUM, SUBMIT from link_form where LINK_ID=:l order by DBID"));
    q.ParamByName(QStringLiteral("l"))->SetAsInteger(link);
    q.Open();
    if (q.IsEmpty()) {
      q.Close();
      return std::nullopt;
    }
    bool found = false;
    for (q.First(); !q.Eof(); q.Next()) {
      if (q.Fields(2)->AsBoolean()) {
        found = true;
        break;
      }
    }
    // The search ran past the last row, so the cursor must go back before the fields are read.
    if (!found) q.First();
    form.dbid = q.Fields(0)->AsInteger();
    form.formNum = q.Fields(1)->AsInteger();
    form.submit = q.Fields(2)->AsBoolean();
    q.Close();
  }
  // Runs parallel to form.elements: the id at i belongs to element i. The ids are kept because the
  // options can only be queried once the element rows are closed, q_ being shared.
  QList<int> elementIds;
  {
    TAdsQuery& q = Query(QStringLiteral(
        "select DBID, TYPE, TAG, NAME, VALUE, CHECKED, ELEMENT_NUM from link_element where FORM_ID=:f order by DBID"));
    q.ParamByName(QStringLiteral("f"))->SetAsInteger(form.dbid);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
      LearnedElement e;
      elementIds << q.Fields(0)->AsInteger();
      e.type = q.Fields(1)->AsString();
      e.tag = q.Fields(2)->AsString();
      e.name = q.Fields(3)->AsString();
      e.value = q.Fields(4)->AsString();
      // NULL is kept apart from false: `checked` is then left untouched, and StoreLearnedForm
      // writes an invalid value back as NULL.
      if (!q.Fields(5)->IsNull()) e.checked = q.Fields(5)->AsBoolean();
      e.elementNum = q.Fields(6)->AsInteger();
      form.elements << e;
    }
    q.Close();
  }
  for (int i = 0; i < elementIds.size(); ++i) {
    // The comparison is case-sensitive, so options are loaded only for elements whose tag is
    // stored in capitals.
    if (form.elements[i].tag != QLatin1String("SELECT")) continue;
    TAdsQuery& q = Query(QStringLiteral("select VALUE, LABEL, CHECKED from link_detail where ELEMENT_ID=:e order by DBID"));
    q.ParamByName(QStringLiteral("e"))->SetAsInteger(elementIds[i]);
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
      form.elements[i].options << LearnedOption{q.Fields(0)->AsString(), q.Fields(1)->AsString(), q.Fields(2)->AsBoolean()};
    q.Close();
  }
  return form;
}

QMap<QString, QString> LoginData::SmartValues(int user, int link) {
  QMap<QString, QString> values;
  TAdsQuery& q = Query(QStringLiteral("select NAME, VALUE from login_values where USER_ID=:u and LINK_ID=:l order by DBID"));
  q.ParamByName(QStringLiteral("u"))->SetAsInteger(user);
  q.ParamByName(QStringLiteral("l"))->SetAsInteger(link);
  q.Open();
  // Keys are lower case, so callers must look names up that way. If two rows differ only in case,
  // the one with the higher DBID wins.
  for (q.First(); !q.Eof(); q.Next()) values.insert(q.Fields(0)->AsString().toLower(), q.Fields(1)->AsString());
  q.Close();
  return values;
}

// Replaces answers name by name; stored answers to other names stay. A name that is too long
// throws before anything is written.
void LoginData::StoreSmartValues(int user, int link, const QList<QPair<QString, QString>>& answers) {
  QStringList statements;
  QVariantMap params{{QStringLiteral("u"), user}, {QStringLiteral("l"), link}};
  for (int i = 0; i < answers.size(); ++i) {
    const QString n = QStringLiteral("n%1").arg(i), v = QStringLiteral("v%1").arg(i);
    CheckWidth(answers[i].first, kElementNameWidth, QStringLiteral("NAME"), answers[i].first);
    // Deleting before inserting avoids a second row for the name. It also settles duplicates
    // within `answers`: for "User" and then "user", the second delete removes the first insert,
    // and the last value remains.
    statements << QStringLiteral("delete from login_values where USER_ID=:u and LINK_ID=:l and LOWER(NAME)=LOWER(:%1)").arg(n)
               << QStringLiteral("insert into login_values (USER_ID, LINK_ID, NAME, VALUE) values (:u, :l, :%1, :%2)").arg(n, v);
    params.insert(n, answers[i].first);
    params.insert(v, answers[i].second);
  }
  if (statements.isEmpty()) return;
  q_->Close();
  q_->ExecSQLBatch(statements, params);
}

// `p` is the parameter name without its colon. StoreLearnedForm picks statements by position, so
// the order of the list is part of its contract.
QStringList LoginData::DeleteStatements(const QString& p, TAdsConnection* connection) {
  // Children go before parents, because each subquery finds its rows through parent rows that must
  // still exist.
  QStringList s{QStringLiteral("delete from link_detail where ELEMENT_ID in (select DBID from link_element where FORM_ID in "
                         "(select DBID from link_form where LINK_ID=:%1))").arg(p),
          QStringLiteral("delete from link_element where FORM_ID in (select DBID from link_form where LINK_ID=:%1)").arg(p),
          QStringLiteral("delete from link_form where LINK_ID=:%1").arg(p),
          QStringLiteral("delete from favorites_login where LINK_ID=:%1").arg(p)};
  // With a connection, the statement is added only if the table's file is found in its folder; a
  // null connection skips that test and always adds it.
  if (!connection || !velm::ads::ResolveTableFile(connection->Folder(), QStringLiteral("login_values")).isEmpty())
    s << QStringLiteral("delete from login_values where LINK_ID=:%1").arg(p);
  return s;
}

// Replaces the link's learned form. All widths are checked before the first statement is built, so
// a value that is too long leaves the stored form as it was.
void LoginData::StoreLearnedForm(int link, const QString& startUrl, int formIndex, const QList<LearnedElement>& elements) {
  CheckWidth(startUrl, kStartUrlWidth, QStringLiteral("START_URL"), QStringLiteral("URL"));
  for (const LearnedElement& e : elements) {
    CheckWidth(e.name, kElementNameWidth, QStringLiteral("NAME"), e.name);
    for (const LearnedOption& o : e.options) {
      CheckWidth(o.value, kOptionWidth, QStringLiteral("VALUE"), e.name);
      CheckWidth(o.label, kOptionWidth, QStringLiteral("LABEL"), e.name);
    }
  }
  // The log-in row keeps its other fields; it is made when the link has none.
  bool hasRow = false;
  {
    TAdsQuery& q = Query(QStringLiteral("select count(*) from favorites_login where LINK_ID=:l"));
    q.ParamByName(QStringLiteral("l"))->SetAsInteger(link);
    q.Open();
    hasRow = q.Fields(0)->AsInteger() > 0;
    q.Close();
  }
  QVariantMap params{{QStringLiteral("l"), link}, {QStringLiteral("url"), startUrl}, {QStringLiteral("fi"), formIndex}};
  QStringList s;
  s << (hasRow ? QStringLiteral("update favorites_login set METHOD=2, START_URL=:url, FORM_INDEX=:fi where LINK_ID=:l")
               : QStringLiteral("insert into favorites_login (LINK_ID, METHOD, START_URL, FORM_INDEX) values (:l, 2, :url, :fi)"));
  s << QStringLiteral("update favorites set LOGIN=true, URL='' where DBID=:l");
  // The earlier forms go; the answers users gave stay (they answer the same names).
  const QStringList drop = DeleteStatements(QStringLiteral("l"), nullptr);
  // Only the three form tables are cleared. Entry 3 would delete the favorites_login row written
  // just above.
  s << drop[0] << drop[1] << drop[2];
  s << QStringLiteral("insert into link_form (LINK_ID, FORM_NUM, SUBMIT, PAGE_ID) values (:l, :fi, true, 0)");
  // The new DBIDs aren't known while the batch is being built, so the SQL looks them up as the
  // highest ones. This relies on later rows getting higher DBIDs, and on each element's options
  // being inserted before the next element.
  const QString form = QStringLiteral("(select max(DBID) from link_form where LINK_ID=:l)");
  const QString element = QStringLiteral("(select max(DBID) from link_element where FORM_ID=") + form + QLatin1Char(')');
  for (int i = 0; i < elements.size(); ++i) {
    const LearnedElement& e = elements[i];
    // Numbered prefixes keep names apart in the shared map: the value of element 1 is e1_value,
    // that of its first option e1_o0_value.
    const QString p = QStringLiteral("e%1_").arg(i);
    s << QStringLiteral("insert into link_element (FORM_ID, ELEMENT_NUM, NAME, TAG, TYPE, VALUE, CHECKED) values (%1, :%2num, "
                        ":%2name, :%2tag, :%2type, :%2value, :%2checked)")
             .arg(form, p);
    params.insert(p + QStringLiteral("num"), e.elementNum);
    params.insert(p + QStringLiteral("name"), e.name);
    params.insert(p + QStringLiteral("tag"), e.tag);
    params.insert(p + QStringLiteral("type"), e.type);
    params.insert(p + QStringLiteral("value"), e.value);
    // An unset state is stored as NULL, a set one as 1 or 0.
    params.insert(p + QStringLiteral("checked"), e.checked.isValid() ? QVariant(qint64(e.checked.toBool())) : QVariant());
    for (int j = 0; j < e.options.size(); ++j) {
      const QString o = QStringLiteral("%1o%2_").arg(p).arg(j);
      s << QStringLiteral("insert into link_detail (ELEMENT_ID, ELEMENT_NUM, VALUE, LABEL, CHECKED) values (%1, :%2num, "
                          ":%2value, :%2label, :%2checked)")
               .arg(element, o);
      // An option's number is its position in the list, counted from 0.
      params.insert(o + QStringLiteral("num"), j);
      params.insert(o + QStringLiteral("value"), e.options[j].value);
      params.insert(o + QStringLiteral("label"), e.options[j].label);
      params.insert(o + QStringLiteral("checked"), qint64(e.options[j].checked));
    }
  }
  q_->Close();
  q_->ExecSQLBatch(s, params);
}

}  // namespace velm::favorites
