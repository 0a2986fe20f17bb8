#include "research/ExportText.h"

#include "research/ExportGridModel.h"

#include <QSaveFile>
#include <algorithm>
#include <memory>
#include <vector>

namespace velm::research {

namespace {

// The quoting rule of one export, with the delimiter looked at once. A
// reader splits on the delimiter's visible character (the "," of ", "), so a
// value holding any character of the delimiter but its spaces is quoted too.
class Quoting {
 public:
  explicit Quoting(const QString& delimiter) : delimiter_(delimiter) {
    QString marks;
    for (QChar c : delimiter)
      if ((delimiter.size() == 1 || !c.isSpace()) && !marks.contains(c)) marks += c;
    if (!marks.isEmpty()) mark_ = marks[0];
    moreMarks_ = marks.mid(1);
  }

  bool Needed(QStringView value) const {
    for (QChar c : value)
      if (c == u'"' || c == u'\n' || c == u'\r' || (mark_ != QChar() && c == mark_) ||
          (!moreMarks_.isEmpty() && moreMarks_.contains(c)))
        return true;
    return delimiter_.size() > 1 && value.contains(delimiter_);
  }

  // The length the value takes in the file.
  qsizetype Width(QStringView value) const {
    return Needed(value) ? value.size() + 2 + value.count(u'"') : value.size();
  }

 private:
  const QString& delimiter_;
  // The characters that make a value quoted, besides quotes and line breaks.
  QChar mark_;
  QString moreMarks_;
};

// Hands every line of the export, in order, to `out` as pieces of text
// (out.Add) closed by out.EndLine(); the pieces of a value are taken from the
// grid without copies.
template <typename Out>
void EachLine(const ExportGridModel& grid, const TextExportOptions& options, Out& out) {
  const int columns = grid.ColumnCount();
  if (columns == 0) return;
  const int rows = grid.RowCount();
  const QStringList captions = grid.Captions();
  const Quoting quoting(options.delimiter);
  auto value = [&](int r, int c) { return r < 0 ? QStringView(captions[c]) : grid.ValueView(r, c); };
  std::vector<qsizetype> widths(columns, 0);
  if (options.fixedWidth)
    for (int r = -1; r < rows; ++r)
      for (int c = 0; c < columns; ++c) widths[c] = std::max(widths[c], quoting.Width(value(r, c)));
  static const QString spaces(64, u' ');
  for (int r = -1; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const QStringView v = value(r, c);
      qsizetype written = v.size();
      if (quoting.Needed(v)) {
        // Quoted, with its quotes doubled.
        out.Add(u"\"");
        qsizetype from = 0;
        for (qsizetype q = v.indexOf(u'"'); q >= 0; q = v.indexOf(u'"', from)) {
          out.Add(v.sliced(from, q + 1 - from));
          out.Add(u"\"");
          from = q + 1;
          ++written;
        }
        out.Add(v.sliced(from));
        out.Add(u"\"");
        written += 2;
      } else {
        out.Add(v);
      }
      if (options.fixedWidth)
        for (qsizetype pad = widths[c] - written; pad > 0; pad -= spaces.size())
          out.Add(QStringView(spaces).first(std::min(pad, spaces.size())));
      if (c + 1 < columns) out.Add(options.delimiter);
    }
    out.EndLine();
  }
}

// Collects the lines as text.
struct LineList {
  QStringList lines;
  QString line;
  void Add(QStringView text) { line += text; }
  void EndLine() {
    lines << line;
    line.clear();
  }
};

// Encodes the lines straight into the file's bytes, each ended by CR LF, as
// QString::toUtf8() encodes a whole line: a surrogate pair split between two
// pieces still makes one character, a lone surrogate becomes '?'.
class Utf8File {
 public:
  explicit Utf8File(QSaveFile& out) : out_(out), chunk_(new char[kChunk]), at_(chunk_.get()) {}

  void Add(QStringView text) {
    while (!text.isEmpty()) {
      // Up to 3 bytes a unit, and 4 for a pair that starts in the last piece.
      const qsizetype room = (kChunk - (at_ - chunk_.get()) - 4) / 3;
      if (room < 64) {
        Flush();
        continue;
      }
      const QStringView part = text.first(std::min(room, text.size()));
      Encode(part);
      text = text.sliced(part.size());
    }
  }

  void EndLine() {
    if (kChunk - (at_ - chunk_.get()) < 3) Flush();
    if (high_) *at_++ = '?';
    high_ = 0;
    *at_++ = '\r';
    *at_++ = '\n';
    ++lines_;
  }

  // Writes what the chunk still holds; false when a write failed.
  bool Finish() {
    Flush();
    return !failed_;
  }
  int Lines() const { return lines_; }

 private:
  static constexpr qsizetype kChunk = 1 << 20;

  void Encode(QStringView text) {
    char* at = at_;
    for (const QChar qc : text) {
      const char16_t u = qc.unicode();
      if (high_) {
        if (QChar::isLowSurrogate(u)) {
          const char32_t ucs4 = QChar::surrogateToUcs4(high_, u);
          high_ = 0;
          *at++ = char(0xf0 | (ucs4 >> 18));
          *at++ = char(0x80 | ((ucs4 >> 12) & 0x3f));
          *at++ = char(0x80 | ((ucs4 >> 6) & 0x3f));
          *at++ = char(0x80 | (ucs4 & 0x3f));
          continue;
        }
        *at++ = '?';
        high_ = 0;
      }
      if (u < 0x80) {
        *at++ = char(u);
      } else if (u < 0x800) {
        *at++ = char(0xc0 | (u >> 6));
        *at++ = char(0x80 | (u & 0x3f));
      } else if (!QChar::isSurrogate(u)) {
        *at++ = char(0xe0 | (u >> 12));
        *at++ = char(0x80 | ((u >> 6) & 0x3f));
        *at++ = char(0x80 | (u & 0x3f));
      } else if (QChar::isHighSurrogate(u)) {
        high_ = u;  // completed by the next unit, whichever piece it is in
      } else {
        *at++ = '?';
      }
    }
    at_ = at;
  }

  void Flush() {
    const qsizetype size = at_ - chunk_.get();
    if (size && !failed_) failed_ = out_.write(chunk_.get(), size) != size;
    at_ = chunk_.get();
  }

  QSaveFile& out_;
  std::unique_ptr<char[]> chunk_;
  char* at_;
  char16_t high_ = 0;  // a high surrogate waiting for its pair
  bool failed_ = false;
  int lines_ = 0;
};

}  // namespace

QStringList ExportGridLines(const ExportGridModel& grid, const TextExportOptions& options) {
  LineList out;
  EachLine(grid, options, out);
  return out.lines;
}

ExportCounts SaveGridText(const ExportGridModel& grid, const TextExportOptions& options, const QString& file) {
  ExportCounts counts;
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) {
    counts.error = QStringLiteral("Cannot create file \"%1\". %2").arg(file, out.errorString());
    return counts;
  }
  Utf8File text(out);
  EachLine(grid, options, text);
  if (!text.Finish() || !out.commit()) {
    counts.error = QStringLiteral("Cannot write file \"%1\". %2").arg(file, out.errorString());
    return counts;
  }
  counts.written = text.Lines() ? text.Lines() - 1 : 0;
  return counts;
}

QString ExportCountsText(const ExportCounts& counts) {
  if (!counts.ok()) return counts.error;
  return QStringLiteral("%1 row(s) written, %2 skipped.").arg(counts.written).arg(counts.skipped);
}

}  // namespace velm::research
