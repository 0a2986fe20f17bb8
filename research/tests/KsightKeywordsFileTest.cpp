// The keyword-tree file: what a tree or a branch writes, what reading it adds
// to a tree, and the files that are refused.
#include <gtest/gtest.h>

#include "platform/ads/AdsTable.h"
#include "research/KsightKeywordsFile.h"
#include "research/KsightKeywordsStore.h"
#include "store/Xmlu.h"
#include "store/tests/DataModuleSupport.h"

#include <QSet>

namespace velm::test {
namespace {

using research::KeywordItem;
using research::KeywordTreeStore;

// The three arguments go in unescaped, so a caller passes ready XML text. The tree argument brings
// its own outer tag, which lets a test put another element in its place, while the DATA value
// stays the same for every caller.
QString Envelope(const QString& name, const QString& version, const QString& tree) {
  return "<?xml version=\"1.0\" ?>\r\n<CONTENT><APP><NAME>" + name + "</NAME>\r\n<DATA>ks_keywords</DATA>\r\n" +
         "<FILE_VERSION>" + version + "</FILE_VERSION></APP>\r\n" + tree + "</CONTENT>";
}

// Items nested `levels` deep, one per level.
QString Nested(int levels) {
  // All items are opened before the first is closed, so each sits inside the one before: Nested(2)
  // gives k0 holding k1, two levels deep. The texts differ by level.
  QString text;
  for (int i = 0; i < levels; ++i) text += "<I><T>k" + QString::number(i) + "</T>";
  for (int i = 0; i < levels; ++i) text += "</I>";
  return text;
}

// A tree drawn as text, one line per row: indentation, text and flags.
void Draw(const std::vector<KeywordItem>& items, int indent, QStringList& out) {
  for (const KeywordItem& i : items) {
    out << QString(indent * 2, ' ') + i.text + (i.group ? " [G]" : "") + (i.alias ? " [A]" : "") +
               (i.caseSensitive ? " [S]" : "") + (i.proximity ? " [P" + QString::number(i.proximity) + "]" : "");
    // Children follow their parent here, two blanks further in, but the one-argument form below
    // sorts the lines afterwards.
    Draw(i.children, indent + 1, out);
  }
}
// Sorting whole lines puts the indented rows first, since a blank sorts before a letter. The
// result therefore shows each row's depth and flags but no longer which parent it had, and
// expected lists must be written in that sorted order.
QStringList Draw(const std::vector<KeywordItem>& items) {
  QStringList out;
  Draw(items, 0, out);
  out.sort();  // the database returns siblings in no set order
  return out;
}

// Two users exist in the data folder and ann is the one logged in, so rows made through NewTree
// and Add are hers until a test logs in somebody else.
class KeywordTreeFileTest : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    AddUser("ann", "pw");
    AddUser("bob", "pw");
    login.attempts = {{"ann", "pw"}};
    Start();
  }
  // Makes a tree through the table and returns its DBID. Add below names no tree, so each test
  // fills a tree straight after making it and before it calls NewTree again.
  int NewTree(const QString& label) {
    TAdsTable* t = dm->tblKSTreeKeywords;
    t->Append();
    t->FieldByName("LABEL")->SetAsString(label);
    t->Post();
    return t->FieldByName("DBID")->AsInteger();
  }
  // Appends one keyword and returns its DBID, which serves as the parent of later calls; parent 0
  // means the top level of the tree.
  int Add(int parent, const QString& text, bool group = false, bool alias = false, bool caseSensitive = false,
          int proximity = 0) {
    TAdsTable* t = dm->tblKSKeywords;
    // The parent travels through the data module and not through a field, so it is set on every
    // call before the row is appended. Otherwise the value from the previous call would still
    // stand.
    dm->KeywordParentId = parent;
    t->Append();
    t->FieldByName("TEXT")->SetAsString(text);
    t->FieldByName("CATONLY")->SetAsBoolean(group);
    t->FieldByName("IS_ALIAS")->SetAsBoolean(alias);
    t->FieldByName("CASE_SENSITIVE")->SetAsBoolean(caseSensitive);
    t->FieldByName("PROXIMITY")->SetAsInteger(proximity);
    t->Post();
    return t->FieldByName("DBID")->AsInteger();
  }
};

TEST_F(KeywordTreeFileTest, BranchRoundTripKeepsFlagsAndSkipsWhatIsThere) {
  const int tree = NewTree("Business");
  const int finance = Add(0, "Finance", true);
  Add(finance, "Bank", false, false, true, 3);
  Add(finance, "R&D <\"lab\">");
  Add(finance, "loan");
  const int sales = Add(0, "Sales", true);
  KeywordTreeStore store(*dm);

  // Reading from a keyword hands that keyword back as the root, apart from the items below it, and
  // the count leaves it out: Finance has three children, so 3.
  const research::KeywordBranch branch = store.Read(tree, finance);
  ASSERT_TRUE(branch.root);
  EXPECT_EQ(branch.count, 3);  // "3 items saved."
  // Without a label the LABEL element is left out altogether, and the reader then reports an empty
  // label. The root is passed as a pointer so that it is written around the items.
  const QStringList lines = research::KeywordTreeFileLines(std::nullopt, &*branch.root, branch.items);
  EXPECT_FALSE(lines.join("\n").contains("<LABEL>"));
  EXPECT_TRUE(lines.contains("<T>R&amp;D &lt;&quot;lab&quot;&gt;</T>"));
  EXPECT_TRUE(lines.contains("<T>Bank</T><S>1</S><P>3</P>"));

  const research::KeywordTreeFile file = research::ParseKeywordTreeText(lines.join("\r\n"));
  ASSERT_TRUE(file.ok()) << file.error.toStdString();
  EXPECT_EQ(file.label, "");
  EXPECT_EQ(file.depth, 2);

  // Read as a new tree: the root and its children ("4 unique items imported.").
  const int copy = NewTree(file.label);
  // Four rows come from a file whose saved count was 3, because the root is now an ordinary item:
  // Finance and its three children.
  EXPECT_EQ(store.Import(copy, 0, file.items, file.depth), 4);
  const QStringList expected{"  Bank [S] [P3]", "  R&D <\"lab\">", "  loan", "Finance [G]"};
  EXPECT_EQ(Draw(store.Read(copy, 0).items), expected);
  // The same file again adds nothing; a text in another letter case is the same keyword.
  EXPECT_EQ(store.Import(copy, 0, file.items, file.depth), 0);
  // FINANCE matches the stored Finance, so that row is reused and the three known children are
  // skipped. Only credit is new, which gives 1 added and 4 + 1 = 5 rows in the copy.
  std::vector<KeywordItem> more = file.items;
  more[0].text = "FINANCE";
  more[0].children.push_back({"credit"});
  EXPECT_EQ(store.Import(copy, 0, more, file.depth), 1);
  EXPECT_EQ(store.Read(copy, 0).count, 5);

  // As a branch of the first tree: under Sales, where none of it is yet.
  EXPECT_EQ(store.Import(tree, sales, file.items, file.depth), 4);
  EXPECT_EQ(store.Read(tree, sales).count, 4);
}

TEST_F(KeywordTreeFileTest, WholeTreeCarriesItsLabelAndOnlyTheUsersTreesAreTouched) {
  const int tree = NewTree("Mine");
  Add(0, "alpha");
  KeywordTreeStore store(*dm);
  const auto whole = store.Read(tree, 0);
  // Reading from parent 0 starts at the tree itself, so there is no root keyword to write and the
  // label names the file instead.
  EXPECT_FALSE(whole.root);
  const auto file = research::ParseKeywordTreeText(
      research::KeywordTreeFileLines(QStringLiteral("Mine & co"), nullptr, whole.items).join("\r\n"));
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.label, "Mine & co");
  EXPECT_EQ(Draw(file.items), QStringList{"alpha"});

  dialogs.confirmAnswer = true;
  dm->aLogoutExecute();
  login.attempts = {{"bob", "pw"}};
  dm->aLoginExecute();
  // The login must have worked before the checks below mean anything: with no user logged in, an
  // empty read could pass for the wrong reason.
  ASSERT_EQ(dm->UserName, "bob");
  // The store was made while ann was logged in and is used again here, so ownership has to follow
  // the current user. For bob the tree reads as empty, and an import into it adds 0 rows without
  // throwing.
  EXPECT_FALSE(store.OwnsTree(tree));
  EXPECT_EQ(store.Read(tree, 0).count, 0);
  EXPECT_EQ(store.Import(tree, 0, file.items, file.depth), 0);
}

TEST_F(KeywordTreeFileTest, DeepNestingIsRefusedBeforeAnythingIsAdded) {
  const auto ok = research::ParseKeywordTreeText(Envelope("Velmorant", "1.00", "<TREE>" + Nested(64) + "</TREE>"));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.depth, 64);
  // One level too many refuses the whole file; the items come back empty and are not cut down to
  // the 64 levels that would fit.
  const auto deep = research::ParseKeywordTreeText(Envelope("Velmorant", "1.00", "<TREE>" + Nested(65) + "</TREE>"));
  EXPECT_EQ(deep.error, research::kKeywordsTooDeep);
  EXPECT_TRUE(deep.items.empty());

  // 64 levels fit at the top of a tree, not under a keyword.
  const int tree = NewTree("Deep");
  const int top = Add(0, "top");
  KeywordTreeStore store(*dm);
  // The depth of the file is added to that of the target: below top, 64 levels would reach level
  // 65. The count of 1 that follows shows that the throw came before the first row was added.
  EXPECT_THROW(store.Import(tree, top, ok.items, ok.depth), std::runtime_error);
  EXPECT_EQ(store.Read(tree, 0).count, 1);
  EXPECT_EQ(store.Import(tree, 0, ok.items, ok.depth), 64);
}

TEST(KeywordTreeFileFormat, EnvelopeAndFlags) {
  // Each case spoils one thing: the program name, the version, the outer element of the tree, or
  // the XML as a whole. Only the version has an error of its own.
  struct Case {
    QString text;
    QString error;
  } cases[] = {
      {Envelope("JU", "1.00", "<TREE><I><T>a</T></I></TREE>"), kXmlInvalidFile},
      {Envelope("Velmorant", "1.01", "<TREE><I><T>a</T></I></TREE>"), kXmlUnknownVersion},
      {Envelope("Velmorant", "1.00", "<LIST><I><T>a</T></I></LIST>"), kXmlInvalidFile},
      {"no xml at all", kXmlInvalidFile},
  };
  for (const Case& c : cases) EXPECT_EQ(research::ParseKeywordTreeText(c.text).error, c.error) << c.text.toStdString();

  // A flag is read as a number: the word yes leaves the alias off, while 2 switches it on just as
  // 1 would. A text of 50 letters is accepted and comes back with kKeywordTextSize characters.
  const auto file = research::ParseKeywordTreeText(Envelope(
      "Velmorant", "1.00",
      "<TREE><I><T>yes</T><A>yes</A></I><I><T>two</T><A>2</A><C>1</C></I><I><T>" + QString(50, 'x') + "</T></I></TREE>"));
  ASSERT_TRUE(file.ok());
  ASSERT_EQ(file.items.size(), 3u);
  EXPECT_FALSE(file.items[0].alias);
  EXPECT_TRUE(file.items[1].alias);
  EXPECT_TRUE(file.items[1].group);
  EXPECT_EQ(file.items[2].text.size(), research::kKeywordTextSize);
}

TEST(KeywordTreeFileFormat, ShippedDefaultTreeIsReadableWithUniqueSiblings) {
  const auto file = research::ReadKeywordTreeFile(QStringLiteral(VELM_BIN_DIR "/default_ks_tree.xml"));
  ASSERT_TRUE(file.ok()) << file.error.toStdString();
  EXPECT_FALSE(file.label.isEmpty());
  EXPECT_GE(research::CountKeywordItems(file.items), 100);
  // The lambda calls itself for the children, so it needs a named std::function captured by
  // reference. The set is new for each call, which allows the same text under different parents.
  // Texts are compared in lower case because an import takes two spellings that differ only in
  // case for one keyword and would skip the second.
  std::function<void(const std::vector<KeywordItem>&)> check = [&](const std::vector<KeywordItem>& items) {
    QSet<QString> seen;
    for (const KeywordItem& i : items) {
      EXPECT_FALSE(i.text.trimmed().isEmpty());
      EXPECT_FALSE(seen.contains(i.text.toLower())) << i.text.toStdString();
      seen.insert(i.text.toLower());
      check(i.children);
    }
  };
  check(file.items);
  for (const KeywordItem& group : file.items) EXPECT_TRUE(group.group) << group.text.toStdString();
}

}  // namespace
}  // namespace velm::test
