// The e-mail targets file: written from the user's targets, read back into
// them without adding any target twice, and the files that are refused.
#include <gtest/gtest.h>

#include "pagetools/KestdmEmailExclusions.h"
#include "platform/ads/AdsTable.h"
#include "research/EmailTargetsFile.h"
#include "store/Xmlu.h"
#include "store/tests/DataModuleSupport.h"

namespace velm::test {
namespace {

using research::EmailTarget;

// Puts a body inside the header the reader checks. Name and version are parameters so that a test
// can make just one of them wrong. The body goes in unescaped, so it must already be XML.
QString Envelope(const QString& name, const QString& version, const QString& body) {
  return "<?xml version=\"1.0\" ?>\r\n<CONTENT><APP><NAME>" + name + "</NAME>\r\n<DATA>targets</DATA>\r\n" +
         "<FILE_VERSION>" + version + "</FILE_VERSION></APP>\r\n" + body + "</CONTENT>";
}

// Flattens each target to one string, so that whole lists, order included, compare in a single
// expectation.
QStringList Rows(const QList<EmailTarget>& targets) {
  QStringList rows;
  for (const EmailTarget& t : targets) rows << t.label + "|" + t.start + "|" + t.end + "|" + t.order;
  return rows;
}

class EmailTargetsFileTest : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    AddUser("ann", "pw");
    AddUser("bob", "pw");
    login.attempts = {{"ann", "pw"}};
    Start();
    ConnectEmailTargetEvents(*dm);
  }
};

TEST_F(EmailTargetsFileTest, RoundTripThenTheSameFileAgainAddsNothing) {
  // One target with markup to escape, one with a label of 40 characters and a line break in its
  // end text, and one with an empty order.
  const QList<EmailTarget> targets{
      {"Staff page", "<td class=\"name\">", "</td>", "0"},
      {QString(40, 'L'), "Name: &", "\r\n<br>", "1"},
      {"No order", "contact:", "<", ""},
  };
  const QString path = home.root() + "/targets.xml";
  QString error;
  ASSERT_TRUE(SaveXmlExchangeFile(path, research::EmailTargetsFileLines(targets), &error));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString written = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(written.contains("<START>&lt;td class=&quot;name&quot;&gt;</START>\r\n"));
  EXPECT_TRUE(written.contains("<ORDER></ORDER>\r\n"));

  const auto file = research::ReadEmailTargetsFile(path);
  ASSERT_TRUE(file.ok()) << file.error.toStdString();
  // The file itself keeps full labels and letter case; the cutting and upper-casing checked below
  // belong to the import.
  EXPECT_EQ(Rows(file.targets), Rows(targets));

  TAdsTable* table = dm->tblEmailsTarget;
  EXPECT_EQ(research::ImportEmailTargets(table, file.targets), 3);  // "3 items imported"
  // As stored, the label of 40 characters is cut to 30 and both delimiters are in upper case,
  // while the empty order stays empty.
  EXPECT_EQ(Rows(research::ReadEmailTargets(table)),
            (QStringList{"Staff page|<TD CLASS=\"NAME\">|</TD>|0", QString(30, 'L') + "|NAME: &|\r\n<BR>|1",
                         "No order|CONTACT:|<|"}));
  // The second import adds nothing although the file's values differ from the stored ones in case
  // and length, so the duplicate check has to allow for both.
  EXPECT_EQ(research::ImportEmailTargets(table, file.targets), 0);
  // Letter case does not make a target new; another delimiter does.
  EXPECT_EQ(research::ImportEmailTargets(table, {{"STAFF PAGE", "<TD class=\"name\">", "</td>", "0"},
                                                 {"Staff page", "<th>", "</th>", "0"}}),
            1);
  // Three rows from the first import and one from the "<th>" target.
  EXPECT_EQ(table->RecordCount(), 4);

  // The name reader finds the imported delimiters in any letter case.
  table->First();
  const int staff = table->FieldByName("DBID")->AsInteger();
  EXPECT_EQ(ExtractTargetName(*dm, staff, "<TD Class=\"name\">Jane Doe</TD>"), "Jane Doe");

  // Another user sees none of them, and the file written for that user is empty.
  dm->aLogoutExecute();
  login.attempts = {{"bob", "pw"}};
  dm->aLoginExecute();
  // Without this check a failed login could also give the empty list expected next.
  ASSERT_EQ(dm->UserName, "bob");
  EXPECT_TRUE(research::ReadEmailTargets(table).isEmpty());
  // A list without targets is accepted in the form the writer gives it, whereas the one-line empty
  // TARGETS element in the next test is refused.
  const auto empty = research::ParseEmailTargetsText(research::EmailTargetsFileLines({}).join("\r\n"));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.targets.isEmpty());
}

TEST(EmailTargetsFileFormat, RefusedFilesAndOddOrders) {
  const QString item = "<TARGETS>\r\n<ITEM>\r\n<LABEL>a</LABEL>\r\n<START>s</START>\r\n<END>e</END>\r\n"
                       "<ORDER>x</ORDER>\r\n</ITEM>\r\n</TARGETS>";
  // The first three cases each differ in one respect from the last, which is accepted: the
  // application name, the version, or the missing items.
  struct Case {
    QString text;
    QString error;
  } cases[] = {
      {Envelope("Velmorant", "1.00", item), kXmlInvalidFile},
      {Envelope("JU", "2.00", item), kXmlUnknownVersion},
      {Envelope("JU", "1.00", "<TARGETS></TARGETS>"), kXmlInvalidFile},
      {Envelope("JU", "1.00", item), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(research::ParseEmailTargetsText(c.text).error, c.error) << c.text.toStdString();
  const auto file = research::ParseEmailTargetsText(Envelope("JU", "1.00", item));
  ASSERT_EQ(file.targets.size(), 1);
  EXPECT_EQ(file.targets[0].order, "x");  // read as 0 when stored
}

}  // namespace
}  // namespace velm::test
