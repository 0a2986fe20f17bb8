#pragma once
// The Data Builder's text export: a header line of the captions (always),
// then one line per grid row, columns in index order, each line ended by
// CR LF. A value holding the delimiter (or any of its characters but its
// spaces: the "," of ", "), a double quote or a line break is written in
// double quotes with its quotes doubled, whatever the value holds (text or a
// number such as 1,234.00), so a CSV reader gets it back whole; "Fixed
// width" pads every column to its widest value.
#include <QString>
#include <QStringList>

namespace velm::research {

class ExportGridModel;

struct TextExportOptions {
  QString delimiter = QStringLiteral("\t");  // may be empty or longer than one character
  bool fixedWidth = true;
};

// What an export did, for its report line.
struct ExportCounts {
  int written = 0;
  int skipped = 0;
  QString error;  // empty on success
  bool ok() const { return error.isEmpty(); }
};

// The file's lines, without line ends; none for a grid without columns.
QStringList ExportGridLines(const ExportGridModel& grid, const TextExportOptions& options);
// Writes the lines to `file` (replaced whole, or left as it was on failure).
ExportCounts SaveGridText(const ExportGridModel& grid, const TextExportOptions& options, const QString& file);
// The result as the window reports it.
QString ExportCountsText(const ExportCounts& counts);

}  // namespace velm::research
