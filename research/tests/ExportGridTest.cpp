/*
 * Checks the export grid's model without a window: switching the header, filling a column, and
 * deleting rows and columns. Tests build a small grid and compare its whole text picture after
 * each step, so a change to an unrelated cell fails too.
 */
#include "research/ExportGridModel.h"

#include <gtest/gtest.h>

using velm::research::ExportGridModel;

namespace {

// The grid as text: captions, then one line per row.
QString Picture(const ExportGridModel& grid) {
  QStringList lines{grid.Captions().join(u'|')};
  for (int r = 0; r < grid.RowCount(); ++r) {
    QStringList values;
    for (int c = 0; c < grid.ColumnCount(); ++c) values << grid.Value(r, c);
    lines << values.join(u'|');
  }
  return lines.join(u'\n');
}

ExportGridModel& Filled(ExportGridModel& grid) {
  grid.AddColumn("field 1");
  grid.AddColumn("field 2");
  grid.AppendRow({"Name", "City"});
  grid.AppendRow({"Ann", "Rome"});
  // One value short on purpose: the missing cell must read as empty.
  grid.AppendRow({"Bob"});
  return grid;
}

}  // namespace

TEST(ExportGrid, HeaderSwitchMovesTheFirstRowIntoTheCaptionsAndBack) {
  ExportGridModel empty;
  // With no row to move into the captions, the switch stays off.
  empty.SwitchHeader();
  EXPECT_FALSE(empty.HeaderOn());

  ExportGridModel grid;
  Filled(grid);
  grid.SwitchHeader();
  EXPECT_TRUE(grid.HeaderOn());
  EXPECT_EQ(Picture(grid), "Name|City\nAnn|Rome\nBob|");
  grid.SwitchHeader();
  EXPECT_FALSE(grid.HeaderOn());
  // The captions come back numbered as "Field 1", not as the "field 1" given to AddColumn.
  EXPECT_EQ(Picture(grid), "Field 1|Field 2\nName|City\nAnn|Rome\nBob|");

  grid.SwitchHeader();
  grid.Clear();
  EXPECT_FALSE(grid.HeaderOn());
  EXPECT_EQ(grid.RowCount(), 0);
  EXPECT_EQ(grid.ColumnCount(), 0);
}

TEST(ExportGrid, FillOrderOnSelectedRowsAdvancesTheStart) {
  ExportGridModel grid;
  grid.AddColumn("field 1");
  for (int i = 0; i < 4; ++i) grid.AppendRow({"x"});
  int start = 10;
  grid.FillColumn(0, false, {1, 3}, ExportGridModel::FillWith::Order, {}, start, 5);
  EXPECT_EQ(Picture(grid), "field 1\nx\n10\nx\n15");
  // Two rows were filled, 10 and 15, so the next start is 10 + 2 * 5 = 20.
  EXPECT_EQ(start, 20);

  grid.FillColumn(0, true, {}, ExportGridModel::FillWith::OneValue, "", start, 5);
  EXPECT_EQ(Picture(grid), "field 1\n\n\n\n");
  EXPECT_EQ(start, 20);
  grid.FillColumn(5, true, {}, ExportGridModel::FillWith::OneValue, "v", start, 5);  // no such column
  EXPECT_EQ(Picture(grid), "field 1\n\n\n\n");
}

TEST(ExportGrid, DeletesRowsAndColumns) {
  ExportGridModel grid;
  Filled(grid);
  // Unsorted and repeated indexes count against the original rows, so only Ann's row remains.
  grid.DeleteRows({2, 0, 2});
  EXPECT_EQ(Picture(grid), "field 1|field 2\nAnn|Rome");
  grid.DeleteColumn(0);
  EXPECT_EQ(Picture(grid), "field 2\nRome");
  grid.DeleteColumn(-1);
  grid.DeleteRows({});
  EXPECT_EQ(Picture(grid), "field 2\nRome");
}
