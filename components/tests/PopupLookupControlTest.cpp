/*
 * Works a popup lookup list under a line edit in a real window, and checks the current record, the
 * edit's text and the geometry after each action. The fixture joins the list to an in-memory
 * source and a hand-moved clock, so timer steps come only when a test advances it. Keys go
 * straight to KeyDown, mouse input arrives as Qt events, and the scroll bar is worked through its
 * actions. The rules for snapping, scroll speed and corners are plain functions, tested without a
 * window.
 */
#include "components/Qenpopuplookupcontrol.h"

#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "testsupport/QtPrinters.h"

namespace {

std::vector<QStringList> Urls(int n) {
  std::vector<QStringList> rows;
  for (int i = 0; i < n; ++i) rows.push_back({QString("http://site.example/%1").arg(i), QString("Title %1").arg(i)});
  return rows;
}

class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.setGeometry(100, 100, 400, 300);
    edit = new QLineEdit(&window);
    edit->setGeometry(10, 10, 300, 24);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    edit->setFocus();
    list = new TqenPopupLookupControl(&window, &clock);
    list->SetListSource(&source);
    list->SetListFieldName("URL");
    list->EditHandle = edit;
    source.Open(Urls(20));
  }
  // Frees the list while clock and source still exist. A test that deleted the list itself leaves
  // null here, and deleting null does nothing.
  void TearDown() override { delete list.data(); }
  // Shows the list under the edit, as the main window does.
  void ShowUnderEdit(int height = 150) {
    const QPoint bottomLeft = edit->mapToGlobal(QPoint(1, edit->height()));
    // The anchor is the list's top, just below the edit. It is set before SetBounds so that the
    // proposed rectangle hangs from it.
    list->AnchorY = bottomLeft.y();
    list->RefreshList();
    list->SetBounds(QRect(bottomLeft.x(), list->AnchorY, edit->width(), height));
    list->show();
  }
  QPoint RowCentre(int row) const {
    const QRect r = list->ListRect();
    return QPoint(r.center().x(), r.top() + row * list->GetTextHeight() + list->GetTextHeight() / 2);
  }
  // The event carries the held button, as a drag needs, and sendEvent delivers it before
  // returning, so the result can be checked at once.
  void MoveTo(const QPoint& pt, Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent move(QEvent::MouseMove, QPointF(pt), list->mapToGlobal(QPointF(pt)), Qt::NoButton, buttons, {});
    QApplication::sendEvent(list, &move);
  }

  velm::ManualControlClock clock;
  QWidget window;
  QLineEdit* edit = nullptr;
  velm::MemoryLookupSource source{{{"URL", 40, Qt::AlignLeft}, {"TITLE", 20, Qt::AlignLeft}}};
  QPointer<TqenPopupLookupControl> list;
};

}  // namespace

TEST(LookupRules, HeightSnapsToWholeRows) {
  struct Row {
    QRect proposed;
    int anchor;
    QRect expected;
  };
  // The 19 and 16 passed below are frame and row height, with 2 px more around the rows. From 150
  // that leaves 129, or 8 whole rows: 8 * 16 + 21 = 149. From 30 it leaves 9, less than a row,
  // which is raised to one: 16 + 21 = 37. A height of 0 comes back unchanged.
  const Row rows[] = {
      {QRect(0, 100, 200, 150), 100, QRect(0, 100, 200, 149)},  // hangs from the anchor: top stays
      {QRect(0, 100, 200, 30), 100, QRect(0, 100, 200, 37)},    // at least one row
      {QRect(0, 0, 200, 150), 150, QRect(0, 1, 200, 149)},      // bottom at the anchor: bottom stays
      {QRect(0, 0, 200, 0), 150, QRect(0, 0, 200, 0)},
  };
  for (const Row& row : rows) EXPECT_EQ(velm::SnapToRows(row.proposed, row.anchor, 19, 16), row.expected);
}

TEST(LookupRules, AutoScrollIsFasterFurtherOut) {
  // The pairs follow 200 - 15 * distance, cut off at 0: 1 gives 185, 10 gives 50, 13 gives 5, and
  // 14 would give -10.
  const std::pair<int, int> rows[] = {{1, 185}, {10, 50}, {13, 5}, {14, 0}, {40, 0}};
  for (auto [distance, interval] : rows) EXPECT_EQ(velm::AutoScrollInterval(distance), interval) << distance;
}

TEST_F(LookupTest, ShownUnderTheEditWithWholeRows) {
  ShowUnderEdit(150);
  const int t = list->GetTextHeight();
  const int h = qenDropDownNCHeight(list);
  EXPECT_EQ(list->y(), list->AnchorY);
  EXPECT_EQ(list->height(), (150 - h - 2) / t * t + h + 2);
  EXPECT_EQ(list->RowCount(), (150 - h - 2) / t);
  EXPECT_EQ(list->ListRect().height(), list->RowCount() * t);
  EXPECT_FALSE(list->isActiveWindow());
  EXPECT_TRUE(edit->hasFocus());
}

TEST_F(LookupTest, FirstDownOnlyHighlightsThenKeysMove) {
  ShowUnderEdit();
  const int rows = list->RowCount();
  // With nothing highlighted yet, Down stays on record 0 and writes it into the edit, fully
  // selected. Only the second Down moves.
  list->KeyDown(Qt::Key_Down);
  EXPECT_TRUE(list->Highlight());
  EXPECT_EQ(source.RecNo(), 0);
  EXPECT_EQ(edit->text(), "http://site.example/0");
  EXPECT_EQ(edit->selectedText(), edit->text());
  list->KeyDown(Qt::Key_Down);
  EXPECT_EQ(source.RecNo(), 1);
  EXPECT_EQ(edit->text(), "http://site.example/1");

  struct Step {
    int key;
    int record;
    int index;
  };
  // Each step starts where the last ended. With 7 rows, End shows records 13 to 19, Page Up goes 6
  // back to 13 in the top row, and Page Down from 0 goes to 6. A letter key changes nothing.
  const Step steps[] = {
      {Qt::Key_End, 19, rows - 1},
      {Qt::Key_PageUp, 19 - (rows - 1), 0},
      {Qt::Key_Home, 0, 0},
      {Qt::Key_PageDown, rows - 1, rows - 1},
      {Qt::Key_Up, rows - 2, rows - 2},
      {Qt::Key_A, rows - 2, rows - 2},
  };
  for (const Step& s : steps) {
    list->KeyDown(s.key);
    EXPECT_EQ(source.RecNo(), s.record) << s.key;
    EXPECT_EQ(list->RecordIndex(), s.index) << s.key;
    EXPECT_EQ(edit->text(), QString("http://site.example/%1").arg(s.record));
  }
  // The bar holds the current record counted from 1, not the first visible one: record rows - 2
  // gives rows - 1.
  EXPECT_EQ(list->ScrollBar()->value(), rows - 1);

  source.Open(Urls(3));  // the main window re-opens the query on each key
  EXPECT_FALSE(list->Highlight());
  list->KeyDown(Qt::Key_Down);
  EXPECT_EQ(source.RecNo(), 0);
}

TEST_F(LookupTest, MouseChoosesARowAndHides) {
  ShowUnderEdit();
  // The press already selects its row. The release selects the row under it, which may be another,
  // and then hides the list.
  QTest::mousePress(list, Qt::LeftButton, {}, RowCentre(2));
  EXPECT_EQ(edit->text(), "http://site.example/2");
  QTest::mouseRelease(list, Qt::LeftButton, {}, RowCentre(3));
  EXPECT_EQ(edit->text(), "http://site.example/3");
  EXPECT_FALSE(list->isVisible());
  EXPECT_FALSE(list->Highlight()) << "a mouse choice does not highlight";
}

TEST_F(LookupTest, ReleaseBelowTheRecordsKeepsTheListShown) {
  for (int n : {0, 2}) {
    source.Open(Urls(n));
    ShowUnderEdit();
    EXPECT_EQ(list->RecordCount(), n);
    const QPoint below = RowCentre(list->RowCount() - 1);
    QTest::mousePress(list, Qt::LeftButton, {}, below);
    QTest::mouseRelease(list, Qt::LeftButton, {}, below);
    EXPECT_TRUE(list->isVisible()) << n << " records";
  }
}

TEST_F(LookupTest, DraggingBelowTheListAutoScrolls) {
  ShowUnderEdit();
  const QRect rows = list->ListRect();
  QTest::mousePress(list, Qt::LeftButton, {}, RowCentre(1));
  const int lastRow = list->RowCount() - 1;
  MoveTo(QPoint(rows.center().x(), rows.bottom() + 10));  // 10 px below the last row
  EXPECT_EQ(source.RecNo(), lastRow + 1) << "the move itself selects the last row, then scrolls one";
  EXPECT_TRUE(list->TimerActive());
  EXPECT_EQ(list->TimerInterval(), 50);
  // One record came with the move itself and one follows per 50 ms: 49 ms bring none, the next one
  // brings the first, and 100 more bring two, so 4 past the last row in all.
  clock.advance(49);
  EXPECT_EQ(source.RecNo(), lastRow + 1);
  clock.advance(1);
  EXPECT_EQ(source.RecNo(), lastRow + 2);
  clock.advance(100);
  EXPECT_EQ(source.RecNo(), lastRow + 4);
  EXPECT_EQ(edit->text(), QString("http://site.example/%1").arg(lastRow + 4));

  MoveTo(RowCentre(2));
  EXPECT_FALSE(list->TimerActive());
  MoveTo(QPoint(rows.center().x(), rows.top() - 14));
  EXPECT_EQ(list->TimerInterval(), 0);

  list->hide();
  EXPECT_FALSE(list->TimerActive()) << "hiding stops the timer";
  list->show();
  QTest::mousePress(list, Qt::LeftButton, {}, RowCentre(1));
  MoveTo(QPoint(rows.center().x(), rows.bottom() + 10));
  ASSERT_TRUE(list->TimerActive());
  // Deleted in mid-drag with the timer running; 1000 ms would be 20 intervals. The QPointer turns
  // null, so TearDown does not delete the list twice.
  delete list.data();
  clock.advance(1000);  // no timer fires into the destroyed list
  EXPECT_TRUE(list.isNull());
}

TEST_F(LookupTest, CloseButtonAndFocusLossHide) {
  ShowUnderEdit();
  const QPoint close = list->CloseButtonRect().center();
  // The press only arms the button; the list hides when the release falls on it too.
  QTest::mousePress(list, Qt::LeftButton, {}, close);
  EXPECT_TRUE(list->ClosePressed());
  QTest::mouseRelease(list, Qt::LeftButton, {}, RowCentre(0));
  EXPECT_TRUE(list->isVisible()) << "released outside the button";
  QTest::mousePress(list, Qt::LeftButton, {}, close);
  QTest::mouseRelease(list, Qt::LeftButton, {}, close);
  EXPECT_FALSE(list->isVisible());

  ShowUnderEdit();
  auto* other = new QLineEdit(&window);
  other->show();
  other->setFocus();
  EXPECT_FALSE(list->isVisible());
}

TEST_F(LookupTest, SizeGripResizesNeverBelowTheMinimum) {
  ShowUnderEdit();
  const QPoint grip = list->SizeGripRect().center();
  QTest::mousePress(list, Qt::LeftButton, {}, grip);
  MoveTo(grip + QPoint(40, 3 * list->GetTextHeight()));
  const int t = list->GetTextHeight();
  EXPECT_EQ(list->width(), edit->width() + 40);
  EXPECT_EQ(list->ListRect().height() % t, 0);
  EXPECT_EQ(list->RowCount(), list->ListRect().height() / t);
  // The width stops at exactly 100, while the height may end above 100 because it is snapped to
  // whole rows.
  MoveTo(grip - QPoint(500, 500));
  EXPECT_EQ(list->width(), 100);
  EXPECT_GE(list->height(), 100);
  QTest::mouseRelease(list, Qt::LeftButton, {}, grip);
  EXPECT_EQ(list->y(), list->AnchorY);
}

TEST_F(LookupTest, UnknownFieldLeavesTheListInactive) {
  list->SetListFieldName("NOPE");
  ShowUnderEdit();
  // An inactive list counts no records although the source holds 20, and keys leave the edit
  // alone.
  EXPECT_FALSE(list->ListActive());
  EXPECT_EQ(list->RecordCount(), 0);
  list->KeyDown(Qt::Key_Down);
  EXPECT_EQ(edit->text(), "");
  list->SetListFieldName("URL;TITLE");
  EXPECT_TRUE(list->ListActive());
}

TEST_F(LookupTest, APressOutsideHidesAPressInTheEditDoesNot) {
  ShowUnderEdit();
  QTest::mousePress(edit, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(edit, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(list->isVisible());
  QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(350, 250));
  EXPECT_FALSE(list->isVisible());
}

TEST(LookupRules, CornerOfTwoRectangles) {
  const QRect b(100, 100, 100, 100);
  // The answer is the corner of the first rectangle that points at the second: one lying up and to
  // the left gives its bottom right corner.
  EXPECT_EQ(GetCornerForRects(QRect(50, 50, 20, 20), b), coBottomRight);
  EXPECT_EQ(GetCornerForRects(QRect(250, 50, 20, 20), b), coBottomLeft);
  EXPECT_EQ(GetCornerForRects(QRect(50, 250, 20, 20), b), coTopRight);
  EXPECT_EQ(GetCornerForRects(QRect(250, 250, 20, 20), b), coTopLeft);
  EXPECT_EQ(GetHitTestByCorner(coBottomRight), Qt::BottomRightCorner);
}

TEST_F(LookupTest, ScrollBarOnlyWhenRecordsOverflow) {
  source.Open(Urls(2));
  ShowUnderEdit();
  EXPECT_TRUE(list->ScrollBar()->isHidden());
  const int wide = list->ListRect().width();
  source.Open(Urls(50));
  EXPECT_FALSE(list->ScrollBar()->isHidden());
  EXPECT_EQ(list->ListRect().width(), wide - list->ScrollBar()->width());
}

TEST_F(LookupTest, ASourceGoingAwayLeavesAnEmptyList) {
  auto* own = new velm::MemoryLookupSource({{"URL"}});
  own->Open(Urls(5));
  list->SetListSource(own);
  ShowUnderEdit();
  EXPECT_EQ(list->RecordCount(), 5);
  // The source belongs to the test, and the list must drop its pointer when the source dies. The
  // key and the repaint below have no expectation; they must merely not touch the freed source.
  delete own;
  EXPECT_EQ(list->GetListSource(), nullptr);
  EXPECT_FALSE(list->ListActive());
  list->KeyDown(Qt::Key_Down);
  list->repaint();
}

TEST_F(LookupTest, ScrollBarMovesTheWindowOfRecords) {
  ShowUnderEdit();
  const int rows = list->RowCount();
  struct Step {
    QAbstractSlider::SliderAction action;
    int record;  // the current record afterwards
    int first;   // the first visible record afterwards
  };
  // With 7 rows the current records run 7, 0, 12, 19, 7, 0 and the first visible ones 1, 0, 6, 13,
  // 7, 0. A page moves the window by rows - 1, so one record stays in view. Each step builds on
  // the one before.
  const Step steps[] = {
      {QAbstractSlider::SliderSingleStepAdd, rows, 1},          // one past the window
      {QAbstractSlider::SliderSingleStepSub, 0, 0},             // one before the window
      {QAbstractSlider::SliderPageStepAdd, 2 * rows - 2, rows - 1},
      {QAbstractSlider::SliderToMaximum, 19, 20 - rows},
      {QAbstractSlider::SliderPageStepSub, 20 - 2 * rows + 1, 20 - 2 * rows + 1},
      {QAbstractSlider::SliderToMinimum, 0, 0},
  };
  for (const Step& s : steps) {
    list->ScrollBar()->triggerAction(s.action);
    EXPECT_EQ(source.RecNo(), s.record) << s.action;
    EXPECT_EQ(source.RecNo() - list->RecordIndex(), s.first) << s.action;
    EXPECT_EQ(list->ScrollBar()->value(), s.record + 1);
  }
}
