// The search-expression dialog driven as a user drives it: typing lines,
// switching modes and connectors, saving, loading and deleting by label,
// and the spider panel's list that the dialog refills when it hides.
#include "research/Searchexprfrm.h"
#include "shell/Mainfrm.h"
#include "testsupport/TempHome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velm::research;

namespace {

class FakeDialogs : public velm::MainWindowDialogs {
 public:
  QString label;         // what the input box answers
  bool inputOk = true;
  bool confirm = true;
  QStringList messages, questions;
  bool InputQuery(QWidget*, const QString&, const QString& prompt, QString& value) override {
    questions << prompt + " [" + value + "]";
    if (inputOk) value = label;
    return inputOk;
  }
  bool ConfirmYesNo(QWidget*, const QString& text) override {
    questions << text;
    return confirm;
  }
  void ShowMessage(QWidget*, const QString& text) override { messages << text; }
};

class SearchExprDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TfrmSearchExpr>();
    form->Dialogs = &dialogs;
  }
  // Which lines, mode buttons and connectors are shown, as "L12 K1 B".
  QString Shown() const {
    QString lines = "L", keys = "K", joins = "B";
    for (int i = 0; i < kSearchExpressionLines; ++i) {
      if (!form->eKW[i]->isHidden()) lines += QString::number(i + 1);
      if (!form->ButtonKey[i]->isHidden()) keys += QString::number(i + 1);
      if (i < kSearchExpressionLines - 1 && !form->ButtonBool[i]->isHidden()) joins += QString::number(i + 1);
    }
    return lines + " " + keys + " " + joins;
  }
  void Type(int line, const QString& text) {
    form->eKW[line - 1]->clear();
    QTest::keyClicks(form->eKW[line - 1], text);
  }
  void Save(const QString& label) {
    dialogs.label = label;
    QTest::mouseClick(form->tbSave, Qt::LeftButton);
  }
  void Choose(const QString& label) {
    form->cbLoad->setCurrentIndex(form->cbLoad->findText(label));
    emit form->cbLoad->activated(form->cbLoad->currentIndex());
  }

  velm::test::TempHome home;
  FakeDialogs dialogs;
  std::unique_ptr<TfrmSearchExpr> form;
};

TEST_F(SearchExprDialogTest, LinesAppearAsTheyAreFilledAndAnEmptiedLineEndsTheExpression) {
  EXPECT_EQ(form->windowTitle(), "Search expression");
  EXPECT_EQ(Shown(), "L1 K B");
  Type(1, "cat");
  EXPECT_EQ(Shown(), "L12 K1 B");
  Type(2, "dog");
  Type(3, "bird");
  EXPECT_EQ(Shown(), "L1234 K123 B12");

  // Emptying line 2 hides what follows; the later texts stay in their boxes.
  form->eKW[1]->clear();
  EXPECT_EQ(Shown(), "L12 K1 B");
  EXPECT_EQ(form->eKW[2]->text(), "bird");
  EXPECT_EQ(form->Expression().UsedLines(), 1);
  EXPECT_TRUE(form->MatchSearchExpression("a cat"));
  // Filling it again brings line 3 back with its text, and line 4 after it.
  Type(2, "dog");
  EXPECT_EQ(Shown(), "L1234 K123 B12");
}

TEST_F(SearchExprDialogTest, ButtonsCycleTheirCaptionsAndTheMatchFollowsThem) {
  Type(1, "cat dog");
  Type(2, "bird");
  QPushButton* mode = form->ButtonKey[0];
  QPushButton* join = form->ButtonBool[0];
  EXPECT_FALSE(form->MatchSearchExpression("dog and cat"));  // phrase "cat dog", AND "bird"
  QTest::mouseClick(mode, Qt::LeftButton);
  EXPECT_EQ(mode->text(), "AND Keywords");
  QTest::mouseClick(join, Qt::LeftButton);
  EXPECT_EQ(join->text(), " OR");
  EXPECT_TRUE(form->MatchSearchExpression("dog and cat"));
  QTest::mouseClick(mode, Qt::LeftButton);
  EXPECT_EQ(mode->text(), "OR Keywords");
  QTest::mouseClick(mode, Qt::LeftButton);
  EXPECT_EQ(mode->text(), "Phrase");
  QTest::mouseClick(join, Qt::LeftButton);
  EXPECT_EQ(join->text(), " AND");
  form->chbCase->setChecked(true);
  Type(1, "Cat");
  EXPECT_FALSE(form->MatchSearchExpression("cat bird"));
}

TEST_F(SearchExprDialogTest, SaveLoadAndDeleteByLabel) {
  Type(1, "cat dog");
  QTest::mouseClick(form->ButtonKey[0], Qt::LeftButton);
  Type(2, "bird");
  QTest::mouseClick(form->ButtonBool[0], Qt::LeftButton);
  form->chbCase->setChecked(true);
  Save("Animals");
  EXPECT_EQ(dialogs.questions.last(), "Enter label for new item: [search expression]");
  EXPECT_EQ(form->cbLoad->count(), 1);
  EXPECT_EQ(form->cbLoad->currentIndex(), -1);

  // A label with a backslash is refused with a message; nothing is stored.
  Save("Pets\\Cats");
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_TRUE(dialogs.messages[0].contains("backslash"));
  EXPECT_EQ(SearchExpressionLabels(), QStringList{"Animals"});
  // Cancel in the input box stores nothing either.
  dialogs.inputOk = false;
  Save("Other");
  dialogs.inputOk = true;
  EXPECT_EQ(SearchExpressionLabels(), QStringList{"Animals"});

  // Another expression in the controls, then the saved one loaded back.
  Type(2, "");
  Type(1, "fish");
  form->chbCase->setChecked(false);
  Save("Fish");
  Choose("Animals");
  EXPECT_EQ(form->eKW[0]->text(), "cat dog");
  EXPECT_EQ(form->ButtonKey[0]->text(), "AND Keywords");
  EXPECT_EQ(form->eKW[1]->text(), "bird");
  EXPECT_EQ(form->ButtonBool[0]->text(), " OR");
  EXPECT_TRUE(form->chbCase->isChecked());
  EXPECT_EQ(Shown(), "L123 K12 B1");

  // Deleting asks first; No keeps the label.
  dialogs.confirm = false;
  QTest::mouseClick(form->tbSaveDelete, Qt::LeftButton);
  EXPECT_EQ(dialogs.questions.last(), "Delete item 'Animals'?");
  EXPECT_EQ(SearchExpressionLabels(), (QStringList{"Animals", "Fish"}));
  dialogs.confirm = true;
  QTest::mouseClick(form->tbSaveDelete, Qt::LeftButton);
  EXPECT_EQ(SearchExpressionLabels(), QStringList{"Fish"});
  EXPECT_EQ(form->cbLoad->count(), 1);
  // With nothing chosen, delete does nothing and asks nothing.
  const qsizetype asked = dialogs.questions.size();
  QTest::mouseClick(form->tbSaveDelete, Qt::LeftButton);
  EXPECT_EQ(dialogs.questions.size(), asked);
}

TEST_F(SearchExprDialogTest, TheSpiderListIsRefilledOnHideAndKeepsItsChoice) {
  QComboBox spiderList;
  form->SpiderList = &spiderList;
  FillSearchExpressionList(&spiderList);
  EXPECT_EQ(spiderList.count(), 1);
  EXPECT_EQ(spiderList.itemText(0), "- disabled -");
  EXPECT_EQ(spiderList.currentText(), "- disabled -");  // shown, not blank

  Type(1, "cat");
  Save("Cats");
  Type(1, "dog");
  Save("Dogs");
  FillSearchExpressionList(&spiderList);
  spiderList.setCurrentIndex(spiderList.findText("Dogs"));

  // The dialog opened and closed (with Cancel) after one more label was
  // saved: the list has it, and "Dogs" is still the filter.
  QTimer::singleShot(0, form.get(), [this] {
    Save("Birds");
    QTest::mouseClick(form->bCancel, Qt::LeftButton);
  });
  form->exec();
  EXPECT_EQ(spiderList.count(), 4);
  EXPECT_EQ(spiderList.currentText(), "Dogs");
  EXPECT_EQ(form->eKW[0]->text(), "dog");  // Cancel keeps what was typed

  // A chosen label deleted meanwhile leaves no filter; "- disabled -" stays.
  QTimer::singleShot(0, form.get(), [this] {
    Choose("Dogs");
    QTest::mouseClick(form->tbSaveDelete, Qt::LeftButton);
    QTest::mouseClick(form->bOk, Qt::LeftButton);
  });
  form->exec();
  EXPECT_EQ(spiderList.currentIndex(), 0);
  spiderList.setCurrentIndex(0);
  form->show();
  form->hide();
  EXPECT_EQ(spiderList.currentIndex(), 0);
  EXPECT_EQ(spiderList.count(), 3);
}

TEST_F(SearchExprDialogTest, ChoosingInTheSpiderListLoadsTheExpression) {
  Type(1, "cat");
  Save("Cats");
  Type(1, "dog");
  TfrmSearchExpr* const before = frmSearchExpr;
  frmSearchExpr = form.get();
  SpiderExpressionChosen("CATS");  // without regard to case
  EXPECT_EQ(form->eKW[0]->text(), "cat");
  Type(1, "dog");
  SpiderExpressionChosen("- disabled -");  // the dialog keeps its lines
  EXPECT_EQ(form->eKW[0]->text(), "dog");
  frmSearchExpr = before;
}

}  // namespace
