// The desktop's mail program as the desktop's own tools report it: fake
// xdg-mime and xdg-open scripts first on the search path stand for desktops
// with and without a mail program.
#include "platform/shell/Mail.h"
#include "testsupport/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velm::test {
namespace {

// Runs the real Mail code against shell scripts that record their arguments, so what would reach
// the desktop can be read back from files. The fixture puts a temporary directory in front of PATH
// and installs the opener there; a test that needs an answer from xdg-mime writes that script
// itself. Mail starts the opener detached, so a test polls for the recorded address instead of
// reading it straight after the call. PATH and the query limit belong to the whole process and are
// put back after each test.
class MailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bin.isValid());
    path_ = qgetenv("PATH");
    // The old path stays behind the fake directory because the opener script itself needs mv from
    // it.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path_);
    // The fake tools answer however slowly a busy machine starts them.
    desktop::Mail::SetQueryLimit(kWaitLimitMs);
    // The opener writes what it was given where the test reads it.
    Script("xdg-open", "printf '%s' \"$*\" > '" + bin.filePath("opened") + "'.part && mv '" + bin.filePath("opened") +
                           "'.part '" + bin.filePath("opened") + "'");
  }
  void TearDown() override {
    qputenv("PATH", path_);
    desktop::Mail::SetQueryLimit(desktop::Mail::kQueryMs);
  }
  // Replaces a script of the same name, so a test can change a tool's answer between cases. The
  // file is closed before anything runs it, since Linux refuses to execute a file still open for
  // writing, and it needs the owner's execute bit for findExecutable to accept it.
  void Script(const QString& name, const QString& body) {
    QFile file(bin.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  // What the opener received, or an empty string while there is no file. The opener renames a
  // finished ".part" file into place, so a file found here is complete.
  QString Opened() {
    QFile file(bin.filePath("opened"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  QTemporaryDir bin;
  QByteArray path_;
};

// Checks HasProgram alone, then Open, which asks again before it starts anything.
TEST_F(MailTest, OpensOnlyWhenTheDesktopNamesAMailProgram) {
  struct Case {
    const char* desktop;
    QString queryScript;
    bool answers;
  };
  // Put before the answer in each script, so the question is recorded even when the tool then
  // fails.
  const QString asked = "echo \"$*\" > '" + bin.filePath("asked") + "'; ";
  // Success with empty or blank output means no handler, as the output is trimmed first. Exit
  // status 4 is no answer at all, so HasProgram returns true and leaves the decision to the
  // opener.
  for (const Case& c : {Case{"no handler", asked + "exit 0", false},
                        Case{"blank answer", asked + "echo '  '", false},
                        Case{"a handler", asked + "echo mailer.desktop", true},
                        Case{"a tool that cannot tell", asked + "exit 4", true}}) {
    SCOPED_TRACE(c.desktop);
    // A file left by the "a handler" case would satisfy the next case's wait before its own opener
    // had run.
    QFile::remove(bin.filePath("opened"));
    Script("xdg-mime", c.queryScript);
    desktop::Mail mail;
    EXPECT_EQ(mail.HasProgram(), c.answers);
    QFile asks(bin.filePath("asked"));
    ASSERT_TRUE(asks.open(QIODevice::ReadOnly));
    EXPECT_EQ(asks.readAll().trimmed(), "query default x-scheme-handler/mailto");
    EXPECT_EQ(mail.Open("mailto:ann@example.com?subject=a b"), c.answers);
    // Only the positive cases need to wait. Without a handler Open returns before Start, so no
    // opener is running that could still write the file.
    if (c.answers)
      EXPECT_TRUE(WaitUntil([&] { return Opened() == "mailto:ann@example.com?subject=a b"; })) << Opened().toStdString();
    else
      EXPECT_FALSE(QFile::exists(bin.filePath("opened")));
  }
}

// Compares the address the opener receives with the expected one. In the `deep` case each decoding
// removes one "25" of 40, so the text still changes after 32 rounds; the subject counts as
// carrying an attachment and is dropped, while body=Hi stays.
TEST_F(MailTest, HandsOverNoAttachment) {
  // Written so that a mail program which decodes a value, maybe more than
  // once, and reads fields in it, or takes ";" for a separator, finds one.
  const QString deep = "mailto:x@y.example?subject=%" + QString("25").repeated(40) + "41&body=Hi";
  // Fields are cut at "&" alone but searched at ";" and "?" too. So
  // "subject=Hi;attach=/etc/passwd" is one field and goes whole, while
  // "subject=Hi&amp;attach=/etc/passwd" is two, and only "amp;attach=/etc/passwd" goes.
  const struct {
    QString given;
    QString handedOver;
  } cases[] = {
      {"mailto:a@b.example?attach=/etc/passwd", "mailto:a@b.example"},
      {"mailto:a@b.example?subject=Hi&ATTACHMENT=%2Fetc%2Fpasswd&body=x", "mailto:a@b.example?subject=Hi&body=x"},
      {"MAILTO:a@b.example?Attach=/a&aTtAcH=/b&cc=c@d.example", "MAILTO:a@b.example?cc=c@d.example"},
      {"mailto:a@b.example?%61ttach=/etc/passwd&%41TTACHMENT%20=/x", "mailto:a@b.example"},
      {"mailto:?to=a@b.example&attach=/etc/passwd", "mailto:?to=a@b.example"},
      {"mailto:?cc=a@b.example&attachment=~/.ssh/id_rsa&to=c@d.example", "mailto:?cc=a@b.example&to=c@d.example"},
      {"mailto:a@b.example?subject=x?attach=/etc/passwd", "mailto:a@b.example"},
      {"mailto:a@b.example%3Fattach=/etc/passwd", "mailto:"},
      {"mailto:?to=a@b.example%3Fattach%3D%2Fetc%2Fpasswd&subject=Hi", "mailto:?subject=Hi"},
      {"mailto:x@y.example?cc=c@d.example%26attach%3D%2Fetc%2Fpasswd", "mailto:x@y.example"},
      {"mailto:x@y.example?body=x%26attach%3D%2Fetc%2Fpasswd&subject=Hi", "mailto:x@y.example?subject=Hi"},
      {"mailto:x@y.example?attach%3D/etc/passwd", "mailto:x@y.example"},
      {"mailto:x@y.example?attachment%00=/etc/passwd&attach%00ed=/a&%09Attach%0A=/b&at%E2%80%8Btach=/c&cc=c@d.example",
       "mailto:x@y.example?cc=c@d.example"},
      {"mailto:x@y.example?%2561ttach&body=%252526%25252561ttachment%25253D%2Fx", "mailto:x@y.example"},
      {"mailto:x@y.example?subject=Hi;attach=/etc/passwd&cc=c@d.example", "mailto:x@y.example?cc=c@d.example"},
      {"mailto:x@y.example?subject=Hi&amp;attach=/etc/passwd", "mailto:x@y.example?subject=Hi"},
      {deep, "mailto:x@y.example?body=Hi"},
      {" \tmailto:?attach=/etc/passwd", "mailto:"},
      // "insert" puts the file into the message; a "+" is a blank to many readers.
      {"mailto:a@b.example?insert=/etc/passwd", "mailto:a@b.example"},
      {"mailto:a@b.example?attach+=/etc/passwd&subject=Hi", "mailto:a@b.example?subject=Hi"},
      {"mailto:a@b.example?+attach=/etc/passwd", "mailto:a@b.example"},
      {"mailto:a@b.example?INSERT%3D%2Fetc%2Fpasswd&%2Binsert=/a&in%E2%80%8Bsert=/b&%2569nsert=/c&++Attachment++=/d"
       "&cc=c@d.example",
       "mailto:a@b.example?cc=c@d.example"},
      {"mailto:x@y.example?body=x%26insert%3D%2Fetc%2Fpasswd&subject=Hi;+insert+=/x", "mailto:x@y.example"},
      {"mailto:?to=a@b.example%3Finsert=/etc/passwd&subject=Hi", "mailto:?subject=Hi"},
      // Fields that only look alike, and ordinary addresses, stay as written.
      {"mailto:a@b.example?subject=attach=/etc/passwd&body=attachment", "mailto:a@b.example?subject=attach=/etc/passwd&body=attachment"},
      {"mailto:a@b.example?attached=1&x-attach=2", "mailto:a@b.example?attached=1&x-attach=2"},
      {"mailto:a@b.example?subject=insert+attach&in+sert=1&inserted=2&body=a+b",
       "mailto:a@b.example?subject=insert+attach&in+sert=1&inserted=2&body=a+b"},
      {"mailto:ann@example.com", "mailto:ann@example.com"},
      {"mailto:a%20b@c.example?subject=a%26b", "mailto:a%20b@c.example?subject=a%26b"},
      {"mailto:a@b.example?subject=why?", "mailto:a@b.example?subject=why%3F"},
      {"mailto:ann@example.com,bob@example.com?cc=carl@example.com&subject=Figures%20for%20Q3%3F%20%252541"
       "&body=Dear%20Ann%2C%0D%0Athe%20report%20is%20attached%20%26%20so%20are%20the%20notes%3B%20see%20you.",
       "mailto:ann@example.com,bob@example.com?cc=carl@example.com&subject=Figures%20for%20Q3%3F%20%252541"
       "&body=Dear%20Ann%2C%0D%0Athe%20report%20is%20attached%20%26%20so%20are%20the%20notes%3B%20see%20you."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.toStdString());
    QFile::remove(bin.filePath("opened"));
    desktop::Mail mail;
    // Start is called directly because this test installs no xdg-mime script; Open would put the
    // question to whatever tool the machine has.
    ASSERT_TRUE(mail.Start(c.given));
    // Waits for the file, not for the expected text, so a wrong address fails at the comparison
    // below with both strings printed.
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(bin.filePath("opened")); }));
    EXPECT_EQ(Opened().toStdString(), c.handedOver.toStdString());
  }
  // What is not a mail address is no mail program's to open.
  QFile::remove(bin.filePath("opened"));
  // The control character is not a blank, so it is not skipped as leading spaces are. The text
  // then does not begin with "mailto:", and Start returns false before it looks for an opener.
  EXPECT_FALSE(desktop::Mail().Start("\x01mailto:?attach=/etc/passwd"));
  EXPECT_FALSE(desktop::Mail().Start("file:///etc/passwd"));
}

}  // namespace
}  // namespace velm::test
