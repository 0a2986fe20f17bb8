/*
 * Follows a command line from raw bytes to open pages: the hand-over text is cut at its first
 * zero, split into tokens, parsed into a request and carried out on a tab list. The first tests
 * call the text functions alone and need no pages. The fixture tests run whole command lines and
 * then read the list that these changed, so each check depends on the runs before it. Settings
 * reach the code through the global dmKestrova, which stays null unless a test installs a module.
 */
#include "shell/KestdmCommandLine.h"
#include "shell/tests/FakePages.h"

#include "store/Kestdm.h"
#include "testsupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using velm::test::FakePageHost;
using velm::test::ScopedTabList;

namespace {

// A quote anywhere in a token stops splitting at blanks until the next quote: ab"c d"e f gives
// ab"c d"e and f. Runs of blanks yield no empty tokens.
TEST(TokenizeCommandLine, QuotesStayInTokens) {
  struct Case {
    const char* line;
    QStringList tokens;
  } cases[] = {
      {"\"C:\\Program Files\\Velmorant.exe\" http://a/", {"\"C:\\Program Files\\Velmorant.exe\"", "http://a/"}},
      {"  a   b  ", {"a", "b"}},
      {"-sticky=\"My label\" x", {"-sticky=\"My label\"", "x"}},
      {"ab\"c d\"e f", {"ab\"c d\"e", "f"}},
      {"\"unclosed quote", {"\"unclosed quote "}},  // the appended blank stays inside
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(velm::TokenizeCommandLine(c.line), c.tokens) << c.line;
}

// A cut address is another address: the text is taken whole, to the first zero.
TEST(HandOver, TextIsWholeUpToTheFirstZero) {
  // With 120000 characters in the address, a cut at some buffer size would lose the -lock at the
  // end and fail the comparison.
  const QByteArray longLine = "\"/opt/Velmorant\" http://a/" + QByteArray(120000, 'x') + " -lock";
  EXPECT_EQ(velm::HandOverText(longLine + '\0'), QString::fromLatin1(longLine));
  // The bytes c3 a9 are one character in UTF-8; read as Latin-1 they would become two.
  EXPECT_EQ(velm::HandOverText("\"/opt/Velmorant\" http://a/\xc3\xa9"), "\"/opt/Velmorant\" http://a/\u00e9");
  // The length 7 is given because a QByteArray built from the literal alone would already end at
  // the zero, and the cut would not be tested.
  EXPECT_EQ(velm::HandOverText(QByteArray("abc\0def", 7)), "abc");
  EXPECT_EQ(velm::HandOverText(QByteArray()), "");
}

TEST(HandOver, JoinedCommandLineTokenizesBack) {
  // An argument with a blank is quoted whole, but in an option only the value after the equals
  // sign is, so the token still begins with -sticky=. An argument without blanks, such as -new,
  // gets no quotes.
  const QString line = velm::JoinCommandLine("/opt/my apps/Velmorant", {"http://a/b c", "-sticky=My label", "-new"});
  EXPECT_EQ(velm::TokenizeCommandLine(line),
            (QStringList{"\"/opt/my apps/Velmorant\"", "\"http://a/b c\"", "-sticky=\"My label\"", "-new"}));
}

// An address handed to the program by the desktop is one argument: quotes in
// it cannot close the quoted stretch and smuggle options in.
TEST(HandOver, AnAddressWithQuotesStaysOneAddress) {
  struct Case {
    QString argument, url;
  } cases[] = {
      {"http://a/\" -close -sticky=\"pwned", "http://a/%22 -close -sticky=%22pwned"},
      {"/tmp/my \"page\" -lock.html", "file:///tmp/my%20%22page%22%20-lock.html"},
  };
  // Each quote in the argument arrives as %22, so the text behind it stays in the address. The web
  // address keeps its blanks, while the local path becomes a fully encoded file address with %20.
  for (const Case& c : cases) {
    const velm::CommandLineRequest r =
        velm::ParseCommandLine(velm::JoinCommandLine("/usr/bin/Velmorant", {c.argument, "-new"}));
    EXPECT_EQ(r.url, c.url) << c.argument.toStdString();
    EXPECT_FALSE(r.close);
    EXPECT_FALSE(r.lock);
    EXPECT_TRUE(r.sticky.isEmpty());
    // An empty optional would fail here as well as false, so this proves that the real option
    // after the address is still read.
    EXPECT_EQ(r.newPage, std::optional<bool>(true));
  }
}

// A local file given by its path opens as its file: address, a relative path
// as it meant where the program was started; an address stays as it is.
TEST(HandOver, ALocalPathBecomesItsFileAddress) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Of the relative names in the table only this one exists in the directory;
  // example.com/page.html does not, and must come back as an address.
  QFile page(dir.filePath("my page.html"));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.close();
  const QString cwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  struct Case {
    QString argument, url;
  } cases[] = {
      {"/tmp/no such/page.html", "file:///tmp/no%20such/page.html"},
      {"my page.html", QUrl::fromLocalFile(dir.filePath("my page.html")).toString(QUrl::FullyEncoded)},
      {"example.com/page.html", "example.com/page.html"},
      {"http://a/b.html", "http://a/b.html"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(velm::ParseCommandLine(velm::JoinCommandLine("/usr/bin/Velmorant", {c.argument})).url, c.url)
        << c.argument.toStdString();
  // The current directory belongs to the whole process, so it is put back for later tests, and
  // before the temporary directory is removed.
  QDir::setCurrent(cwd);
}

class CommandLineTest : public ::testing::Test {
 protected:
  // A test may point dmKestrova at a module on its own stack; clearing it keeps the next test from
  // reading a destroyed object.
  void TearDown() override { dmKestrova = nullptr; }
  // The program's own page, active, with id 1.
  int First() { return NavigatePage("http://first/", -1, 0, 0, -1, true, 0); }
  // The options are appended as they are, so a value with blanks must bring its own quotes.
  QString Run(const QString& options) { return ExecuteCommandLine("\"/opt/velmorant/Velmorant\" " + options); }

  // The order of these three matters: list refers into scoped and host takes the address of list,
  // so scoped must be built first and destroyed last.
  ScopedTabList scoped;
  TjuTabList& list = scoped.list();
  FakePageHost host{&list};
};

TEST_F(CommandLineTest, OnlyTheProgramPathOpensNothing) {
  EXPECT_EQ(ExecuteCommandLine("\"/opt/velmorant/Velmorant\""), "");
  EXPECT_EQ(ExecuteCommandLine("/opt/velmorant/Velmorant"), "");
  EXPECT_EQ(ExecuteCommandLine("C:\\Velmorant\\VELMORANT.EXE"), "");
  EXPECT_EQ(list.Count(), 0);
}

// Without a program path in front, the first token itself is the address.
TEST_F(CommandLineTest, AShortUrlAloneIsNotTakenForTheProgramPath) {
  EXPECT_EQ(ExecuteCommandLine("www.a.com"), "www.a.com");
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.PageByIndex(0)->URL, "www.a.com");
}

TEST_F(CommandLineTest, UrlOpensInANewActivatedPageByDefault) {
  const int first = First();
  EXPECT_EQ(Run("\"http://b.example/x y\""), "http://b.example/x y");
  ASSERT_EQ(list.Count(), 2);
  TjuTab* page = list.PageByIndex(1);
  EXPECT_EQ(page->URL, "http://b.example/x y");
  EXPECT_EQ(page->Kind, velm::kPageCommandLine);
  EXPECT_EQ(list.ActiveId, page->Id);
  EXPECT_EQ(page->ParentId, 0);
  EXPECT_NE(page->Id, first);
}

TEST_F(CommandLineTest, WhereTheUrlOpensAndWhetherItIsActivated) {
  struct Case {
    bool newPageSetting, activateSetting;
    const char* options;
    bool opensNewPage, activated;
  } cases[] = {
      {true, true, "", true, true},
      {false, true, "", false, true},
      {false, true, "-new", true, true},
      {true, true, "-current", false, true},
      {true, true, "-NEW -Current", false, true},  // -current wins, any case
      {true, false, "", true, false},
      {true, false, "-active", true, true},
      {true, true, "-DEACTIVE", true, false},
      {true, true, "-active -deactive", true, false},  // -deactive wins
  };
  // The home is set up before the module is constructed and outlives it.
  velm::test::TempHome home;
  TdmKestrova module;
  dmKestrova = &module;
  for (const Case& c : cases) {
    // A list of its own for each row makes the count exact: one page from First(), and a second
    // only if the address opened a new one.
    ScopedTabList fresh;
    FakePageHost freshHost(&fresh.list());
    module.external_newpage = c.newPageSetting;
    module.tab_activate_external = c.activateSetting;
    const int first = First();
    Run(QString("http://u/ ") + c.options);
    const bool newPage = fresh.list().Count() == 2;
    EXPECT_EQ(newPage, c.opensNewPage) << c.options;
    // Activation shows only with a new page. In the second row the address loads into the first
    // page, so the active id stays the same although the row says activated.
    EXPECT_EQ(fresh.list().ActiveId != first, c.activated && newPage) << c.options;
    if (!newPage) {
      EXPECT_EQ(freshHost.browserOf(first)->navigations.last(), "http://u/") << c.options;
    }
  }
}

TEST_F(CommandLineTest, IdsParentsLocksAndStickyLabels) {
  const int first = First();
  Run("http://a/ -id=7");
  // The number after -id is kept apart from the page's own id. Below, -parent_id=7 names the
  // external number, while ParentId holds the own id of the page found by it.
  const int a = list.PageIdByExternalId(7);
  ASSERT_GT(a, 0);
  Run("http://b/ -parent_id=7 -lock -unlock -sticky=\"  Quoted label\"  ");
  TjuTab* b = list.PageByIndex(2);
  EXPECT_EQ(b->ParentId, a);
  EXPECT_FALSE(b->Locked);  // -unlock wins
  EXPECT_EQ(b->Title, "\"  Quoted label\"");  // quotes kept
  EXPECT_TRUE(b->StickyTitle);

  // -child takes the active page as parent, and the pages opened above became active in turn, so
  // the first one is activated again.
  list.SetActivePage(first);
  Run("http://c/ -child -LOCK");
  TjuTab* c = list.PageByIndex(3);
  EXPECT_EQ(c->ParentId, first);
  EXPECT_TRUE(c->Locked);
  Run("http://d/ -child -parent_id=99");  // no page has it: no parent at all
  EXPECT_EQ(list.PageByIndex(4)->ParentId, 0);
  Run("http://e/ -id=abc");  // not a number: no external id
  EXPECT_EQ(list.PageByIndex(5)->ExternalId, 0);
}

TEST_F(CommandLineTest, CloseWithoutUrlClosesTheLastPageWithTheId) {
  First();
  Run("http://a/ -id=7");
  Run("http://b/ -id=7");
  Run("-id=7 -close http://c/");  // with a URL: opens it (also with id 7), closes nothing
  EXPECT_EQ(list.Count(), 4);
  const int later = list.PageIdByExternalId(7);
  EXPECT_EQ(later, list.PageByIndex(3)->Id);  // the last page in list order
  // Pages 1, 2 and 3 all carry the id 7; one run closes only the last of them, which leaves three
  // pages in the list.
  Run("-id=7 -close");
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.PageById(later), nullptr);
  Run("-id=8 -close");  // nobody has it
  Run("-close");        // no id
  EXPECT_EQ(list.Count(), 3);

  // Without an address the options change the page that is already there, now the one at index 2.
  Run("-id=7 -lock -sticky=Kept");  // the remaining page with id 7
  TjuTab* page = list.PageById(list.PageIdByExternalId(7));
  EXPECT_TRUE(page->Locked);
  EXPECT_EQ(page->Title, "Kept");
  Run("-id=7 -close");  // locked: stays
  EXPECT_EQ(list.Count(), 3);
  // The refused close is reported to the host once.
  EXPECT_EQ(host.lockedMessages.size(), 1);
}

}  // namespace
