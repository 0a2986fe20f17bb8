/*
 * Drives a string grid whose cells carry an edit style: the text a style puts into a cell, the
 * check made on leaving it, and the in-place editor with its button, list or calendar. The fixture
 * shows the grid in an active window, because focus and key handling depend on it, and supplies a
 * hand-driven clock and a fixed current date. Setting a type can overwrite the cell's text, so
 * tests that need a certain text set it after the type. Refusals are reported through one shared
 * error handler, which tests replace for a while and then put back.
 */
#include "components/Qentypestringgrid.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "testsupport/QtPrinters.h"

namespace {

// Collects error messages instead of showing them, for as long as the object lives. The installed
// handler holds a pointer to this object, so the destructor has to put the old one back before the
// object is gone.
struct ErrorCatcher {
  ErrorCatcher() {
    saved = velm::ErrorMessage();
    velm::ErrorMessage() = [this](QWidget*, const QString& text) { messages << text; };
  }
  ~ErrorCatcher() { velm::ErrorMessage() = saved; }
  velm::ErrorMessageHandler saved;
  QStringList messages;
};

class TypeGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(400, 300);
    grid = new TqenTypeStringGrid(&window, &clock);
    grid->setGeometry(0, 0, 300, 200);
    grid->SetColCount(3);
    grid->SetRowCount(6);
    // A fixed date makes the text of new date cells predictable: 15.03.2003.
    grid->Today = [] { return QDate(2003, 3, 15); };
    window.show();
    window.activateWindow();
    // A fatal failure in SetUp keeps the test body from running, so no test works on a window
    // without focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    grid->setFocus();
  }
  // Opens the editor on a cell.
  TTypeGridInplaceEdit* EditCell(int c, int r) {
    // ShowEditor takes no cell and works on the current one, so the focus has to be moved first.
    // The cast is unchecked and relies on this grid creating editors of that type.
    grid->FocusCell(c, r);
    grid->ShowEditor();
    return static_cast<TTypeGridInplaceEdit*>(grid->InplaceEditor());
  }
  void Type(QWidget* w, const QString& text) { QTest::keyClicks(w, text); }
  // A click where the user clicks: it goes to whatever is shown at that point.
  static void ClickAt(const QPoint& global) {
    // Looks up the widget that lies on top at this screen point, so an open editor or list
    // covering a cell gets the click, as it would from a user. Sending the click straight to the
    // viewport would bypass them.
    QWidget* under = QApplication::widgetAt(global);
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFromGlobal(global));
  }
  QPoint CellAt(int c, int r) const { return grid->viewport()->mapToGlobal(grid->CellRect(c, r).center()); }
  static QPoint ButtonAt(TTypeGridInplaceEdit* editor) { return editor->mapToGlobal(editor->ButtonRect().center()); }
  static QPoint ItemAt(TTypeGridInplaceEdit* editor, int i) {
    TPopupListbox* list = editor->PickList();
    return list->viewport()->mapToGlobal(list->visualItemRect(list->item(i)).center());
  }
  // Row 0 is left out, so entry i belongs to row i + 1: a grid of 5 rows gives 4 texts.
  QStringList Column(int c) const {
    QStringList texts;
    for (int r = 1; r < grid->RowCount(); ++r) texts << grid->Cells(c, r);
    return texts;
  }

  // Declared before the window, so it is destroyed after it. The grid holds a pointer to the clock
  // and is deleted by the window as its child.
  velm::ManualControlClock clock;
  QWidget window;
  TqenTypeStringGrid* grid = nullptr;
};

}  // namespace

TEST_F(TypeGridTest, SetCellTypeSetsTheTextByType) {
  QStringList empty;
  // Tells a list whose first item is empty from a list without items: the first clears the cell,
  // the second leaves "old" in it.
  QStringList firstEmpty{"", "x"};
  QStringList items{"one", "two"};
  struct Row {
    const char* name;
    TqenCellData cellTemplate;
    QString expected;
  };
  const Row rows[] = {
      {"money", TqenCellData(esMoney), "0.00"},
      {"number", TqenCellData(esNumber), "0"},
      {"check box keeps its text", TqenCellData(esCheckBox), "old"},
      {"simple keeps its text", TqenCellData(esSimple), "old"},
      {"date is today", TqenCellData(esDate), "15.03.2003"},
      {"pick list takes the first item", TqenCellData(esPickList, &items), "one"},
      {"empty pick list keeps the text", TqenCellData(esPickList, &empty), "old"},
      {"pick list without a list", TqenCellData(esPickList, nullptr), "old"},
      {"empty first item", TqenCellData(esPickList, &firstEmpty), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Put back for each row, since the row before may have changed it. Without this the check box
    // row would find the "0" left by the number row instead of "old".
    grid->SetCells(1, 1, "old");
    grid->SetCellType(1, 1, row.cellTemplate);
    EXPECT_EQ(grid->Cells(1, 1), row.expected);
    EXPECT_EQ(grid->GetCellType(1, 1)->EditStyle, row.cellTemplate.EditStyle);
  }
  {
    QStringList owned{"a", "b"};
    grid->SetCellType(2, 2, TqenCellData(esPickList, &owned));
  }  // the template's list is gone; the cell keeps its copy
  EXPECT_EQ(*grid->GetCellType(2, 2)->PickList, (QStringList{"a", "b"}));
  EXPECT_EQ(grid->GetCellType(0, 5)->EditStyle, esSimple) << "reading a type gives a plain record";
}

TEST_F(TypeGridTest, LeavingACellChecksItsText) {
  struct Row {
    TqenEditStyle style;
    QString text;
    QString stored;  // empty: refused
    QString message;
  };
  // A row with an empty message is one that must be accepted. Accepted text is rewritten in
  // standard form, as "007" to "7" and ".5" to "0.50". Among the refused, 99999999999 is beyond
  // the 32-bit maximum of 2147483647, and 30.02.2004 is well formed but no such day exists, while
  // 29.02.2004 does in a leap year.
  const Row rows[] = {
      {esMoney, "3", "3.00", ""},
      {esMoney, "12.5", "12.50", ""},
      {esMoney, ".5", "0.50", ""},
      {esMoney, "5.", "5.00", ""},
      {esMoney, " -1e2", "-100.00", ""},
      {esMoney, "1,5", "", "Incorrect value!"},
      {esMoney, "-", "", "Incorrect value!"},
      {esMoney, "", "", "Incorrect value!"},
      {esNumber, "007", "7", ""},
      {esNumber, "12a", "", "Incorrect integer value!"},
      {esNumber, "", "", "Incorrect integer value!"},
      {esNumber, "99999999999", "", "Incorrect integer value!"},
      {esDate, "29.02.2004", "29.02.2004", ""},
      {esDate, "30.02.2004", "", "Incorrect date!"},
      {esSimple, "anything", "anything", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.toStdString());
    ErrorCatcher errors;
    // An accepted row has moved the current cell to row 2, so each round has to come back to the
    // cell under test.
    grid->FocusCell(1, 1);
    // The type goes first: set after the text, a number type would replace "12a" with "0" and
    // there would be nothing to refuse.
    grid->SetCellType(1, 1, TqenCellData(row.style));
    grid->SetCells(1, 1, row.text);
    const bool moved = grid->MoveCurrent(1, 2);
    if (row.message.isEmpty()) {
      EXPECT_TRUE(moved);
      EXPECT_EQ(grid->Cells(1, 1), row.stored);
      EXPECT_TRUE(errors.messages.isEmpty());
    } else {
      EXPECT_FALSE(moved);
      EXPECT_EQ(grid->Row(), 1) << "the current cell stays";
      EXPECT_EQ(grid->Cells(1, 1), row.text) << "the text stays for correction";
      EXPECT_EQ(errors.messages, QStringList{row.message});
    }
  }
}

TEST_F(TypeGridTest, LeavingTheGridChecksTheCellAndComesBack) {
  ErrorCatcher errors;
  auto* other = new QLineEdit(&window);
  // Stands below the grid, which ends at y = 200, so the two do not overlap.
  other->setGeometry(0, 250, 100, 20);
  other->show();
  grid->FocusCell(1, 1);
  grid->SetCellType(1, 1, TqenCellData(esNumber));
  grid->SetCells(1, 1, "x");
  grid->setFocus();
  other->setFocus();
  // Pending events are run before the checks, so a return of the focus that was only queued has
  // taken place as well.
  QCoreApplication::processEvents();
  EXPECT_EQ(errors.messages, QStringList{"Incorrect integer value!"});
  EXPECT_TRUE(grid->hasFocus());
}

// A ticked box is stored as a single space and an unticked one as an empty string. The steps build
// on each other: the mouse ticks the box, an abandoned press leaves it ticked, and the space bar
// clears it.
TEST_F(TypeGridTest, CheckBoxesToggleOnACompletedPressOrSpace) {
  grid->SetCellType(1, 1, TqenCellData(esCheckBox));
  grid->FocusCell(1, 1);
  const QPoint box = grid->BoxRect(1, 1).center();
  QWidget* vp = grid->viewport();

  QTest::mousePress(vp, Qt::LeftButton, {}, box);
  EXPECT_TRUE(grid->BoxPressed());
  QTest::mouseRelease(vp, Qt::LeftButton, {}, box);
  EXPECT_EQ(grid->Cells(1, 1), " ") << "ticked";
  EXPECT_FALSE(grid->EditorMode());

  QTest::mousePress(vp, Qt::LeftButton, {}, box);
  // Built by hand to say that the left button is held down during the move. The move itself is
  // caused by no button, hence NoButton before it.
  QMouseEvent away(QEvent::MouseMove, QPointF(box + QPoint(0, 40)), vp->mapToGlobal(QPointF(box + QPoint(0, 40))),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(vp, &away);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, box + QPoint(0, 40));
  EXPECT_EQ(grid->Cells(1, 1), " ") << "released off the box: unchanged";
  EXPECT_EQ(grid->Row(), 1);

  QTest::keyPress(grid, Qt::Key_Space);
  EXPECT_EQ(grid->Cells(1, 1), " ") << "toggles on release only";
  QTest::keyRelease(grid, Qt::Key_Space);
  EXPECT_EQ(grid->Cells(1, 1), "");
  // A letter typed on a check box must neither change the stored text nor open an editor.
  QTest::keyClicks(grid, "a");
  EXPECT_EQ(grid->Cells(1, 1), "");
  EXPECT_FALSE(grid->EditorMode());
}

// Characters are dropped as they are typed, and the cell is read while the editor is still open,
// so typing has to reach the grid at once. The filter is stricter than the check on leaving: a
// minus sign and an "e" cannot be typed into a money cell, though " -1e2" set from code is
// accepted there.
TEST_F(TypeGridTest, NumberAndMoneyCellsFilterTypedCharacters) {
  grid->SetCellType(1, 1, TqenCellData(esNumber));
  TTypeGridInplaceEdit* editor = EditCell(1, 1);
  // The cell already holds the "0" its type gave it. Selecting everything lets the first digit
  // replace it, otherwise the result would contain that zero too.
  editor->selectAll();
  Type(editor, "1a2-");
  EXPECT_EQ(grid->Cells(1, 1), "12");
  grid->HideEditor();

  grid->SetCellType(1, 2, TqenCellData(esMoney));
  editor = EditCell(1, 2);
  editor->selectAll();
  Type(editor, "-3.5e");
  EXPECT_EQ(grid->Cells(1, 2), "3.5");
}

TEST_F(TypeGridTest, CtrlEnterClicksTheEllipsisOnce) {
  int clicks = 0;
  grid->OnEditButtonClick = [&](QObject* sender) {
    EXPECT_EQ(sender, grid);
    ++clicks;
  };
  grid->SetCellType(1, 1, TqenCellData(esEllipsis));
  grid->SetCells(1, 1, "text");
  TTypeGridInplaceEdit* editor = EditCell(1, 1);
  EXPECT_TRUE(editor->HasButton());
  QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(grid->Cells(1, 1), "text");
  EXPECT_TRUE(grid->EditorMode());
  // Enter without Ctrl must not count as a press of the button, so the count stays at 1.
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(clicks, 1);

  // The editor is opened again here, so the mouse click finds it in place whatever the plain Enter
  // did to it.
  editor = EditCell(1, 1);
  const QPoint button = editor->ButtonRect().center();
  QTest::mouseClick(editor, Qt::LeftButton, {}, button);
  EXPECT_EQ(clicks, 2);
}

TEST_F(TypeGridTest, PickListSelectsByPrefixAndResetsAfterAPause) {
  QStringList items{"alpha", "nest", "never", "nexus", "Oak"};
  grid->SetCellType(1, 1, TqenCellData(esPickList, &items));
  // The type has just put "alpha" into the cell. A text that is not in the list replaces it, so
  // the list opens with nothing selected.
  grid->SetCells(1, 1, "none of them");
  TTypeGridInplaceEdit* editor = EditCell(1, 1);
  QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(editor->ListVisible());
  TPopupListbox* list = editor->PickList();
  EXPECT_TRUE(list->selectedItems().isEmpty()) << "no item matches the text";

  // Three items begin with "ne", and the first of them, "nest", is taken.
  Type(editor, "ne");
  EXPECT_EQ(list->currentItem()->text(), "nest");
  // A pause of 1500 still continues the prefix, so "v" makes it "nev" and finds "never".
  clock.advance(1500);
  Type(editor, "v");
  EXPECT_EQ(list->currentItem()->text(), "never");
  // After 2001 the prefix starts afresh. Had it been kept, "nevo" would match no item; alone, "o"
  // finds "Oak", which also shows that case is ignored.
  clock.advance(2001);
  Type(editor, "o");
  EXPECT_EQ(list->TypedPrefix(), "o");
  EXPECT_EQ(list->currentItem()->text(), "Oak");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_FALSE(editor->ListVisible());
  EXPECT_EQ(grid->Cells(1, 1), "Oak");

  QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
  // Moves the selection off "Oak" first, so that Esc has a different item to discard.
  QTest::keyClick(editor, Qt::Key_Up);
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(grid->Cells(1, 1), "Oak") << "Esc takes nothing";
}

TEST_F(TypeGridTest, PickListTakesTheItemUnderARelease) {
  QStringList items{"red", "green", "blue"};
  grid->SetCellType(1, 1, TqenCellData(esPickList, &items));
  TTypeGridInplaceEdit* editor = EditCell(1, 1);
  const QPoint button = editor->ButtonRect().center();
  // The list opens on the press already, so one gesture can open it, drag to an item and release
  // there.
  QTest::mousePress(editor, Qt::LeftButton, {}, button);
  TPopupListbox* list = editor->PickList();
  ASSERT_TRUE(editor->ListVisible());
  const QRect blue = list->visualItemRect(list->item(2));
  // The widget that took the press keeps receiving the mouse until the release, even over another
  // window. So the item's position is converted to the editor's coordinates and the events go to
  // the editor, not to the list.
  const QPoint inEditor = editor->mapFromGlobal(list->viewport()->mapToGlobal(blue.center()));
  QMouseEvent move(QEvent::MouseMove, QPointF(inEditor), editor->mapToGlobal(QPointF(inEditor)), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(editor, &move);
  QTest::mouseRelease(editor, Qt::LeftButton, {}, inEditor);
  EXPECT_FALSE(editor->ListVisible());
  EXPECT_EQ(grid->Cells(1, 1), "blue");
}

TEST_F(TypeGridTest, DateCellDropsACalendar) {
  grid->SetCellType(1, 1, TqenCellData(esDate));
  TTypeGridInplaceEdit* editor = EditCell(1, 1);
  EXPECT_EQ(editor->text(), "15.03.2003");
  QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(editor->ListVisible());
  EXPECT_EQ(editor->Calendar()->CalendarDate(), QDate(2003, 3, 15));
  QTest::keyClick(editor, Qt::Key_Right);
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(grid->Cells(1, 1), "15.03.2003");
  // The second opening has to start from the 15th again. If the day chosen before Esc had been
  // kept, Right would lead to the 17th and not the 16th.
  QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
  QTest::keyClick(editor, Qt::Key_Right);
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(grid->Cells(1, 1), "16.03.2003");
}

// Showing the message takes the focus from the grid, and losing the focus is itself a reason to
// check the cell. The same bad text must not be reported a second time while the first message is
// up.
TEST_F(TypeGridTest, AnErrorDialogTakingTheFocusGivesOneMessage) {
  QWidget dialog;
  QLineEdit* dialogEdit = new QLineEdit(&dialog);
  QStringList messages;
  const auto saved = velm::ErrorMessage();
  // Runs a nested event loop inside the grid's own check, so focus changes reach the grid before
  // the check has returned.
  velm::ErrorMessage() = [&](QWidget*, const QString& text) {
    messages << text;
    // As a modal message box does: another window takes the focus for a while.
    dialog.show();
    dialog.activateWindow();
    dialogEdit->setFocus();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog, 60000));
    dialog.hide();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
  };
  grid->SetCellType(1, 1, TqenCellData(esMoney));
  TTypeGridInplaceEdit* editor = EditCell(1, 1);
  editor->selectAll();
  // Each character passes the money filter, yet the whole is not a number, so the refusal comes
  // only when Down tries to leave the cell.
  QTest::keyClicks(editor, "1.2.3");
  QTest::keyClick(editor, Qt::Key_Down);
  QCoreApplication::processEvents();
  // The handler refers to locals of this test, so it is taken out before they go out of scope.
  velm::ErrorMessage() = saved;
  EXPECT_EQ(messages, QStringList{"Incorrect value!"});
  EXPECT_EQ(grid->Row(), 1);
}

TEST_F(TypeGridTest, APressOutsideClosesTheDropDown) {
  QStringList items{"a", "b"};
  grid->SetCellType(1, 1, TqenCellData(esPickList, &items));
  TTypeGridInplaceEdit* editor = EditCell(1, 1);
  QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(editor->ListVisible());
  QTest::mousePress(editor->PickList()->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_TRUE(editor->ListVisible()) << "a press inside the list keeps it";
  QTest::mouseRelease(editor->PickList()->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
  // Opens the list again, so that the press outside meets an open one.
  QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(editor->ListVisible());
  // The point lies in the window, which is 400 by 300, but outside the grid, which covers 300 by
  // 200.
  QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(350, 250));
  EXPECT_FALSE(editor->ListVisible());
  EXPECT_EQ(grid->Cells(1, 1), "a");
}

// A window that fills the grid anew (another table's fields) while the editor
// is open: the current cell falls back to the first row, and the editor must
// go with it, or a pick made where it stood lands in the first row.
TEST_F(TypeGridTest, ARefilledGridTakesAPickIntoTheRowItWasMadeIn) {
  QStringList items{"-", "a", "b"};
  // Shrinking to 2 rows drops the rows below the first and with them the old current row. After
  // growing back, setting the type writes "-", the first item, into rows 1 to 4.
  const auto fill = [&] {
    grid->SetRowCount(2);
    grid->SetCells(1, 1, QString());
    grid->SetRowCount(5);
    for (int r = 1; r < 5; ++r) grid->SetCellType(1, r, TqenCellData(esPickList, &items));
  };
  fill();
  ClickAt(CellAt(1, 3));
  ClickAt(CellAt(1, 3));
  auto* editor = static_cast<TTypeGridInplaceEdit*>(grid->InplaceEditor());
  ASSERT_TRUE(grid->EditorMode());
  ClickAt(ButtonAt(editor));
  ASSERT_TRUE(editor->ListVisible());
  ClickAt(ItemAt(editor, 2));
  // Row 3 is the third entry, as the column starts at row 1.
  ASSERT_EQ(Column(1), (QStringList{"-", "-", "b", "-"}));

  // The editor is still open here, and the pointer to it is used again afterwards, so the grid has
  // to move that editor along and not replace it.
  fill();
  EXPECT_EQ(editor->geometry(), grid->CellRect(grid->Col(), grid->Row())) << "the editor stands on its cell";
  ClickAt(CellAt(1, 3));
  ClickAt(CellAt(1, 3));
  ClickAt(ButtonAt(editor));
  ASSERT_TRUE(editor->ListVisible());
  ClickAt(ItemAt(editor, 1));
  EXPECT_EQ(Column(1), (QStringList{"-", "-", "a", "-"}));
}

// An open list hangs under its cell. When the cell moves away from under it,
// the list closes taking nothing, so that a later pick cannot go to a row the
// list was not opened for.
TEST_F(TypeGridTest, AnOpenPickListClosesWhenItsCellMovesAway) {
  QStringList items{"-", "a", "b"};
  // A wheel notch is 120 units; a negative value scrolls towards the later rows, a positive one
  // back.
  const auto wheel = [this](int delta) {
    QWidget* vp = grid->viewport();
    const QPointF at(vp->width() / 2, vp->height() / 2);
    QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &e);
  };
  const struct {
    const char* name;
    std::function<void()> moveAway;
  } cases[] = {
      {"the wheel scrolls the grid", [&] { wheel(-120); }},
      {"the rows are refilled", [&] {
         grid->SetRowCount(2);
         grid->SetRowCount(12);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    grid->SetRowCount(12);
    for (int r = 1; r < 12; ++r) grid->SetCellType(1, r, TqenCellData(esPickList, &items));
    wheel(120);  // back to the top
    TTypeGridInplaceEdit* editor = EditCell(1, 5);
    ClickAt(ButtonAt(editor));
    ASSERT_TRUE(editor->ListVisible());
    // Taken with the list open but before the cell moves, so it is the state that the keys sent
    // afterwards must not change.
    const QStringList before = Column(1);
    c.moveAway();
    EXPECT_FALSE(editor->ListVisible());
    // What would pick from a list still open: an item moved to, then Enter.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(Column(1), before);
    // Closes the editor, so the next case does not begin with one left open.
    grid->HideEditor();
  }
}
