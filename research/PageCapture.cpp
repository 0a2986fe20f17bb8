/*
 * Copies parts of a page into rows of an export grid. Table and list captures run in steps: a
 * start element is found from the focus or the selection, the enclosing TABLE or SELECT is found
 * by climbing from it, and an append function copies its text. Links take two passes, gathered
 * first into parallel lists and then written out as rows. The append functions widen the grid
 * before they write, so a value never lands in a column that does not exist.
 */
#include "research/PageCapture.h"

#include "platform/web/DomSnapshot.h"
#include "research/ExportGridModel.h"

namespace velm::research {

namespace {

QString FieldCaption(int column) { return QStringLiteral("field %1").arg(column + 1); }

// Only ever adds: a grid with 2 columns asked for 4 gains "field 3" and "field 4" and keeps its
// first two captions.
void EnsureColumns(ExportGridModel& grid, int count) {
  while (grid.ColumnCount() < count) grid.AddColumn(FieldCaption(grid.ColumnCount()));
}

// Blanks and control characters off both ends.
QString TrimLow(const QString& text) {
  // Everything up to code 32 counts as blank, so tabs and line breaks go too, but a no-break space
  // (160) stays.
  int start = 0, end = static_cast<int>(text.size());
  while (start < end && text[start].unicode() <= 32) ++start;
  while (end > start && text[end - 1].unicode() <= 32) --end;
  return text.mid(start, end - start);
}

const QString kLeadingMarks = QStringLiteral(".,<>/?'\";:]}[{|=+-_)(*&^%$#@!~`");
// Lacks the full stop, question mark and exclamation mark of the leading set, so text before a
// link keeps the end of its sentence.
const QString kTrailingMarks = QStringLiteral(",<>/'\";:]}[{|=+-_)(*&^%$#@~`");

QString NoLineBreaks(QString text) {
  text.replace(u'\n', u' ');
  text.replace(u'\r', u' ');
  return text;
}

// A null element counts as the page itself, so a document without an active element also falls
// back to its selection.
bool IsPageElement(const web::Element& e) {
  return !e || e.tagName() == QLatin1String("BODY") || e.tagName() == QLatin1String("HTML");
}

}  // namespace

web::Element CaptureStartElement(const web::Document& document) {
  if (!document) return {};
  const web::Element active = document.activeElement();
  if (!IsPageElement(active)) return active;
  const web::Selection selection = document.selection();
  if (selection.type() == QLatin1String("None")) return active;
  const int at = selection.createRange().start();
  // An element's text range is half open: an offset equal to textEnd is outside it. When no
  // element holds the offset, the active element is returned, which may be null.
  web::DomNode* found = nullptr;
  // Elements come in document order, so the last one holding the offset is the innermost.
  for (web::DomNode* node : document.data()->elements)
    if (node->textStart <= at && at < node->textEnd) found = node;
  return found ? web::Element(document.data(), found) : active;
}

web::Element FindCaptureTable(const web::Element& start, bool* tbodyWithoutTable) {
  if (tbodyWithoutTable) *tbodyWithoutTable = false;
  web::Element e = start;
  while (e && e.tagName() != QLatin1String("TABLE") && e.tagName() != QLatin1String("TBODY")) e = e.parentElement();
  // The climb ends here on null or on a TABLE; only a TBODY needs the second climb below.
  if (!e || e.tagName() == QLatin1String("TABLE")) return e;
  web::Element table = e.parentNode();
  while (table && table.tagName() != QLatin1String("TABLE")) table = table.parentNode();
  if (!table && tbodyWithoutTable) *tbodyWithoutTable = true;
  return table;
}

int AppendTable(ExportGridModel& grid, const web::Element& table) {
  int appended = 0;
  const web::Collection rows = table.rows();
  for (int i = 0; i < rows.length(); ++i) {
    const web::Collection cells = rows.item(i).cells();
    const int n = cells.length();
    // Counts leading cells that equal the captions. The column must exist before its caption is
    // read, hence the widening inside the loop.
    int same = 0;
    for (int j = 0; j < n; ++j) {
      EnsureColumns(grid, j + 1);
      if (cells.item(j).innerText() != grid.Caption(j)) break;
      ++same;
    }
    // A shorter row is skipped too when all its cells match: a lone "field 1" under five columns
    // is left out. A row without cells is not a header and is appended empty.
    if (n >= 1 && same == n) continue;  // the header again
    EnsureColumns(grid, n);
    const int row = grid.AddRow();
    for (int j = 0; j < n; ++j) grid.SetValue(row, j, cells.item(j).innerText());
    ++appended;
  }
  return appended;
}

web::Element FindSelect(const web::Element& start) {
  web::Element e = start;
  while (e && e.tagName() != QLatin1String("SELECT")) e = e.parentElement();
  return e;
}

int AppendSelect(ExportGridModel& grid, const web::Element& select, const std::function<void()>& eachRow) {
  EnsureColumns(grid, 2);
  int appended = 0;
  for (const web::Element& option : select.options()) {
    const int row = grid.AddRow();
    grid.SetValue(row, 0, option.value());
    grid.SetValue(row, 1, option.text());
    ++appended;
    if (eachRow) eachRow();
  }
  return appended;
}

// Trims again after each mark, so blanks between marks do not stop the stripping: ") , and more."
// becomes ", and more." and then "and more.". Text made only of marks ends up empty.
QString CleanAdjacentText(QString text) {
  text = TrimLow(NoLineBreaks(text));
  while (!text.isEmpty() && kLeadingMarks.contains(text.front())) text = TrimLow(text.mid(1));
  while (!text.isEmpty() && kTrailingMarks.contains(text.back())) text = TrimLow(text.chopped(1));
  return text;
}

void CollectSelectedLinks(const web::Document& document, const web::TextRange& range, SelectedLinks& links,
                          const CaptureLog& log) {
  if (range.isNull() || !document) return;
  auto fail = [&](const QString& message) {
    if (log) log(QStringLiteral("EDomError"), message);
  };
  const web::Collection all = document.links();
  for (int i = 0; i < all.length(); ++i) {
    const web::Element link = all.item(i);
    if (!link) continue;
    // Moving a range to the link changes it, so a copy is moved and the selection stays intact for
    // the next link.
    web::TextRange copy = range.duplicate();
    if (!copy.moveToElementText(link)) {
      fail(QStringLiteral("The link %1 of %2 cannot be compared with the selection.").arg(link.href(), document.URL()));
      continue;
    }
    const int s = copy.compareEndPoints(QStringLiteral("StartToStart"), range);
    const int e = copy.compareEndPoints(QStringLiteral("EndToEnd"), range);
    // Drops a link that starts before the selection or ends after it, so one that is only partly
    // selected is not taken.
    if (s < 0 || e > 0) continue;
    // Each accepted link adds one entry to all four lists, which keeps an index pointing at the
    // same link in each.
    links.urls << link.href();
    links.titles << NoLineBreaks(link.outerText()).trimmed();
    links.before << CleanAdjacentText(link.getAdjacentText(QStringLiteral("beforeBegin")));
    links.after << CleanAdjacentText(link.getAdjacentText(QStringLiteral("afterEnd")));
  }
  const QList<web::Document> frames = document.frames();
  for (int i = 0; i < frames.size(); ++i) {
    if (frames[i].isNull()) continue;  // another origin, or not loaded
    CollectSelectedLinks(frames[i], range, links, log);
  }
}

void EnsureLinkColumns(ExportGridModel& grid) {
  const QString captions[] = {QStringLiteral("Text Before"), QStringLiteral("URL"), QStringLiteral("Title"),
                              QStringLiteral("Text After")};
  // Goes by position, not by caption: a grid that already has two columns gains only "Title" and
  // "Text After".
  for (int i = 0; i < 4; ++i)
    if (grid.ColumnCount() < i + 1) grid.AddColumn(captions[i]);
}

int AppendLinks(ExportGridModel& grid, const SelectedLinks& links, const std::function<void()>& eachRow) {
  EnsureLinkColumns(grid);
  for (int i = 0; i < links.urls.size(); ++i) {
    grid.AppendRow({links.before.value(i), links.urls[i], links.titles.value(i), links.after.value(i)});
    if (eachRow) eachRow();
  }
  return static_cast<int>(links.urls.size());
}

}  // namespace velm::research
