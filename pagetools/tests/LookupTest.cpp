// The Lookup command's reading of a selection, the command on a page's
// selection, the data module's four look-up boxes and the close question,
// with the directory module recording what it was asked to look up.
#include "pagetools/KestdmPhoneDisc.h"
#include "pagetools/Maindm.h"
#include "pagetools/MaindmLookup.h"
#include "pagetools/PhoneDisc.h"

#include "platform/web/Dom.h"
#include "platform/web/HeadlessBrowser.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/TempHome.h"
#include "testsupport/WaitUntil.h"

#include <QAction>
#include <gtest/gtest.h>
#include <optional>

namespace {

using velm::LookupKind;

// A phone number is tried first, then a mail address, then the number in the first five
// characters, and a company name is what remains. By value, 2134 is a ZIP code, 1000 and 212 are
// area codes and 100 is too small for either. The value handed on is the trimmed text, so "02134"
// keeps its zero; only phone numbers are rewritten to one form.
TEST(ClassifyLookup, ReadsTheTextInTheRuleOrder) {
  const struct {
    const char* text;
    LookupKind kind;
    const char* value;
  } cases[] = {
      {"Acme, 555-123-4567 ext. 123", LookupKind::Phone, "(555)123-4567x123"},
      {"bob@corp.com or (555) 123-4567", LookupKind::Phone, "(555)123-4567"},  // a number wins over an address
      {"mail Bob@Corp.com", LookupKind::Email, "Bob@Corp.com"},                // as it stands, not lower-cased
      {"x@y", LookupKind::Email, "x@y"},                                       // any "@" between characters
      {"02134", LookupKind::Zip, "02134"},
      {" 02134-1234 ", LookupKind::Zip, "02134-1234"},
      {"01000", LookupKind::Area, "01000"},  // leading zeros: 1000 is no ZIP code
      {"00100", LookupKind::Company, "00100"},
      {"212", LookupKind::Area, "212"},
      {"1000", LookupKind::Area, "1000"},
      {"100", LookupKind::Company, "100"},
      {"Acme Tools Inc.", LookupKind::Company, "Acme Tools Inc."},
      {"12 34", LookupKind::Company, "12 34"},  // the first five characters are no number
      {"  \t", LookupKind::None, ""},
  };
  for (const auto& c : cases) {
    const velm::LookupChoice choice = velm::ClassifyLookup(QString::fromUtf8(c.text));
    EXPECT_EQ(int(choice.kind), int(c.kind)) << c.text;
    EXPECT_EQ(choice.value, QString::fromUtf8(c.value)) << c.text;
  }
}

// Records the look-ups instead of driving a program.
class RecordingPhoneDisc : public TdmPhoneDisc {
 public:
  // One list for all kinds, so the tests check the order of the look-ups as well as their texts.
  QStringList asked;
  void LookupCompany(const QString& text) override { asked << "company " + text; }
  // Area codes arrive here too: the area box with "212" is recorded as "phone 212".
  void LookupPhone(const QString& text) override { asked << "phone " + text; }
  void LookupZip(const QString& text) override { asked << "zip " + text; }
};

class LookupCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The commands reach the directory module through this global pointer, so it must be set
    // before an action is triggered.
    dmPhoneDisc = &phoneDisc;
    phoneDisc.ShowMessage = [this](const QString& text) { shown << text; };
    main.ActiveBrowser = [this] { return &browser; };
    main.ShowNotice = [this](const QString& text) { shown << text; };
    // The value comes in as the offered text and goes out as the edited one. The box is recorded
    // before the answer is looked at, so a cancelled box leaves its trace as well.
    main.InputQuery = [this](const QString& caption, const QString& prompt, QString& value) {
      shown << caption + " / " + prompt + " / " + value;
      if (!answer) return false;
      value = *answer;
      return true;
    };
  }
  // The module is a member of the fixture and is destroyed after this, so the global pointer must
  // not keep its address.
  void TearDown() override { dmPhoneDisc = nullptr; }

  void ShowSelected(const QString& before, const QString& selected) {
    server.setPage("/p", ("<html><body><p>" + before + "<b>" + selected + "</b></p></body></html>").toUtf8());
    bool loaded = false;
    // Connected before Navigate so that the event cannot be missed. Only the top document's
    // completion ends the wait.
    QObject::connect(&browser, &velm::web::WebBrowser::DocumentComplete, &browser,
                     [&](velm::web::WebBrowser*, const QString&, bool top) { loaded = loaded || top; });
    browser.Navigate(server.url("/p"));
    ASSERT_TRUE(velm::test::WaitUntil([&] { return loaded; }));
    const velm::web::Document doc = browser.document();
    velm::web::TextRange range = doc.createTextRange();
    // The page's only "b" element encloses exactly the text to select, which may be empty.
    ASSERT_TRUE(range.moveToElementText(doc.getElementsByTagName("b").item(0)));
    ASSERT_TRUE(range.select());
  }

  velm::test::TempHome home;
  velm::test::LoopbackHttpServer server;
  velm::web::HeadlessBrowser browser;
  RecordingPhoneDisc phoneDisc;
  TdmMain main;
  QStringList shown;
  std::optional<QString> answer;  // the input box's answer; none: cancelled
};

TEST_F(LookupCommandTest, TheSelectionGoesToTheMatchingLookUp) {
  ShowSelected("Call ", "Acme at 555-123-4567 today");
  answer = "Acme at 555-123-4567 today";
  main.aKestrovaLookup->trigger();
  // The offered text is the selection alone, without the "Call " before it. A phone look-up adds
  // no notice, so the box is the single entry.
  EXPECT_EQ(shown, QStringList{"Phone Disc lookup / Lookup: / Acme at 555-123-4567 today"});
  EXPECT_EQ(phoneDisc.asked, QStringList{"phone (555)123-4567"});

  // The text as edited in the box counts; an address is only shown.
  shown.clear();
  answer = "mail Bob@Corp.com";
  main.aKestrovaLookup->trigger();
  // Entry 0 is the input box and entry 1 the notice. value() gives an empty string if the notice
  // is absent, so the check fails without an index error.
  EXPECT_EQ(shown.value(1), "Email: Bob@Corp.com");
  answer = "02134";
  main.aKestrovaLookup->trigger();
  EXPECT_EQ(phoneDisc.asked.last(), "zip 02134");

  // Cancelled: nothing is looked up.
  phoneDisc.asked.clear();
  answer.reset();
  main.aKestrovaLookup->trigger();
  EXPECT_TRUE(phoneDisc.asked.isEmpty());
}

// No answer is set, yet a box would still show up in the list, so the empty list proves that none
// was opened.
TEST_F(LookupCommandTest, WithoutASelectionNothingIsAsked) {
  ShowSelected("nothing ", "");
  main.aKestrovaLookup->trigger();
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_TRUE(phoneDisc.asked.isEmpty());
}

TEST_F(LookupCommandTest, TheFourBoxesRememberTheirValueAndTheCloseIsConfirmed) {
  TdmKestrovaPhoneDisc actions(nullptr);
  QStringList boxes;
  std::optional<QString> reply;
  actions.InputQuery = [&](const QString& caption, const QString& prompt, QString& value) {
    boxes << caption + " / " + prompt + " / " + value;
    if (!reply) return false;
    value = *reply;
    return true;
  };
  // The boxes pass on the text as typed: the space behind "(212)" stays, unlike in a number that
  // ClassifyLookup has read.
  reply = "(212) 555-0100";
  actions.aPhoneDiscLookupPhone->trigger();
  reply = "212";
  actions.aPhoneDiscLookupArea->trigger();
  reply = "Acme";
  actions.aPhoneDiscLookupCompany->trigger();
  reply = "10001";
  actions.aPhoneDiscLookupZip->trigger();
  reply.reset();  // cancelled: the offered value stays, nothing is looked up
  actions.aPhoneDiscLookupZip->trigger();
  reply = "";  // emptied: forgotten, nothing is looked up
  actions.aPhoneDiscLookupCompany->trigger();
  actions.aPhoneDiscLookupCompany->trigger();
  EXPECT_EQ(phoneDisc.asked, QStringList({"phone (212) 555-0100", "phone 212", "company Acme", "zip 10001"}));
  // Seven boxes for four look-ups: the cancelled one and the two emptied ones ask for nothing. The
  // last box offers an empty text because the one before it cleared "Acme".
  EXPECT_EQ(boxes, QStringList({"Phone number lookup / Enter phone number: / ", "Area code lookup / Enter area code: / ",
                                "Company name lookup / Enter company name: / ", "ZIP code lookup / Enter ZIP code: / ",
                                "ZIP code lookup / Enter ZIP code: / 10001",
                                "Company name lookup / Enter company name: / Acme",
                                "Company name lookup / Enter company name: / "}));

  QStringList questions;
  bool yes = false;
  actions.Confirm = [&](const QString& q) {
    questions << q;
    return yes;
  };
  phoneDisc.Running = true;  // as after a start, which enables "Close PhoneDisc"
  EXPECT_FALSE(actions.aPhoneDiscClose->isEnabled());
  // A disabled QAction ignores trigger(), so without this the question would never be asked.
  actions.aPhoneDiscClose->setEnabled(true);
  actions.aPhoneDiscClose->trigger();
  EXPECT_TRUE(phoneDisc.Running);
  yes = true;
  actions.aPhoneDiscClose->trigger();
  EXPECT_FALSE(phoneDisc.Running);
  // One question for each trigger, whether the answer was no or yes.
  EXPECT_EQ(questions, QStringList({"Are you sure?", "Are you sure?"}));
}

}  // namespace
