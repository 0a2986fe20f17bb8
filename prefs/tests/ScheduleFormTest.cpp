// The Browsing Event Manager form, the question before a page adds an event
// and the timer around the tick, on a logged-in user's tables.
#include "prefs/Schedulefrm.h"

#include <stdexcept>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPointer>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "prefs/ScheduleManager.h"
#include "prefs/ScheduleTimer.h"
#include "shell/Ebpromptfrm.h"
#include "store/tests/DataModuleSupport.h"

namespace velm::test {
namespace {

using velm::prefs::TfrmSchedule;

// Works on the schedule table of a user logged in by SetUp. AddRow writes rows, TfrmSchedule
// changes them, and Rows and WithRow read the results back through a table of their own, so the
// checks see what is stored and not what the form shows. Questions are answered by lambdas placed
// in the form's Confirm or in RunEventPrompt. The last test calls the timer functions directly,
// with no wait for real ticks.
class ScheduleFormTest : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    userId = AddUser("ann", "secret");
    login.attempts = {{"ann", "secret"}};
    Start();
    ASSERT_TRUE(dm->LoggedIn);
  }
  // RunEventPrompt is shared by all tests, and the lambdas put there refer to locals of one test.
  // Without this reset a later prompt would call into variables that are gone.
  void TearDown() override { velm::prefs::RunEventPrompt = [](TfrmEBPrompt& f) { return f.exec() == velm::mrYes; }; }
  int AddRow(bool group, int parent, const QString& label, int user = -1) {
    if (user >= 0) {  // another user's row: past the user's filtered table
      int id = 0;
      WithTable("schedule", [&](TAdsTable& t) {
        t.Append();
        t.FieldByName("USER_ID")->SetAsInteger(user);
        t.FieldByName("IS_GROUP")->SetAsBoolean(group);
        t.FieldByName("PARENT_ID")->SetAsInteger(parent);
        t.FieldByName("DESCRIPTION")->SetAsString(label);
        t.Post();
        id = t.FieldByName("DBID")->AsInteger();
      });
      // The row was written through another table object, so the module's own table has to read
      // again.
      dm->tblSchedule->Refresh();
      return id;
    }
    TAdsTable& t = *dm->tblSchedule;
    t.Append();
    t.FieldByName("USER_ID")->SetAsInteger(userId);
    t.FieldByName("IS_GROUP")->SetAsBoolean(group);
    t.FieldByName("PARENT_ID")->SetAsInteger(parent);
    t.FieldByName("DESCRIPTION")->SetAsString(label);
    t.FieldByName("ENABLED")->SetAsBoolean(true);
    t.Post();
    return t.FieldByName("DBID")->AsInteger();
  }
  // DESCRIPTION by DBID of every row in the table (all users).
  QMap<int, QString> Rows() {
    QMap<int, QString> rows;
    WithTable("schedule", [&](TAdsTable& t) {
      for (t.First(); !t.Eof(); t.Next())
        rows.insert(t.FieldByName("DBID")->AsInteger(), t.FieldByName("DESCRIPTION")->AsString());
    });
    return rows;
  }
  template <class F>
  void WithRow(int dbid, F f) {
    WithTable("schedule", [&](TAdsTable& t) {
      // A failed assertion returns from this lambda only: f is skipped and the test fails, but the
      // lines after WithRow still run.
      ASSERT_TRUE(t.Locate("DBID", dbid));
      f(t);
    });
  }
  std::unique_ptr<TfrmSchedule> Form() {
    auto form = std::make_unique<TfrmSchedule>(*dm, nullptr);
    // Reads activeUrl at the moment of the call, so a test can change the address after the form
    // is built.
    form->ActiveUrl = [this] { return activeUrl; };
    return form;
  }
  int userId = 0;
  QString activeUrl;
};

TEST_F(ScheduleFormTest, NewRowsGoIntoTheNearestFolderWithTheirDefaults) {
  const int folder = AddRow(true, 0, "News");
  const int inside = AddRow(false, folder, "Paper");
  const int top = AddRow(false, 0, "Top");
  auto form = Form();

  // Nothing focused: top level; a new event is due in ten minutes on every day.
  form->aEventsTreeItemNewExecute();
  // A newly added row takes the focus, which is how the test learns its DBID.
  const int first = form->FocusedDbid();
  WithRow(first, [&](TAdsTable& t) {
    EXPECT_EQ(t.FieldByName("PARENT_ID")->AsInteger(), 0);
    EXPECT_FALSE(t.FieldByName("IS_GROUP")->AsBoolean());
    EXPECT_TRUE(t.FieldByName("ENABLED")->AsBoolean());
    EXPECT_FALSE(t.FieldByName("VISITED")->AsBoolean());
    EXPECT_FALSE(t.FieldByName("MISSED")->AsBoolean());
    EXPECT_EQ(t.FieldByName("URL")->AsString(), "");
    // 127 is 1 + 2 + 4 + 8 + 16 + 32 + 64, one bit for each of the seven days.
    EXPECT_EQ(t.FieldByName("REPEAT_ON")->AsInteger(), 127);
    EXPECT_EQ(t.FieldByName("INTERVAL")->AsInteger(), 0);
    EXPECT_EQ(t.FieldByName("DESCRIPTION")->AsString(), "new event");
    EXPECT_EQ(t.FieldByName("USER_ID")->AsInteger(), userId);
    // Less than a second of difference is accepted between the stored time and the clock.
    EXPECT_NEAR(t.FieldByName("DATETIME_NEXT")->AsDateTime().msecsTo(clock.addSecs(600)), 0, 999);
  });

  // An event in a folder focused: into that folder; a top-level event: top level.
  activeUrl = "http://active.example/";
  // The focused row is an event and cannot hold others, so the new folder goes into the event's
  // own parent.
  ASSERT_TRUE(form->FocusDbid(inside));
  form->aEventsTreeFolderNewExecute();
  const int sub = form->FocusedDbid();
  WithRow(sub, [&](TAdsTable& t) {
    EXPECT_EQ(t.FieldByName("PARENT_ID")->AsInteger(), folder);
    EXPECT_TRUE(t.FieldByName("IS_GROUP")->AsBoolean());
    EXPECT_EQ(t.FieldByName("DESCRIPTION")->AsString(), "new folder");
  });
  form->aEventsTreeItemNewExecute();  // the new folder is focused: into it
  WithRow(form->FocusedDbid(), [&](TAdsTable& t) {
    EXPECT_EQ(t.FieldByName("PARENT_ID")->AsInteger(), sub);
    EXPECT_EQ(t.FieldByName("URL")->AsString(), "http://active.example/");
  });
  ASSERT_TRUE(form->FocusDbid(top));
  form->aEventsTreeFolderNewExecute();
  WithRow(form->FocusedDbid(), [&](TAdsTable& t) { EXPECT_EQ(t.FieldByName("PARENT_ID")->AsInteger(), 0); });
}

TEST_F(ScheduleFormTest, DayButtonsStoreTheirMaskAndFoldersHaveNoDetails) {
  const int folder = AddRow(true, 0, "News");
  const int event = AddRow(false, folder, "Paper");
  auto form = Form();
  ASSERT_TRUE(form->FocusDbid(event));
  EXPECT_TRUE(form->pDetails->isEnabled());
  for (QToolButton* b : form->day) EXPECT_TRUE(b->isChecked());  // empty mask: every day
  // Each click clears bit 1 << d: 127 - (1 + 4 + 8 + 16 + 64) leaves 34, which is 2 + 32.
  for (int d : {0, 2, 3, 4, 6}) form->day[d]->click();  // leaves M and F
  WithRow(event, [](TAdsTable& t) { EXPECT_EQ(t.FieldByName("REPEAT_ON")->AsInteger(), 34); });
  for (int d : {1, 5}) form->day[d]->click();
  WithRow(event, [](TAdsTable& t) { EXPECT_EQ(t.FieldByName("REPEAT_ON")->AsInteger(), 0); });
  // With the last two days cleared the stored mask is 0, and a mask of 0 is read as every day,
  // just like a row whose mask was never set.
  EXPECT_EQ(velm::DaysOfMask(0), (std::array<bool, 7>{true, true, true, true, true, true, true}));

  // A detail stored at once; the folder shows no checks and no details.
  form->cbVisited->click();
  WithRow(event, [](TAdsTable& t) { EXPECT_TRUE(t.FieldByName("VISITED")->AsBoolean()); });
  ASSERT_TRUE(form->FocusDbid(folder));
  EXPECT_FALSE(form->pDetails->isEnabled());
  const QModelIndex folderIndex = form->treeEvents->currentIndex();
  const QModelIndex enab = folderIndex.siblingAtColumn(2);
  // An invalid value means that the view draws no check box at all, which differs from an unticked
  // one.
  EXPECT_FALSE(form->Tree()->data(enab, Qt::CheckStateRole).isValid());
  EXPECT_FALSE(form->Tree()->flags(folderIndex.siblingAtColumn(1)) & Qt::ItemIsEditable);
  EXPECT_TRUE(form->Tree()->flags(folderIndex) & Qt::ItemIsEditable);
}

// F2 on an event's "Start time" edits it in place, in whole minutes.
TEST_F(ScheduleFormTest, StartTimeIsEditedInPlace) {
  const int event = AddRow(false, 0, "Paper");
  auto form = Form();
  form->show();
  ASSERT_TRUE(form->FocusDbid(event));
  QTreeView* tree = form->treeEvents;
  // F2 edits the current cell, so the current index has to move to the start time column first.
  tree->setCurrentIndex(tree->currentIndex().siblingAtColumn(1));
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_F2);
  auto* editor = tree->findChild<QDateTimeEdit*>();
  ASSERT_NE(editor, nullptr) << "no editor for the start time";
  const QDateTime wanted(QDate(2031, 5, 6), QTime(7, 8, 59));
  editor->setDateTime(wanted);
  // Becomes null when the editor is destroyed, so the wait below ends once the edit has been
  // closed; the table is read only after that.
  QPointer<QDateTimeEdit> open(editor);
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !open; }, 60000)) << "the editor stays open";
  WithRow(event, [&](TAdsTable& t) {
    EXPECT_EQ(t.FieldByName("DATETIME_NEXT")->AsDateTime(), QDateTime(QDate(2031, 5, 6), QTime(7, 8)));
  });
}

TEST_F(ScheduleFormTest, DeletingAFolderDeletesEverythingBelowOfThatUserOnly) {
  const int a = AddRow(true, 0, "A");
  const int inA = AddRow(false, a, "in A");
  const int b = AddRow(true, a, "B");
  const int inB = AddRow(false, b, "in B");
  const int keep = AddRow(false, 0, "keep");
  // Lies under the same folder but belongs to another user, so a delete that goes by PARENT_ID
  // alone would take it too.
  const int foreign = AddRow(false, a, "other user's", userId + 1);
  auto form = Form();
  QStringList asked;
  bool answer = false;
  form->Confirm = [&](const QString& text) {
    asked << text;
    return answer;
  };
  ASSERT_TRUE(form->FocusDbid(a));
  form->aEventsTreeDeleteExecute();
  EXPECT_EQ(Rows().size(), 6);  // No changes nothing
  answer = true;
  ASSERT_TRUE(form->FocusDbid(a));
  form->aEventsTreeDeleteExecute();
  ASSERT_TRUE(form->FocusDbid(keep));
  form->aEventsTreeDeleteExecute();
  EXPECT_EQ(asked, QStringList({"Delete group and all it's contents?", "Delete group and all it's contents?",
                                "Delete item?"}));
  // Six rows less the four of folder A and the single item leave the other user's row, which stays
  // although its parent is gone.
  EXPECT_EQ(Rows().keys(), QList<int>({foreign}));
  for (int gone : {a, inA, b, inB}) EXPECT_FALSE(form->FocusDbid(gone)) << gone;
}

TEST_F(ScheduleFormTest, ThePromptShowsTheAddressesAndKeepsTheChoice) {
  dm->be_prompt = 1;
  QString shown, eventShown;
  bool initiallySecond = true;
  velm::prefs::RunEventPrompt = [&](TfrmEBPrompt& f) {
    shown = f.lUrl->text();
    // Takes the state of rbBEPrompt1, which must be ticked when the form opens because be_prompt
    // is 1.
    initiallySecond = f.rbBEPrompt1->isChecked();
    if (auto* l = f.findChild<QLabel*>("lEventUrl")) eventShown = l->text();
    f.rbBEPrompt2->setChecked(true);
    return true;
  };
  const QString url31 = "http://example.com/abcdefghijkl";
  ASSERT_EQ(url31.size(), 31);
  EXPECT_TRUE(velm::prefs::PromptBrowserEvent(*dm, url31, "http://b.example/"));
  EXPECT_TRUE(initiallySecond);
  // 31 characters are one too many, so 28 are kept and three dots added; the last line of this
  // test shows that 30 pass unchanged.
  EXPECT_EQ(shown, url31.left(28) + "...");
  EXPECT_EQ(eventShown, "address: http://b.example/");
  // The button ticked inside the prompt is stored both in the module and in the registry.
  EXPECT_EQ(dm->be_prompt, 2);
  EXPECT_EQ(ReadRegistry("\\Software\\Quillmarsh\\Velmorant\\Settings", "be_prompt"), "2");

  // The page chose the address: shown as one plain line, so that a
  // right-to-left override cannot turn "fdp.exe" into "exe.pdf".
  QString tip;
  velm::prefs::RunEventPrompt = [&](TfrmEBPrompt& f) {
    if (auto* l = f.findChild<QLabel*>("lEventUrl")) eventShown = l->text(), tip = l->toolTip();
    return false;
  };
  EXPECT_FALSE(velm::prefs::PromptBrowserEvent(*dm, "a.io", u"http://a.io/\u202Efdp.exe\u2028x"_qs));
  // The override character is dropped and the line separator U+2028 turns into a space, so the
  // text stays on one line in its real order.
  EXPECT_EQ(eventShown, "address: http://a.io/fdp.exe x");
  EXPECT_FALSE(tip.contains(QChar(0x202E)) || tip.contains(QChar(0x2028))) << tip.toStdString();
  EXPECT_TRUE(tip.contains("http://a.io/fdp.exe x")) << tip.toStdString();
  // A host whose letters could pass for another's shows in its ASCII form.
  EXPECT_FALSE(velm::prefs::PromptBrowserEvent(*dm, "a.io", u"http://\u0430pple.com/"_qs));
  // The first letter of the host is the Cyrillic U+0430, which looks like a Latin "a"; the xn--
  // form makes the difference visible.
  EXPECT_EQ(eventShown, "address: http://xn--pple-43d.com/");
  EXPECT_TRUE(tip.contains("http://xn--pple-43d.com/")) << tip.toStdString();

  velm::prefs::RunEventPrompt = [](TfrmEBPrompt&) { return false; };
  EXPECT_FALSE(velm::prefs::PromptBrowserEvent(*dm, "http://velmorant/x", ""));
  // A question that fails is not a silent "No": the caller gets the error.
  velm::prefs::RunEventPrompt = [](TfrmEBPrompt&) -> bool { throw std::runtime_error("no window"); };
  EXPECT_THROW(velm::prefs::PromptBrowserEvent(*dm, "http://velmorant/x", ""), std::runtime_error);
  EXPECT_EQ(velm::EventPromptAddress(QString(30, 'u')), QString(30, 'u'));
}

TEST_F(ScheduleFormTest, TheTimerWaitsWhileTheFormIsOpen) {
  QTimer& timer = *dm->timerSchedule;
  EXPECT_FALSE(timer.isActive());
  EXPECT_EQ(timer.interval(), 10000);
  const int due = AddRow(false, 0, "due");
  dm->tblSchedule->Locate("DBID", due);
  dm->tblSchedule->Edit();
  // One minute in the past, so a tick that did its work would handle this event.
  dm->tblSchedule->FieldByName("DATETIME_NEXT")->SetAsDateTime(clock.addSecs(-60));
  dm->tblSchedule->FieldByName("URL")->SetAsString("http://h.example/");
  dm->tblSchedule->Post();

  velm::prefs::StartScheduleTimer(*dm, clock, 5000);
  EXPECT_TRUE(timer.isActive());
  EXPECT_EQ(timer.interval(), 5000);
  velm::prefs::ScheduleEventAdded(*dm);
  // A new event shortens the wait to a tenth of a second, so that it is looked at soon.
  EXPECT_EQ(timer.interval(), 100);

  {
    auto form = Form();
    // A tick learns from this pointer that the form is open. It then leaves the due event
    // unvisited, sets the interval to 10000 and keeps the timer running.
    dm->frmSchedule = form.get();
    velm::prefs::timerScheduleTimer(*dm);
    EXPECT_EQ(timer.interval(), 10000);
    EXPECT_TRUE(timer.isActive());
    WithRow(due, [](TAdsTable& t) { EXPECT_FALSE(t.FieldByName("VISITED")->AsBoolean()); });
    // Any value other than 10000 would do; it shows that the form's destructor, at the end of this
    // block, sets the interval again.
    timer.setInterval(123);
    dm->frmSchedule = nullptr;
  }
  EXPECT_EQ(timer.interval(), 10000);  // the form's end
  // Keeps the timer from ticking on after the test.
  timer.stop();
}

}  // namespace
}  // namespace velm::test
