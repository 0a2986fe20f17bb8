/*
 * Drives TfrKeensight with a real data module but without a web page or dialogs that wait for a
 * user. The fixture logs a user in, adds trees and keywords through the data module's tables, then
 * makes the frame with the test's own dialogs, page text and refill hook. A tree is selected
 * before a page is analyzed or a criterion added. The tests then trigger the frame's actions and
 * read its tree widgets and combo boxes, the recorded messages and the counted page reads.
 */
#include <gtest/gtest.h>

#include "research/Keensightfr.h"
#include "shell/Mainfrm.h"
#include "store/tests/DataModuleSupport.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <deque>

namespace velm::test {
namespace {

using velm::research::TfrKeensight;

class ScriptedDialogs : public velm::MainWindowDialogs {
 public:
  std::deque<std::optional<QString>> answers;  // nothing = Cancel
  QStringList messages;
  bool confirm = true;
  void ShowMessage(QWidget*, const QString& text) override { messages << text; }
  bool ConfirmYesNo(QWidget*, const QString& text) override {
    messages << text;
    return confirm;
  }
  bool InputQuery(QWidget*, const QString&, const QString&, QString& value) override {
    // With no answer left, or an empty one at the front, the question counts as cancelled and
    // value stays untouched. A caller that asks again after each refusal therefore comes to an
    // end.
    if (answers.empty() || !answers.front()) {
      if (!answers.empty()) answers.pop_front();
      return false;
    }
    value = *answers.front();
    answers.pop_front();
    return true;
  }
};

class KeensightFrameTest : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    ann = AddUser("ann", "secret");
    bob = AddUser("bob", "secret");
  }
  void TearDown() override {
    // The frame was given a bare pointer to the data module, so it is destroyed before the base
    // class cleans up.
    frame.reset();
    DataModuleTest::TearDown();
  }
  TdmKestrova& StartAs(const QString& name) {
    login.attempts = {{name, "secret"}};
    return Start();
  }
  int AddTree(const QString& label) {
    dm->tblKSTreeKeywords->Append();
    dm->tblKSTreeKeywords->FieldByName("LABEL")->SetAsString(label);
    dm->tblKSTreeKeywords->Post();
    // After Post the table stands on the new record, so its DBID can be read here. That tree also
    // stays current for the AddKeyword calls that follow.
    return dm->tblKSTreeKeywords->FieldByName("DBID")->AsInteger();
  }
  // Into the tree that is current in the tree table.
  int AddKeyword(int parent, const QString& text, bool folder = false) {
    // Set before Append: the parent is handed over through the data module, not as a field of the
    // new record.
    dm->KeywordParentId = parent;
    dm->tblKSKeywords->Append();
    dm->tblKSKeywords->FieldByName("TEXT")->SetAsString(text);
    dm->tblKSKeywords->FieldByName("CATONLY")->SetAsBoolean(folder);
    dm->tblKSKeywords->Post();
    return dm->tblKSKeywords->FieldByName("DBID")->AsInteger();
  }
  // finance { bank, loan }, markets { stocks }, and a keyword holding markup.
  void FillFinance() {
    finance = AddTree("Finance");
    const int money = AddKeyword(0, "Money", true);
    bank = AddKeyword(money, "bank");
    AddKeyword(money, "loan");
    markets = AddKeyword(0, "Markets", true);
    stocks = AddKeyword(markets, "stocks");
    odd = AddKeyword(0, "R&D <it's>");
    other = AddTree("Other");
    AddKeyword(0, "weather");
  }
  TfrKeensight& Frame() {
    frame = std::make_unique<TfrKeensight>(dm.get());
    frame->Dialogs = &dialogs;
    frame->PageText = [this]() -> std::optional<QString> {
      ++pageReads;
      if (onPageRead) onPageRead();
      return page;
    };
    frame->FillCriteriaList = [this] { ++spiderRefills; };
    // The hooks are in place before Initialize, so whatever it calls already reaches the test.
    frame->Initialize();
    return *frame;
  }
  QStringList Shown(QTreeWidget* tree) {
    QStringList rows;
    // The iterator visits a parent before its children, folded rows included, so the nested tree
    // becomes one flat list from top to bottom.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) rows << (*it)->text(0);
    return rows;
  }
  QTreeWidgetItem* Row(QTreeWidget* tree, const QString& text) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      if ((*it)->text(0) == text) return *it;
    return nullptr;
  }
  void AddCriterion(const QString& keyword, int minText) {
    // Without this, a keyword selected earlier could be moved along with the new one.
    frame->treeCriteriaSource->clearSelection();
    QTreeWidgetItem* source = Row(frame->treeCriteriaSource, keyword);
    // A failed ASSERT_TRUE ends this helper only, not the test that called it.
    ASSERT_TRUE(source);
    source->setSelected(true);
    frame->aCriteriaMoveDown->trigger();
    QTreeWidgetItem* row = Row(frame->treeSearch, keyword);
    ASSERT_TRUE(row);
    row->setText(TfrKeensight::columnSearchText, minText > 0 ? QString::number(minText) : QString());
  }

  int ann = 0, bob = 0, finance = 0, other = 0, bank = 0, markets = 0, stocks = 0, odd = 0;
  ScriptedDialogs dialogs;
  std::unique_ptr<TfrKeensight> frame;
  QString page;
  int pageReads = 0, spiderRefills = 0;
  std::function<void()> onPageRead;
};

TEST_F(KeensightFrameTest, ChoosingATreeRebuildsTheIndexForTheUsersOwnTreesOnly) {
  StartAs("bob");
  const int bobsTree = AddTree("Bob's");
  AddKeyword(0, "bank");
  dm.reset();
  StartAs("ann");
  FillFinance();
  TfrKeensight& f = Frame();
  EXPECT_EQ(f.cbTree->count(), 2);
  EXPECT_EQ(f.CurrentTreeId, 0);
  EXPECT_TRUE(f.pFilter->isHidden());

  f.SelectTree(finance);
  EXPECT_EQ(f.CurrentTreeId, finance);
  EXPECT_EQ(dm->keensight_tree, finance);
  EXPECT_FALSE(f.pFilter->isHidden());
  // The filter lists folders alone, with Markets before Money although Money was added first.
  EXPECT_EQ(Shown(f.treeFolders), (QStringList{"Markets", "Money"}));
  f.AnalyzePage("bank and stocks");
  EXPECT_EQ(Shown(f.treeKeywords), (QStringList{"Money", "bank", "Markets", "stocks"}));

  f.SelectTree(other);
  f.AnalyzePage("bank and weather");
  EXPECT_EQ(Shown(f.treeKeywords), QStringList{"weather"});
  EXPECT_TRUE(Shown(f.treeFolders).isEmpty());

  // Another user's tree is not offered and cannot be loaded.
  EXPECT_EQ(f.cbTree->findData(bobsTree), -1);
  // Set directly, as the combo box does not offer this tree. The index built for Other has to stay
  // in use: bob's "bank" is not found and "weather" still is.
  f.CurrentTreeId = bobsTree;
  f.BuildKeywordTrie();
  f.AnalyzePage("bank and weather");
  EXPECT_EQ(Shown(f.treeKeywords), QStringList{"weather"});
}

// The narrow number columns are still as wide as their headings.
TEST_F(KeensightFrameTest, NumberColumnsShowTheirWholeHeadings) {
  StartAs("ann");
  TfrKeensight& f = Frame();
  f.show();
  for (QTreeWidget* tree : {f.treeKeywords, f.treeSearch}) {
    QHeaderView* header = tree->header();
    // Column 0 holds the keyword itself, so the number columns begin at 1.
    for (int c = 1; c < tree->columnCount(); ++c) {
      const QString heading = tree->headerItem()->text(c);
      SCOPED_TRACE(heading.toStdString());
      EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(heading) + 8);
      EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
    }
  }
}

TEST_F(KeensightFrameTest, FolderToggleHidesResultsWithoutChangingMatching) {
  StartAs("ann");
  FillFinance();
  TfrKeensight& f = Frame();
  f.SelectTree(finance);
  AddCriterion("stocks", 1);
  page = "bank stocks";
  f.bRefreshClick();
  EXPECT_TRUE(Shown(f.treeKeywords).contains("stocks"));

  Row(f.treeFolders, "Markets")->setCheckState(1, Qt::Unchecked);  // the user's click
  EXPECT_EQ(pageReads, 2);  // the toggle refreshed the analysis
  EXPECT_EQ(Shown(f.treeKeywords), (QStringList{"Money", "bank"}));
  // stocks is hidden by now, yet its minimum of 1 is still met on this page; the next page lacks
  // the word.
  EXPECT_TRUE(f.MatchCriteria(page));
  EXPECT_FALSE(f.MatchCriteria("bank only"));

  f.aFilterCheckAll->trigger();
  f.bRefreshClick();
  EXPECT_TRUE(Shown(f.treeKeywords).contains("stocks"));
}

TEST_F(KeensightFrameTest, SavedCriteriaRefuseDuplicateLabelsAndLoadBackByText) {
  StartAs("ann");
  FillFinance();
  TfrKeensight& f = Frame();
  f.SelectTree(finance);
  EXPECT_FALSE(f.MatchCriteria("bank"));  // no criteria
  AddCriterion("bank", 2);
  AddCriterion("R&D <it's>", 1);
  AddCriterion("loan", 0);  // no minimum: stored only as nothing
  dialogs.answers = {QString("Deals")};
  f.aCriteriaSave->trigger();
  const int deals = f.CurrentCriteriaId;
  ASSERT_GT(deals, 0);
  EXPECT_EQ(f.cbCriteria->currentText(), "Deals");

  // "deals" differs from "Deals" only in case and is refused, as is the empty label. Each refusal
  // asks again, until the third answer cancels without a message.
  dialogs.answers = {QString("deals"), QString(""), std::nullopt};
  f.aCriteriaSave->trigger();
  EXPECT_EQ(dialogs.messages,
            (QStringList{"Criteria with this label already exists!", "Label for criteria can't be empty!"}));
  EXPECT_EQ(f.cbCriteria->count(), 1);

  // The keyword with markup is deleted and entered again: found by its text.
  ASSERT_TRUE(dm->tblKSKeywords->Locate("DBID", odd));
  dm->tblKSKeywords->Delete();
  // FillFinance left the tree table on Other; this keyword lands in Finance because SelectTree has
  // moved the table since.
  AddKeyword(0, "R&D <it's>");
  f.BuildKeywordTrie();
  // Emptied so that the rows checked below can only come from the stored data.
  f.treeSearch->clear();
  f.LoadCriteriaData(deals);
  // loan is absent because its minimum was 0, and Money appears as the folder above bank.
  EXPECT_EQ(Shown(f.treeSearch), (QStringList{"Money", "bank", "R&D <it's>"}));
  EXPECT_EQ(Row(f.treeSearch, "bank")->text(TfrKeensight::columnSearchText), "2");
  // "bank" is a word hit and "banks" a prefix hit, which makes the 2 asked for; the next page has
  // only one.
  EXPECT_TRUE(f.MatchCriteria("bank banks R&D <it's>"));
  EXPECT_FALSE(f.MatchCriteria("bank R&D"));
}

TEST_F(KeensightFrameTest, DeleteSavedAsksFirstAndLeavesNoCriteriaLoaded) {
  StartAs("ann");
  FillFinance();
  TfrKeensight& f = Frame();
  f.SelectTree(finance);
  AddCriterion("bank", 1);
  dialogs.answers = {QString("First")};
  f.aCriteriaSave->trigger();
  // Added on top of bank, so Second holds both keywords and First only bank.
  AddCriterion("stocks", 1);
  dialogs.answers = {QString("Second")};
  f.aCriteriaSave->trigger();
  const int second = f.CurrentCriteriaId;

  dialogs.confirm = false;
  f.aCriteriaDel->trigger();
  EXPECT_EQ(f.cbCriteria->count(), 2);
  EXPECT_EQ(f.CurrentCriteriaId, second);

  dialogs.confirm = true;
  f.aCriteriaDel->trigger();
  EXPECT_EQ(dialogs.messages.last(), "Delete criteria \"Second\"?");
  EXPECT_EQ(f.cbCriteria->count(), 1);
  EXPECT_EQ(f.CurrentCriteriaId, 0);
  EXPECT_EQ(f.cbCriteria->currentIndex(), -1);
  EXPECT_EQ(f.treeSearch->topLevelItemCount(), 0);
  // The page has both keywords Second asked for, but with no criteria loaded nothing matches.
  EXPECT_FALSE(f.MatchCriteria("bank stocks"));

  // The spider's choice loads the criteria that are left; its list passing
  // through "- disabled -" while it is refilled from here chooses nothing.
  f.FillCriteriaList = [&] {
    ++spiderRefills;
    // If this choice of 0 were heeded during the refill, it would unload the criteria just chosen;
    // the checks below expect First to be still there.
    f.SelectCriteria(0);
  };
  const int first = f.cbCriteria->itemData(0).toInt();
  f.SelectCriteria(first);
  EXPECT_EQ(f.CurrentCriteriaId, first);
  EXPECT_EQ(Shown(f.treeSearch), (QStringList{"Money", "bank"}));
  EXPECT_GT(spiderRefills, 0);
}

TEST_F(KeensightFrameTest, ARefreshAskedForDuringAnotherRunsAfterIt) {
  StartAs("ann");
  FillFinance();
  TfrKeensight& f = Frame();
  f.SelectTree(finance);
  page = "bank";
  int nested = 0;
  onPageRead = [&] {
    // Only the first read asks again, or each refresh would start another without end.
    if (nested++ == 0) f.bRefreshClick();  // as a page event while the engine is asked for the text
  };
  f.bRefreshClick();
  // One read belongs to the outer refresh and one to the request made during it, which is neither
  // lost nor run twice.
  EXPECT_EQ(pageReads, 2);
  EXPECT_EQ(Shown(f.treeKeywords), (QStringList{"Money", "bank"}));
}

}  // namespace
}  // namespace velm::test
