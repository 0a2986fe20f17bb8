#include "research/ExportText.h"

#include "research/ExportGridModel.h"

#include <QSaveFile>
#include <algorithm>
#include <functional>
#include <vector>

namespace velm::research {

namespace {

bool NeedsQuotes(const QString& value, const QString& delimiter) {
  const QChar single = delimiter.size() == 1 ? delimiter[0] : QChar();
  for (QChar c : value)
    if (c == u'"' || c == u'\n' || c == u'\r' || (single != QChar() && c == single)) return true;
  return delimiter.size() > 1 && value.contains(delimiter);
}

QString Quoted(const QString& value, const QString& delimiter) {
  if (!NeedsQuotes(value, delimiter)) return value;
  QString quoted = value;
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

// Hands every line of the export, in order, to `line`.
void EachLine(const ExportGridModel& grid, const TextExportOptions& options,
              const std::function<void(const QString&)>& line) {
  const int columns = grid.ColumnCount();
  if (columns == 0) return;
  const int rows = grid.RowCount();
  auto cell = [&](int r, int c) { return Quoted(r < 0 ? grid.Caption(c) : grid.Value(r, c), options.delimiter); };
  std::vector<int> widths(columns, 0);
  if (options.fixedWidth)
    for (int r = -1; r < rows; ++r)
      for (int c = 0; c < columns; ++c) widths[c] = std::max(widths[c], static_cast<int>(cell(r, c).size()));
  QString text;
  for (int r = -1; r < rows; ++r) {
    text.resize(0);  // keeps its room for the next line
    for (int c = 0; c < columns; ++c) {
      const QString value = cell(r, c);
      text += value;
      if (options.fixedWidth && value.size() < widths[c]) text += QString(widths[c] - value.size(), u' ');
      if (c + 1 < columns) text += options.delimiter;
    }
    line(text);
  }
}

}  // namespace

QStringList ExportGridLines(const ExportGridModel& grid, const TextExportOptions& options) {
  QStringList lines;
  EachLine(grid, options, [&](const QString& line) { lines << line; });
  return lines;
}

ExportCounts SaveGridText(const ExportGridModel& grid, const TextExportOptions& options, const QString& file) {
  ExportCounts counts;
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) {
    counts.error = QStringLiteral("Cannot create file \"%1\". %2").arg(file, out.errorString());
    return counts;
  }
  QByteArray buffer;
  buffer.reserve((1 << 20) + 4096);
  bool failed = false;
  int lines = 0;
  EachLine(grid, options, [&](const QString& line) {
    buffer += line.toUtf8();
    buffer += "\r\n";
    ++lines;
    if (buffer.size() >= (1 << 20)) {
      failed = failed || out.write(buffer) != buffer.size();
      buffer.resize(0);
    }
  });
  failed = failed || out.write(buffer) != buffer.size();
  if (failed || !out.commit()) {
    counts.error = QStringLiteral("Cannot write file \"%1\". %2").arg(file, out.errorString());
    return counts;
  }
  counts.written = lines ? lines - 1 : 0;
  return counts;
}

QString ExportCountsText(const ExportCounts& counts) {
  if (!counts.ok()) return counts.error;
  return QStringLiteral("%1 row(s) written, %2 skipped.").arg(counts.written).arg(counts.skipped);
}

}  // namespace velm::research
