#include "research/ExportText.h"

#include "research/ExportGridModel.h"

#include <QSaveFile>
#include <algorithm>

namespace velm::research {

namespace {

QString Quoted(const QString& value, const QString& delimiter) {
  const bool needs = value.contains(u'"') || value.contains(u'\n') || value.contains(u'\r') ||
                     (!delimiter.isEmpty() && value.contains(delimiter));
  if (!needs) return value;
  QString quoted = value;
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

}  // namespace

QStringList ExportGridLines(const ExportGridModel& grid, const TextExportOptions& options) {
  QStringList lines;
  const int columns = grid.ColumnCount();
  if (columns == 0) return lines;
  const int rows = grid.RowCount();
  // cells[r][c]: line r (0 the header), already quoted.
  std::vector<QStringList> cells(rows + 1);
  std::vector<int> widths(columns, 0);
  for (int c = 0; c < columns; ++c) {
    cells[0] << Quoted(grid.Caption(c), options.delimiter);
    widths[c] = static_cast<int>(cells[0].back().size());
    for (int r = 0; r < rows; ++r) {
      cells[r + 1] << Quoted(grid.Value(r, c), options.delimiter);
      widths[c] = std::max(widths[c], static_cast<int>(cells[r + 1].back().size()));
    }
  }
  lines.reserve(rows + 1);
  for (const QStringList& line : cells) {
    QString text;
    for (int c = 0; c < columns; ++c) {
      text += options.fixedWidth ? line[c].leftJustified(widths[c], u' ') : line[c];
      if (c + 1 < columns) text += options.delimiter;
    }
    lines << text;
  }
  return lines;
}

ExportCounts SaveGridText(const ExportGridModel& grid, const TextExportOptions& options, const QString& file) {
  ExportCounts counts;
  const QStringList lines = ExportGridLines(grid, options);
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) {
    counts.error = QStringLiteral("Cannot create file \"%1\". %2").arg(file, out.errorString());
    return counts;
  }
  QByteArray bytes;
  for (const QString& line : lines) {
    bytes += line.toUtf8();
    bytes += "\r\n";
  }
  if (out.write(bytes) != bytes.size() || !out.commit()) {
    counts.error = QStringLiteral("Cannot write file \"%1\". %2").arg(file, out.errorString());
    return counts;
  }
  counts.written = lines.isEmpty() ? 0 : static_cast<int>(lines.size()) - 1;
  return counts;
}

QString ExportCountsText(const ExportCounts& counts) {
  if (!counts.ok()) return counts.error;
  return QStringLiteral("%1 row(s) written, %2 skipped.").arg(counts.written).arg(counts.skipped);
}

}  // namespace velm::research
