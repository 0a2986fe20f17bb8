/*
 * Maps grid cells to quarter bits of the mask and applies clicks and drags to it. SpanHour and
 * SpanBits turn a column into an hour and its bits, and 24 times the day plus that hour is the
 * character's position. Each change reads the whole mask, pads it, alters the copy and stores all
 * of it. Besides the view mode, only Painting and PaintDenies outlast a call: MouseDown sets them
 * for the MouseMove calls that follow, until MouseUp.
 */
#include "admin/LoginHoursMask.h"

namespace velm::admin {

namespace {
constexpr ushort kA = 'A';
const QString kAllDenied(kMaskLength, QLatin1Char('P'));
}  // namespace

QString PadMask(const QString& mask) {
  QString m = mask.left(kMaskLength);
  if (m.size() < kMaskLength) m += QString(kMaskLength - m.size(), QLatin1Char('A'));
  return m;
}

int DrawnBits(QChar c) {
  const int v = int(c.unicode()) - kA;
  return v >= 0 && v <= 15 ? v : 0;
}

QChar ApplyBits(QChar c, int k, bool deny) {
  // The mask also brings characters below "A" into range: "@" gives -1, and -1 & 15 is 15.
  int v = (int(c.unicode()) - kA) & 15;
  v = deny ? (v | k) : (v & ~k);
  return QChar(ushort(kA + v));
}

int TimeColumnCount(int mode) { return 24 << mode; }

// In the quarter view column 96 gives 95 >> 2 = 23, the last hour.
int SpanHour(int column, int mode) { return (column - 1) >> mode; }

int SpanBits(int column, int mode) {
  switch (mode) {
    case 0: return 15;
    case 1: return (column - 1) % 2 == 0 ? 3 : 12;
    default: return 1 << ((column - 1) % 4);
  }
}

const QStringList& GridRowLabels() {
  static const QStringList labels = {
      QStringLiteral("  All"),      QStringLiteral("  Sunday"),   QStringLiteral("  Monday"),
      QStringLiteral("  Tuesday"),  QStringLiteral("  Wednesday"), QStringLiteral("  Thursday"),
      QStringLiteral("  Friday"),   QStringLiteral("  Saturday")};
  return labels;
}

QString GridHint(int column, int row, int mode) {
  if (row < 0 || row > 7 || column < 0 || column > TimeColumnCount(mode)) return {};
  if (column == 0) return row == 0 ? QStringLiteral("Switch all time") : GridRowLabels().at(row);
  const int h = SpanHour(column, mode);
  int startHour = h, endHour = h;
  QString startText = QStringLiteral(":00"), endText = QStringLiteral(":00");
  if (mode == 0) {
    endHour = h + 1;
  } else if (mode == 1) {
    if (column % 2 == 1) {
      endText = QStringLiteral(":30");
    } else {
      startText = QStringLiteral(":30");
      endHour = h + 1;
    }
  } else {
    static const char* const starts[] = {":45", ":00", ":15", ":30"};
    static const char* const ends[] = {":00", ":15", ":30", ":45"};
    // The fourth quarter of an hour has remainder 0, so the tables start with ":45"; its end falls
    // in the next hour.
    const int q = column % 4;
    startText = QLatin1String(starts[q]);
    endText = QLatin1String(ends[q]);
    if (q == 0) endHour = h + 1;
  }
  QString hint = QString::number(startHour) + startText + QStringLiteral(" - ") + QString::number(endHour) + endText;
  if (row == 0) hint += QStringLiteral(" for all days");
  return hint;
}

std::vector<CellPart> CellParts(const QString& mask, int column, int row, int mode) {
  std::vector<CellPart> out;
  if (row < 1 || row > 7 || column < 1 || column > TimeColumnCount(mode)) return out;
  const QString m = PadMask(mask);
  const int span = column - 1;
  const int v = DrawnBits(m.at((row - 1) * 24 + SpanHour(column, mode)));
  const int p = 4 >> mode;
  for (int i = 0; i < p; ++i) {
    // The offset is the first bit the column shows: always 0 in the hour view, 0 or 2 in the
    // half-hour view, 0 to 3 in the quarter view.
    const int b = i + (p * span) % 4;
    out.push_back({i, p, ((v >> b) & 1) != 0});
  }
  return out;
}

void LoginHoursGrid::SetGridView(int mode) { GridViewMode = qBound(0, mode, 2); }

QString LoginHoursGrid::Current() const { return PadMask(ReadMask ? ReadMask() : QString()); }

void LoginHoursGrid::Store(const QString& mask) {
  if (StoreMask) StoreMask(mask);
}

bool LoginHoursGrid::MouseDown(int column, int row) {
  const int columns = TimeColumnCount(GridViewMode);
  if (row < 0 || row > 7 || column < 0 || column > columns) return false;
  if (Ready && !Ready()) return true;  // the row may have changed: all of it is drawn again
  // Read only after Ready has returned, since Ready may itself change what is stored.
  QString m = Current();
  if (column == 0 && row == 0) {
    Store(m != kAllDenied ? kAllDenied : QString(kMaskLength, QLatin1Char('A')));
    return true;
  }
  if (column == 0) {
    const int first = (row - 1) * 24;
    const bool allDenied = m.mid(first, 24) == QString(24, QLatin1Char('P'));
    m.replace(first, 24, QString(24, QLatin1Char(allDenied ? 'A' : 'P')));
    Store(m);
    return true;
  }
  const int h = SpanHour(column, GridViewMode);
  const int k = SpanBits(column, GridViewMode);
  if (row == 0) {
    bool everyDay = true;
    // One denied quarter in the span is enough for a day to count as denied. The decision is
    // complete before the second loop changes anything, so all seven days get the same operation.
    for (int day = 0; day < 7; ++day) everyDay = everyDay && ((int(m.at(day * 24 + h).unicode()) - kA) & k) != 0;
    for (int day = 0; day < 7; ++day) m[day * 24 + h] = ApplyBits(m.at(day * 24 + h), k, !everyDay);
    Store(m);
    return true;
  }
  const int at = (row - 1) * 24 + h;
  // The first cell sets the direction of the whole drag: any denied quarter in its span means
  // permit, otherwise deny.
  PaintDenies = ((int(m.at(at).unicode()) - kA) & k) == 0;
  m[at] = ApplyBits(m.at(at), k, PaintDenies);
  Store(m);
  // Set for day cells only, so a press on a label or the header never starts a drag.
  Painting = true;
  return false;
}

bool LoginHoursGrid::MouseMove(int column, int row) {
  if (!Painting || row < 1 || row > 7 || column < 1 || column > TimeColumnCount(GridViewMode)) return false;
  QString m = Current();
  const int at = (row - 1) * 24 + SpanHour(column, GridViewMode);
  m[at] = ApplyBits(m.at(at), SpanBits(column, GridViewMode), PaintDenies);
  Store(m);
  return true;
}

}  // namespace velm::admin
