#pragma once
// The permitted log-in hours of a user and the grid that edits them, without
// widgets. The mask is the text in DAY of USER_POLICY: 168 characters from
// Sunday 0:00, one per hour, "A" plus four quarter bits (bit 0 = minutes 0 to
// 14 … bit 3 = 45 to 59); a set bit denies log-in in that quarter.
//
// The grid has 8 rows (row 0 the header, rows 1 to 7 Sunday to Saturday) and
// 1 + 24·2^mode columns (column 0 the labels); a time column stands for an
// hour and the quarters of it that the view mode shows.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace velm::admin {

inline constexpr int kMaskLength = 168;

// The text padded at its end with "A" to 168 characters (longer text is cut).
QString PadMask(const QString& mask);
// Quarter bits of a character as drawn: outside "A" to "P" counts as permitted.
int DrawnBits(QChar c);
// The character with the quarter bits `k` set (deny) or cleared (permit);
// a character outside "A" to "P" keeps only its low four bits.
QChar ApplyBits(QChar c, int k, bool deny);

// Span of time column `column` (from 1) in view mode `mode` (0 to 2).
int SpanHour(int column, int mode);
int SpanBits(int column, int mode);
int TimeColumnCount(int mode);   // 24, 48 or 96

// Labels of column 0, row 0 first.
const QStringList& GridRowLabels();

// Hint of a cell; empty outside the grid.
QString GridHint(int column, int row, int mode);

// One part of a drawn day/hour cell: its share of the cell's width
// (left = width·i div parts … ) and whether its quarter is denied.
struct CellPart {
  int index;
  int parts;
  bool denied;
};
std::vector<CellPart> CellParts(const QString& mask, int column, int row, int mode);

// The grid's state and mouse rules. The mask is read and stored through the
// two functions (the console reads DAY of the selected user's USER_POLICY row
// and posts each change at once).
class LoginHoursGrid {
 public:
  std::function<QString()> ReadMask;
  std::function<void(const QString&)> StoreMask;
  // Asked before a click changes the mask: false leaves the grid as it is
  // (the console saves a new user's row first, or says why it cannot).
  std::function<bool()> Ready;

  int GridViewMode = 0;
  bool PaintDenies = false;
  bool Painting = false;

  void SetGridView(int mode);   // clamped to 0 to 2
  int ColumnCount() const { return TimeColumnCount(GridViewMode) + 1; }

  // Left button only; returns true when the whole grid must be repainted
  // (otherwise only the cell under the pointer changed, or nothing).
  bool MouseDown(int column, int row);
  // A drag step: true when the cell's span was painted (and stored).
  bool MouseMove(int column, int row);
  void MouseUp() { Painting = false; }

 private:
  QString Current() const;
  void Store(const QString& mask);
};

}  // namespace velm::admin
