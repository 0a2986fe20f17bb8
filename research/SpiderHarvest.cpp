/*
 * Turns the text of one page into result rows, and rows back into look-up lists and memo texts.
 * Each harvester takes candidates from the page, skips those the run's seen lists hold, then
 * enters a new value in its seen list and in the sink together, so the two stay in agreement.
 * LoadSeenLists goes the other way, so a run can continue a list that already has rows. The memo
 * functions read rows and change nothing.
 */
#include "research/SpiderHarvest.h"

#include "pagetools/KestdmExtractors.h"

namespace velm::research {

void SeenLists::Clear() {
  emails.Clear();
  names.Clear();
  phones.Clear();
  urls.Clear();
}

int HarvestEmails(SeenLists& seen, ResultSink& sink, const PageHarvest& page, int position,
                  const QString& targetName, const QStringList& exclusions) {
  // A line break in the name would split one row's value over two lines of a memo.
  QString name = targetName;
  name.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  // Candidates new to the run, in page order, repeats kept (the choice of
  // the first or last looks at them as they stand on the page).
  QStringList found;
  for (const QString& address : ExtractAllEmails(page.text, &exclusions))
    if (!seen.emails.Contains(address)) found << address;
  if (found.isEmpty()) return 0;
  QStringList chosen;
  switch (position) {
    // For new candidates a, b, a in page order, first and last both choose a, while all takes the
    // three and leaves the repeat to the check below.
    case kEmailLast: chosen << found.last(); break;
    case kEmailAll: chosen = found; break;
    default: chosen << found.first(); break;
  }
  int added = 0;
  for (const QString& address : chosen) {
    if (seen.emails.Contains(address)) continue;
    seen.emails.Append(address);
    // An empty name is entered too, so that entry i of the names belongs to entry i of the emails.
    seen.names.Append(name);
    sink.AddResultRow({name.isEmpty() ? address : name + QLatin1Char('<') + address + QLatin1Char('>'), page.url,
                       page.title, kResultEmail});
    ++added;
  }
  return added;
}

int HarvestPhones(SeenLists& seen, ResultSink& sink, const PageHarvest& page) {
  int added = 0;
  for (const QString& found : ExtractAllPhones(page.text)) {
    // The lower-case form goes into the row as well, so a reload from the rows gives back the same
    // entry.
    const QString number = found.toLower();
    if (number.isEmpty() || seen.phones.Contains(number)) continue;
    seen.phones.Append(number);
    sink.AddResultRow({number, page.url, page.title, kResultPhone});
    ++added;
  }
  return added;
}

int HarvestPageUrl(SeenLists& seen, ResultSink& sink, const PageHarvest& page) {
  if (!seen.urls.Contains(page.url)) {
    seen.urls.Append(page.url);
    sink.AddResultRow({page.url, page.url, page.title, kResultUrl});
  }
  return 1;
}

void LoadSeenLists(SeenLists& seen, const QList<ResultRow>& rows) {
  seen.Clear();
  for (const ResultRow& row : rows) {
    switch (row.kind) {
      case kResultUrl: seen.urls.Append(row.value); break;
      case kResultPhone: seen.phones.Append(row.value); break;
      case kResultEmail: {
        QString name, address = row.value;
        const qsizetype lt = row.value.indexOf(QLatin1Char('<'));
        if (lt >= 0) {
          name = row.value.left(lt).trimmed();
          const qsizetype gt = row.value.indexOf(QLatin1Char('>'), lt + 1);
          address = gt < 0 ? QString() : row.value.mid(lt + 1, gt - lt - 1).trimmed();
        }
        if (!address.isEmpty()) {
          seen.emails.Append(address);
          seen.names.Append(name);
        }
        break;
      }
      default: break;
    }
  }
}

QString MemoTitle(MemoKind kind) {
  switch (kind) {
    case MemoKind::All: return QStringLiteral("Spider results: all");
    case MemoKind::Emails: return QStringLiteral("Spider results: emails");
    case MemoKind::Phones: return QStringLiteral("Spider results: phones");
    case MemoKind::Urls:
    case MemoKind::Domains: return QStringLiteral("Spider results: URL list");
  }
  return {};
}

QString DomainOf(const QString& value, int kind) {
  QString d = value.toLower();
  qsizetype at = d.indexOf(QLatin1Char('@'));
  if (at >= 0) d = d.mid(at + 1);
  at = d.indexOf(QLatin1Char('>'));
  if (at >= 0) d = d.left(at);
  at = d.indexOf(QLatin1String("://"));
  if (at >= 0) d = d.mid(at + 3);
  qsizetype lead = 0;
  while (lead < d.size() && d.at(lead) == QLatin1Char('/')) ++lead;
  d = d.mid(lead);
  at = d.indexOf(QLatin1Char('/'));
  if (at >= 0) d = d.left(at);
  if (kind == kResultEmail) d.prepend(QLatin1String("www."));
  return d;
}

QString MemoText(MemoKind kind, const QList<ResultRow>& rows, const QString& memoDelimiter) {
  const QString crlf = QStringLiteral("\r\n");
  const QString separator = (kind == MemoKind::Emails || kind == MemoKind::Phones) ? memoDelimiter : crlf;
  QStringList values;
  // The list drops repeats and keeps the order in which the domains first appear.
  SeenList domains;
  for (const ResultRow& row : rows) {
    switch (kind) {
      case MemoKind::All: values << row.value; break;
      case MemoKind::Emails: if (row.kind == kResultEmail) values << row.value; break;
      case MemoKind::Phones: if (row.kind == kResultPhone) values << row.value; break;
      case MemoKind::Urls: if (row.kind == kResultUrl) values << row.value; break;
      case MemoKind::Domains:
        if (row.kind == kResultUrl || row.kind == kResultEmail) {
          const QString domain = DomainOf(row.value, row.kind);
          if (!domains.Contains(domain)) domains.Append(domain);
        }
        break;
    }
  }
  if (kind == MemoKind::Domains) values = domains.Items();
  return values.join(separator);
}

}  // namespace velm::research
