// The two list editors driven as a user would: keys and buttons of the
// keyword-tree editor, the fields and file buttons of the e-mail targets
// editor, and the main window's target box following the table.
#include <gtest/gtest.h>

#include "components/DBLookupComboBox.h"
#include "components/DBNavigator.h"
#include "pagetools/KestdmEmailExclusions.h"
#include "platform/ads/AdsTable.h"
#include "research/Emailtargetsfrm.h"
#include "research/Ksightkeywordsfrm.h"
#include "store/tests/DataModuleSupport.h"

#include <QAction>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace velm::test {
namespace {

using research::TfrmEmailTargets;
using research::TfrmKSightKeywords;

// File dialogs answered by the test.
class FileDialogs : public RecordingDialogs {
 public:
  QString openName, saveName;
  QString OpenFileName(QWidget*) override { return openName; }
  QString SaveFileName(QWidget*) override { return saveName; }
};

class ListEditorsTest : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    AddUser("ann", "pw");
    login.attempts = {{"ann", "pw"}};
    Start();
    dm->Dialogs = &files;
    ConnectEmailTargetEvents(*dm);
  }
  // The keyword tree drawn as text: indentation, text and flags.
  static QStringList Drawn(QTreeWidget* tree) {
    QStringList out;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
      int depth = 0;
      for (auto* up = (*it)->parent(); up; up = up->parent()) ++depth;
      QString line = QString(depth * 2, ' ') + (*it)->text(0);
      if ((*it)->checkState(1) == Qt::Checked) line += " [G]";
      if ((*it)->checkState(2) == Qt::Checked) line += " [A]";
      if ((*it)->checkState(3) == Qt::Checked) line += " [S]";
      out << line;
    }
    return out;
  }
  int Trees() { return dm->tblKSTreeKeywords->RecordCount(); }
  QString CurrentText() { return dm->tblKSKeywords->FieldByName("TEXT")->AsString(); }
  void Rename(TfrmKSightKeywords& form, const QString& text) {
    QTreeWidgetItem* item = form.dbtreeKeywords->currentItem();
    ASSERT_TRUE(item);
    item->setText(0, text);  // as an edit in place ends
    QCoreApplication::processEvents();
  }
  FileDialogs files;
};

TEST_F(ListEditorsTest, KeywordEditorKeysFileButtonsAndDefaultTree) {
  dm->tblKSTreeKeywords->Append();
  dm->tblKSTreeKeywords->FieldByName("LABEL")->SetAsString("Mine");
  dm->tblKSTreeKeywords->Post();
  TfrmKSightKeywords form(*dm, nullptr);
  form.show();
  QTreeWidget* tree = form.dbtreeKeywords;
  tree->setFocus();

  // Ctrl+Ins on an empty tree, then a child and a sibling of it.
  QTest::keyClick(tree, Qt::Key_Insert, Qt::ControlModifier);
  Rename(form, "Finance");
  QTest::keyClick(tree, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
  Rename(form, "bank");
  QTest::keyClick(tree, Qt::Key_Insert, Qt::ControlModifier);
  Rename(form, "loan");
  QTest::keyClick(tree, Qt::Key_Insert, Qt::ControlModifier);
  Rename(form, "credit");
  // Alt+G twice leaves the flag as it was; Alt+A and Alt+C switch theirs.
  tree->setCurrentItem(form.ItemOf(dm->tblKSKeywords->Locate("TEXT", "Finance") ? dm->tblKSKeywords->FieldByName("DBID")->AsInteger() : 0));
  QTest::keyClick(tree, Qt::Key_G, Qt::AltModifier);
  QTest::keyClick(tree, Qt::Key_G, Qt::AltModifier);
  QTest::keyClick(tree, Qt::Key_G, Qt::AltModifier);
  form.eKeywordsLocateChange("  BAN");
  EXPECT_EQ(CurrentText(), "bank");
  QTest::keyClick(tree, Qt::Key_C, Qt::AltModifier);
  form.eKeywordsLocateChange("CRE");
  QTest::keyClick(tree, Qt::Key_A, Qt::AltModifier);
  form.ExpandAll();
  EXPECT_EQ(Drawn(tree), (QStringList{"Finance [G]", "  credit [A]", "  bank [S]", "  loan"}));
  // Blanks only leave the current row where it is.
  form.eKeywordsLocateChange("   ");
  EXPECT_EQ(CurrentText(), "credit");

  // Save branch of Finance (3 children), then Load it as a new tree.
  form.eKeywordsLocateChange("fin");
  files.saveName = home.root() + "/finance.xml";
  form.miSaveBranch->trigger();
  EXPECT_EQ(files.messages.takeLast(), "3 items saved.");
  files.openName = files.saveName;
  const int before = Trees();
  QTest::mouseClick(form.bLoadTree, Qt::LeftButton);
  EXPECT_EQ(files.messages.takeLast(), "4 unique items imported.");
  EXPECT_EQ(Trees(), before + 1);
  form.ExpandAll();
  EXPECT_EQ(Drawn(tree), (QStringList{"Finance [G]", "  credit [A]", "  bank [S]", "  loan"}));
  // The same file as a branch of the new tree's Finance: one new Finance below it.
  form.eKeywordsLocateChange("fin");
  form.miLoadBranch->trigger();
  EXPECT_EQ(files.messages.takeLast(), "4 unique items imported.");

  // A damaged file changes nothing.
  QFile bad(home.root() + "/bad.xml");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("<CONTENT><APP><NAME>Velmorant</NAME><DATA>popups</DATA></APP></CONTENT>");
  bad.close();
  files.openName = bad.fileName();
  QTest::mouseClick(form.bLoadTree, Qt::LeftButton);
  EXPECT_EQ(files.messages.takeLast(), "Invalid file");
  EXPECT_EQ(Trees(), before + 1);

  // The shipped tree: a new tree, no message.
  form.DefaultTreeFile = QStringLiteral(VELM_BIN_DIR "/default_ks_tree.xml");
  const int messages = files.messages.size();
  QTest::mouseClick(form.bLoadDefaultDB, Qt::LeftButton);
  EXPECT_EQ(files.messages.size(), messages);
  EXPECT_EQ(Trees(), before + 2);
  EXPECT_EQ(dm->tblKSTreeKeywords->FieldByName("LABEL")->AsString(), "Business keywords");
  EXPECT_GE(dm->tblKSKeywords->RecordCount(), 100);
  EXPECT_GE(tree->topLevelItemCount(), 4);
}

TEST_F(ListEditorsTest, TargetsEditorFieldsFileAndTheMainWindowBox) {
  TDBLookupComboBox box;
  box.SetListSource(dm->tblEmailsTarget, "DBID", "LABEL");
  EXPECT_EQ(box.count(), 1);  // only "no target"

  TfrmEmailTargets form(*dm, nullptr);
  form.show();
  EXPECT_EQ(form.windowTitle(), "ENX - Email + Name Extractor");
  form.navigator->BtnClick(TDBNavigator::nbInsert);
  dm->tblEmailsTarget->FieldByName("LABEL")->SetAsString("Staff");
  QTest::keyClicks(form.mmStart, "name:");
  QTest::keyClicks(form.mmEnd, "<br>");
  QTest::mouseClick(form.rgNameOrder->button(1), Qt::LeftButton);
  form.navigator->BtnClick(TDBNavigator::nbPost);
  TAdsTable* t = dm->tblEmailsTarget;
  EXPECT_EQ(t->FieldByName("DELIM_START")->AsString(), "NAME:");
  EXPECT_EQ(t->FieldByName("NAME_ORDER")->AsInteger(), 1);
  EXPECT_EQ(form.mmStart->toPlainText(), "NAME:");
  const int staff = t->FieldByName("DBID")->AsInteger();
  ASSERT_EQ(box.count(), 2);
  box.SetKeyValue(staff);
  EXPECT_EQ(box.currentText(), "Staff");
  EXPECT_EQ(ExtractTargetName(*dm, box.KeyValue(), "Name: Doe Jane<br>"), "Jane Doe");

  // Save, then Load the same file: nothing is added twice.
  files.saveName = home.root() + "/targets.xml";
  QTest::mouseClick(form.bSave, Qt::LeftButton);
  EXPECT_TRUE(files.messages.isEmpty());
  files.openName = files.saveName;
  QTest::mouseClick(form.bLoad, Qt::LeftButton);
  EXPECT_EQ(files.messages.takeLast(), "0 items imported");
  t->Edit();
  t->FieldByName("LABEL")->SetAsString("Staff page");
  t->Post();
  QTest::mouseClick(form.bLoad, Qt::LeftButton);
  EXPECT_EQ(files.messages.takeLast(), "1 items imported");
  EXPECT_EQ(t->RecordCount(), 2);
  // The box follows, and keeps its choice.
  EXPECT_EQ(box.count(), 3);
  EXPECT_EQ(box.KeyValue(), staff);
  EXPECT_EQ(box.currentText(), "Staff page");
  QTest::mouseClick(form.bDone, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace velm::test
