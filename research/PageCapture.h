#pragma once
// What the Data Builder takes from a page, without its window: the HTML
// table around an element, the options of a list box, and the links inside
// a selection with the text around them. Each capture appends rows (and the
// columns it needs) to the grid; it never changes existing values or captions.
#include "platform/web/Dom.h"

#include <QStringList>
#include <functional>

namespace velm::research {

class ExportGridModel;

// The element a table or list-box capture starts from: the document's
// active element; where nothing has the focus (the active element is the
// body), the element at the start of the document's selection.
web::Element CaptureStartElement(const web::Document& document);

// The table around `start` (climbing to TABLE or TBODY, and from a TBODY to
// its TABLE). Null when there is none; `tbodyWithoutTable` tells the case of
// a TBODY outside every TABLE.
web::Element FindCaptureTable(const web::Element& start, bool* tbodyWithoutTable = nullptr);
// Appends the table's rows into "field n" columns; a row equal to the
// captions (a repeated header) is left out. The number of rows appended.
int AppendTable(ExportGridModel& grid, const web::Element& table);

// The SELECT around `start`, null when there is none.
web::Element FindSelect(const web::Element& start);
// One row per option: (value, text) in the first two columns.
int AppendSelect(ExportGridModel& grid, const web::Element& select, const std::function<void()>& eachRow = {});

// The links of a selection, four lists of equal length.
struct SelectedLinks {
  QStringList before, urls, titles, after;
};
using CaptureLog = std::function<void(const QString& className, const QString& message)>;
// Walks the document's links, then each frame's (depth first), taking every
// link whose text lies inside `range`. A failure is logged and skips the
// link or the frame.
void CollectSelectedLinks(const web::Document& document, const web::TextRange& range, SelectedLinks& links,
                          const CaptureLog& log = {});
// The text before or after a link without line breaks, outer blanks and the
// punctuation that joins it to the link.
QString CleanAdjacentText(QString text);
// Columns "Text Before", "URL", "Title" and "Text After" where missing.
void EnsureLinkColumns(ExportGridModel& grid);
int AppendLinks(ExportGridModel& grid, const SelectedLinks& links, const std::function<void()>& eachRow = {});

}  // namespace velm::research
