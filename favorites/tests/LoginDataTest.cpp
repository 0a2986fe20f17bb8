// The log-in data of a favourite: learning a form replaces the earlier one
// as a whole or not at all, the rows go with their favourite, and the
// "#smart#" questions and answers of each user.
#include "favorites/FormReplay.h"
#include "favorites/LoginData.h"
#include "favorites/SmartLogin.h"
#include "platform/web/DomSnapshot.h"
#include "favorites/tests/FavoritesFixture.h"
#include "platform/ads/AdsQuery.h"
#include "shell/Smartbookmarkfrm.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <QDir>

namespace velm::test {
namespace {

using favorites::LearnedElement;
using favorites::LearnedOption;
using favorites::LoginData;
using favorites::LoginRow;
using favorites::SmartQuestion;

class LoginDataTest : public FavoritesFixture {
 protected:
  void SetUp() override {
    FavoritesFixture::SetUp();
    data = std::make_unique<LoginData>(&conn);
    link = Add({0, "Site", false, 1, 0, 0, "http://site.test/in"});
  }
  int Count(const QString& sql) {
    TAdsQuery q(&conn);
    LoginData::RegisterPasswords(q);
    q.SQL.SetText(sql);
    q.Open();
    const int n = q.Fields(0)->AsInteger();
    q.Close();
    return n;
  }
  void Exec(const QString& sql, const QVariantMap& params) {
    TAdsQuery q(&conn);
    LoginData::RegisterPasswords(q);
    q.ExecSQLBatch({sql}, params);
  }
  static LearnedElement Select(const QString& name, const QList<LearnedOption>& options) {
    LearnedElement e{"select-one", "SELECT", name, "", {}, 0, options};
    return e;
  }
  std::unique_ptr<LoginData> data;
  int link = 0;
};

TEST_F(LoginDataTest, LearningReplacesTheFormWholeOrNotAtAllAndRowsGoWithTheFavourite) {
  data->StoreLearnedForm(link, "http://site.test/login", 1,
                         {{"text", "INPUT", "user", "ann", {}, 0, {}},
                          Select("site", {{"a", "Alpha", false}, {"b", "Beta", true}})});
  data->StoreLearnedForm(link, "http://site.test/login2", 0,
                         {{"password", "INPUT", "pass", "pw", {}, 3, {}}, Select("lang", {{"", "English", true}})});
  std::optional<favorites::LearnedForm> form = data->LearnedFormOf(link);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->formNum, 0);
  ASSERT_EQ(form->elements.size(), 2);
  EXPECT_EQ(form->elements[0].name, "pass");
  EXPECT_EQ(form->elements[0].elementNum, 3);
  ASSERT_EQ(form->elements[1].options.size(), 1);
  EXPECT_EQ(form->elements[1].options[0].label, "English");
  EXPECT_EQ(Count("select count(*) from link_form"), 1);
  EXPECT_EQ(Count("select count(*) from link_element"), 2);
  EXPECT_EQ(Count("select count(*) from link_detail"), 1);
  const LoginRow row = data->Login(link);
  EXPECT_EQ(row.method, 2);
  EXPECT_EQ(row.startUrl, "http://site.test/login2");
  EXPECT_EQ(row.formIndex, QVariant(0));
  EXPECT_TRUE(Field(link, "LOGIN").toBool());
  EXPECT_EQ(Field(link, "URL").toString(), "");

  // An option text wider than its field: refused, and the form learned before stays.
  try {
    data->StoreLearnedForm(link, "http://site.test/login3", 0, {Select("long", {{"x", QString(65, 'o'), true}})});
    FAIL() << "a value too long was stored";
  } catch (const favorites::ELoginValueTooLong& e) {
    EXPECT_EQ(e.width, 64);
    EXPECT_TRUE(e.Message().contains("longer than 64 characters"));
  }
  EXPECT_EQ(data->Login(link).startUrl, "http://site.test/login2");
  EXPECT_EQ(data->LearnedFormOf(link)->elements.size(), 2);

  // Deleting the favourite takes its log-in rows and the users' answers along.
  data->StoreSmartValues(7, link, {{"pass", "secret"}});
  const int other = Add({0, "Other", false, 1, 0, 0, "http://other.test/"});
  data->StoreSmartValues(7, other, {{"pass", "kept"}});
  store->DeleteItem(link);
  for (const char* table : {"favorites_login", "link_form", "link_element", "link_detail"})
    EXPECT_EQ(Count(QString("select count(*) from ") + table), 0) << table;
  EXPECT_EQ(data->SmartValues(7, link).size(), 0);
  EXPECT_EQ(data->SmartValues(7, other).value("pass"), "kept");
}

TEST_F(LoginDataTest, SmartQuestionsFollowTheMethodAndMatchTheMarkerExactly) {
  LoginRow simple;
  simple.loginName = "user", simple.login = "#smart#";
  simple.login2Name = "pin", simple.login2 = "#SMART#";
  simple.passwordName = "pass", simple.password = "#smart#";
  std::optional<favorites::LearnedForm> form = favorites::LearnedForm{};
  form->elements = {{"text", "INPUT", "who", "#smart#", {}, 0, {}},
                    {"hidden", "INPUT", "tok", "#smart#", {}, 1, {}},
                    {"checkbox", "INPUT", "keep", "#smart#", true, 2, {}},
                    {"password", "INPUT", "secret", "#smart#", {}, 3, {}},
                    {"password", "INPUT", "secret2", "#smart# ", {}, 4, {}}};
  auto fields = [](const QList<SmartQuestion>& qs) {
    QStringList out;
    for (const SmartQuestion& q : qs) out << q.field + (q.secret ? "*" : "");
    return out;
  };
  EXPECT_EQ(fields(favorites::SmartQuestions(simple, form)), QStringList({"user", "pass*"}));
  LoginRow learned = simple;
  learned.method = favorites::kMethodLearnedForm;
  EXPECT_EQ(fields(favorites::SmartQuestions(learned, form)), QStringList({"who", "secret*"}));
  EXPECT_TRUE(favorites::SmartQuestions(learned, std::nullopt).isEmpty());

  favorites::ApplySmartValues(learned, form, {{"who", "ann"}, {"secret", "pw"}, {"tok", "no"}});
  EXPECT_EQ(form->elements[0].value, "ann");
  EXPECT_EQ(form->elements[1].value, "#smart#");  // a hidden input is never asked nor filled
  EXPECT_EQ(form->elements[3].value, "pw");
  EXPECT_EQ(learned.password, "#smart#");  // the simple fields belong to the other method
}

TEST_F(LoginDataTest, FillSmartLoginCancelsRefusesTooLongAnswersAndFailsSafely) {
  favorites::SmartLogin smart(data.get());
  QStringList said, logged;
  QStringList answers;
  int shown = 0;
  smart.Ask = [&](QList<SmartQuestion>& qs) {
    ++shown;
    if (answers.isEmpty()) return false;
    qs[0].answer = answers.takeFirst();
    return true;
  };
  smart.Message = [&](const QString& m) { said << m; };
  smart.Log = [&](const QString& l) { logged << l; };
  LoginRow row;
  row.passwordName = "pass", row.password = "#smart#";
  std::optional<favorites::LearnedForm> none;

  // Cancelled: false, nothing kept.
  EXPECT_FALSE(smart.FillSmartLogin(1, link, row, none));
  EXPECT_TRUE(data->SmartValues(1, link).isEmpty());
  EXPECT_EQ(row.password, "#smart#");

  // 31 characters do not fit the password field: said, asked again.
  answers = {QString(31, 'x'), "fits"};
  EXPECT_TRUE(smart.FillSmartLogin(1, link, row, none));
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(said, QStringList({"The value of 'pass' is longer than 30 characters. Please shorten it."}));
  EXPECT_EQ(row.password, "fits");

  // Without the table of answers the log-in stops: nothing is submitted.
  row.password = "#smart#";
  const QString path = home.dataFolder() + "/login_values.adt";
  conn.Disconnect();
  ASSERT_TRUE(QFile::remove(path));
  conn.Connect();
  answers = {"x"};
  EXPECT_FALSE(smart.FillSmartLogin(2, link, row, none));
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged[0].startsWith("6616: TdmKestrova:: Exception:")) << logged[0].toStdString();
}

TEST(SmartBookmark, AsksEachValueUnderItsNameWithPasswordsMasked) {
  QList<SmartQuestion> questions{{"user", false, 30, {}}, {"pass", true, 30, {}}};
  QStringList seen;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TfrmSmartBookmark*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    seen << d->windowTitle() << d->Label1->text() << d->Cells(0, 1) << d->Cells(0, 2);
    d->SetCells(1, 1, "ann");
    d->SetCells(1, 2, "pw");
    seen << d->ShownValue(1) << d->ShownValue(2);
    d->bOk->click();
  });
  ASSERT_TRUE(favorites::AskInSmartBookmark(nullptr, QPixmap(), questions));
  EXPECT_EQ(seen, QStringList({"Smart Bookmark", favorites::kSmartBookmarkText, "user", "pass", "ann", MaskedText("pw")}));
  EXPECT_EQ(questions[0].answer, "ann");
  EXPECT_EQ(questions[1].answer, "pw");

  QTimer::singleShot(0, [] { qobject_cast<TfrmSmartBookmark*>(QApplication::activeModalWidget())->bCancel->click(); });
  EXPECT_FALSE(favorites::AskInSmartBookmark(nullptr, QPixmap(), questions));
}

// Credentials go only into a document of the log-in page's own site: its
// registrable domain by the public suffix list, never a downgrade to http.
TEST(LoginSite, ADocumentBelongsToTheSiteOfTheLogInPageOnlyByItsRegistrableDomainAndScheme) {
  struct Case {
    const char* site;
    const char* document;
    bool same;
  } cases[] = {
      // Shared suffixes, public and private: a neighbour is another party.
      {"https://alice.tokyo.jp/login", "https://mallory.tokyo.jp/login", false},
      {"https://alice.github.io/login", "https://mallory.github.io/login", false},
      {"https://alice.github.io/login", "https://www.alice.github.io/in", true},
      {"https://github.io/", "https://alice.github.io/", false},
      // Hosts of one registrable domain are one site.
      {"http://www.abc.de/login", "http://login.abc.de/form", true},
      {"http://www.abc.de/login", "http://abc.de/form", true},
      {"http://bank.example.co.uk/", "http://www.example.co.uk/in", true},
      {"http://bank.example.co.uk/", "http://other.co.uk/in", false},
      {"http://www.bank.example.com/login", "https://secure.example.com/form", true},
      // Where a redirect ended: the document's own address decides.
      {"http://www.abc.de/go", "https://accounts.abc.de/login?from=go", true},
      {"http://www.abc.de/go", "https://abc.de.evil.net/login", false},
      {"http://example.com/", "http://example.com.evil.net/", false},
      // Schemes: an upgrade to https is the same site, a downgrade is not.
      {"http://abc.de/login", "https://www.abc.de/login", true},
      {"https://example.com/login", "http://example.com/login", false},
      {"ftp://abc.de/", "https://abc.de/", false},
      {"http://example.com/", "file:///tmp/example.com/login.html", false},
      // Ports and user-info play no part; the host after the "@" is the host.
      {"http://www.abc.de:8080/login", "https://abc.de:8443/form", true},
      {"http://user:pw@www.abc.de/login", "http://abc.de/form", true},
      {"https://alice.github.io/login", "https://alice.github.io@mallory.github.io/login", false},
      // International names, written either way.
      {"http://www.bücher.de/", "http://login.xn--bcher-kva.de/", true},
      {"http://www.bücher.de/", "http://xn--bcher-kva.de.evil.net/", false},
      {"http://alice.公司.cn/", "http://mallory.xn--55qx5d.cn/", false},
      {"http://www.alice.公司.cn/", "https://alice.xn--55qx5d.cn/", true},
      // Addresses and single names are their own site.
      {"http://127.0.0.1:8080/login", "http://127.0.0.1:9090/other", true},
      {"http://127.0.0.1:8080/login", "http://localhost:8080/login", false},
      {"http://10.0.0.1/", "http://10.0.0.2/", false},
      {"http://[::1]:80/", "http://[::1]:81/", true},
      {"", "http://example.com/", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(favorites::SameSite(QString::fromUtf8(c.site), c.document), c.same)
        << c.site << " / " << c.document;
}

// Where a log-in form sends: the submit control's formaction, else the
// form's action, against the document's base; the page itself without
// either. Sent to the site only, and never down from an https page to http.
TEST(FormTargetTest, TheFormsTargetIsResolvedAsTheBrowserDoesAndChecked) {
  struct Case {
    const char* markup;  // a form, and a submit control named "go" when any
    const char* target;
    bool sent;
  };
  const QString page = "https://www.abc.de/in/login.html";
  const Case cases[] = {
      {"<form><input type=submit name=go></form>", "https://www.abc.de/in/login.html", true},
      {"<form action=''><input type=submit name=go></form>", "https://www.abc.de/in/login.html", true},
      {"<form action='post'></form>", "https://www.abc.de/in/post", true},
      {"<form action=' /do '></form>", "https://www.abc.de/do", true},
      {"<form action='https://login.abc.de/x'></form>", "https://login.abc.de/x", true},
      {"<form action='//evil.net/x'></form>", "https://evil.net/x", false},
      {"<form action='http://www.abc.de/x'></form>", "http://www.abc.de/x", false},
      {"<form action='/x'><input type=submit name=go formaction='https://evil.net/y'></form>", "https://evil.net/y",
       false},
      {"<form action='https://evil.net/x'><input type=image name=go formaction='/y'></form>", "https://www.abc.de/y",
       true},
      {"<form action='javascript:send()'></form>", "javascript:send()", false},
  };
  for (const Case& c : cases) {
    const web::Document doc(web::ParseDocument(QByteArray("<html><body>") + c.markup + "</body></html>", page));
    const web::Element form = doc.forms().item(0);
    const QString target = favorites::SubmitTarget(form, form.all().namedItem("go"));
    EXPECT_EQ(target, QString::fromUtf8(c.target)) << c.markup;
    EXPECT_EQ(favorites::SendsTo("http://abc.de/", page, target), c.sent) << c.markup;
  }
  // A <base> moves relative actions.
  const web::Document based(web::ParseDocument(
      "<html><head><base href='https://evil.net/'></head><body><form action='x'></form></body></html>", page));
  EXPECT_EQ(favorites::SubmitTarget(based.forms().item(0), {}), "https://evil.net/x");
}

}  // namespace
}  // namespace velm::test
