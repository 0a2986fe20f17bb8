/*
 * Turns e-mail targets into the lines of an XML exchange file and back, and moves them between
 * that form and the rows of an open table. Saving runs from ReadEmailTargets to
 * EmailTargetsFileLines; loading runs from ReadEmailTargetsFile through ParseEmailTargetsText to
 * ImportEmailTargets. The name order travels as text, so an empty field stays distinct from 0
 * until two targets are compared. A bad file is reported in the result's error, while a table
 * failure during import leaves as an exception.
 */
#include "research/EmailTargetsFile.h"

#include "platform/ads/AdsTable.h"
#include "store/Xmlu.h"

#include <QFile>
#include <QSet>

namespace velm::research {

namespace {

const QString kName = QStringLiteral("JU");
const QString kKind = QStringLiteral("targets");
const QString kBlock = QStringLiteral("TARGETS");

// Only the value is escaped; the tag goes in as it stands, so it must already be a valid element
// name.
QString Element(const char* tag, const QString& value) {
  const QString name = QLatin1String(tag);
  return QLatin1Char('<') + name + QLatin1Char('>') + XmlEscape(value) + QStringLiteral("</") + name + QLatin1Char('>');
}

// A missing or non-numeric order counts as 0, as the name reader takes it.
int OrderOf(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : 0;
}

// The U+001F between the parts keeps them from running together: start "A" with end "BC" differs
// from start "AB" with end "C". The label is cut first, so two labels that differ only after
// character 30 count as the same.
QString IdentityOf(const QString& label, const QString& start, const QString& end, int order) {
  return label.left(kTargetLabelSize).toLower() + QChar(0x1f) + start.toUpper() + QChar(0x1f) + end.toUpper() +
         QChar(0x1f) + QString::number(order);
}

}  // namespace

QStringList EmailTargetsFileLines(const QList<EmailTarget>& targets) {
  QStringList rows;
  // Six lines per target: the opening ITEM, four elements and the closing ITEM.
  rows.reserve(targets.size() * 6);
  for (const EmailTarget& t : targets) {
    rows << QStringLiteral("<ITEM>") << Element("LABEL", t.label) << Element("START", t.start)
         << Element("END", t.end) << Element("ORDER", t.order) << QStringLiteral("</ITEM>");
  }
  return velm::XmlExchangeLines(kName, kKind, kBlock, rows);
}

EmailTargetsFileContent ParseEmailTargetsText(const QString& text) {
  EmailTargetsFileContent file;
  const velm::XmlExchangeContent content = velm::ReadXmlExchangeText(text, kName, kKind, kBlock);
  if (!content.ok()) {
    file.error = content.error;
    return file;
  }
  for (const QString& item : velm::XmlElements(content.block, QStringLiteral("ITEM"))) {
    file.targets.append({XmlUnescape(XmlGetElement(item, QStringLiteral("LABEL"))),
                         XmlUnescape(XmlGetElement(item, QStringLiteral("START"))),
                         XmlUnescape(XmlGetElement(item, QStringLiteral("END"))),
                         XmlUnescape(XmlGetElement(item, QStringLiteral("ORDER")))});
  }
  return file;
}

EmailTargetsFileContent ReadEmailTargetsFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    EmailTargetsFileContent file;
    file.error = QLatin1String(kXmlInvalidFile);
    return file;
  }
  return ParseEmailTargetsText(velm::DecodeExchangeBytes(f.readAll()));
}

QList<EmailTarget> ReadEmailTargets(TAdsTable* table) {
  QList<EmailTarget> targets;
  if (!table || !table->Active()) return targets;
  table->CheckBrowseMode();
  // The walk below moves the table's cursor, so the current row is marked here and restored
  // afterwards if the mark still holds.
  const TBookmark at = table->GetBookmark();
  for (table->First(); !table->Eof(); table->Next()) {
    // A null order becomes empty text rather than a number, which lets the import write null back.
    TField* order = table->FieldByName(QStringLiteral("NAME_ORDER"));
    targets.append({table->FieldByName(QStringLiteral("LABEL"))->AsString(),
                    table->FieldByName(QStringLiteral("DELIM_START"))->AsString(),
                    table->FieldByName(QStringLiteral("DELIM_END"))->AsString(),
                    order->IsNull() ? QString() : QString::number(order->AsInteger())});
  }
  if (at && table->BookmarkValid(at)) table->GotoBookmark(at);
  return targets;
}

// Unlike ReadEmailTargets, this needs a table that is not null.
int ImportEmailTargets(TAdsTable* table, const QList<EmailTarget>& targets) {
  table->CheckBrowseMode();
  QSet<QString> present;
  for (const EmailTarget& t : ReadEmailTargets(table))
    present.insert(IdentityOf(t.label, t.start, t.end, OrderOf(t.order)));
  int added = 0;
  for (const EmailTarget& t : targets) {
    const QString identity = IdentityOf(t.label, t.start, t.end, OrderOf(t.order));
    if (present.contains(identity)) continue;
    table->Append();
    try {
      // Cut to the same length as in IdentityOf, so a stored row matches its own file entry on the
      // next import.
      table->FieldByName(QStringLiteral("LABEL"))->SetAsString(t.label.left(kTargetLabelSize));
      table->FieldByName(QStringLiteral("DELIM_START"))->SetAsString(t.start);
      table->FieldByName(QStringLiteral("DELIM_END"))->SetAsString(t.end);
      TField* order = table->FieldByName(QStringLiteral("NAME_ORDER"));
      bool ok = false;
      const int n = t.order.trimmed().toInt(&ok);
      // Text that is neither empty nor a number leaves the field as Append left it.
      if (t.order.isEmpty()) order->Clear();
      else if (ok) order->SetAsInteger(n);
      table->Post();
    } catch (...) {
      // Drops the half-filled row before the exception goes on; rows posted earlier in the loop
      // stay in the table.
      table->Cancel();
      throw;
    }
    // Recorded at once, so a second copy of the target in the same list is skipped too.
    present.insert(identity);
    ++added;
  }
  return added;
}

}  // namespace velm::research
