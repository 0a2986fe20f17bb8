/*
 * Cuts addresses down level by level, and steps a number through an address, opening a page for
 * each value. When it scans, a pass of Run() either opens the next address or harvests the pages
 * that have finished, with at most kMostPendingPages waiting. Events run between the steps, so
 * another handler can clear Running, and the loop then ends at its next pass. Harvest() turns one
 * finished page into rows.
 */
#include "pagetools/FlipIterate.h"

#include "pagetools/KestdmExtractors.h"

#include <QMap>

#include <stdexcept>

namespace velm {

bool PeelUrl(QString& url) {
  const auto separator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
  while (!url.isEmpty() && separator(url.back())) url.chop(1);
  qsizetype cut = url.size() - 1;
  while (cut >= 0 && !separator(url[cut])) --cut;
  url.truncate(cut + 1);
  static const QStringList bare = {QStringLiteral("http://"), QStringLiteral("http:/"),  QStringLiteral("http:"),
                                   QStringLiteral("ftp://"),  QStringLiteral("ftp:/"),   QStringLiteral("ftp:"),
                                   QStringLiteral("https://"), QStringLiteral("https:/"), QStringLiteral("https:")};
  return url.size() > 3 && !bare.contains(url);
}

void LastDigitRun(const QString& url, int* start, int* length) {
  int end = int(url.size()) - 1;
  while (end >= 0 && !url[end].isDigit()) --end;
  int first = end;
  while (first > 0 && url[first - 1].isDigit()) --first;
  *start = end < 0 ? 0 : first;
  *length = end < 0 ? 0 : end - first + 1;
}

void TFlipIterateRun::Harvest(const IterateParams& params, IteratePages& pages, int page, ResultRows& rows) {
  const QString html = pages.Html(page);
  const QString title = pages.Title(page), url = pages.Url(page);
  const QString tail = QStringLiteral(" - ") + title;
  // Sorted without regard to case, one entry per text.
  const auto collect = [&](const QStringList& found) {
    QMap<QString, QString> sorted;
    for (const QString& item : found) {
      const QString value = item + tail;
      // A later spelling replaces an earlier one that differs only in case. The page title is part
      // of the compared text, so an address already listed under another title counts as new.
      if (!rows.HasValue(value)) sorted.insert(value.toLower(), value);
    }
    return sorted.values();
  };
  if (params.scanEmails) {
    const QStringList exclusions = ExclusionsText ? ExclusionsText().split(QLatin1Char('\n')) : QStringList();
    const QStringList found = collect(ExtractAllEmails(html, &exclusions));
    pages.ProcessMessages();
    if (!found.isEmpty()) {
      // First and last go by the sorted order, not by the place on the page, and only texts not
      // yet listed take part.
      if (params.emailPos == 2) {
        for (const QString& value : found) rows.AddRow(value, title, url, kRowEmail);
      } else {
        rows.AddRow(params.emailPos == 1 ? found.last() : found.first(), title, url, kRowEmail);
      }
    }
  }
  if (params.scanPhones)
    for (const QString& value : collect(ExtractAllPhones(html))) rows.AddRow(value, title, url, kRowPhone);
}

int TFlipIterateRun::Run(const IterateParams& params, IteratePages& pages, ResultRows& rows) {
  const bool scanning = params.scanEmails || params.scanPhones;
  const qint64 step = std::max<qint64>(1, params.step);
  const qint64 limit = std::max(1, params.pageLimit);
  const qint64 span = params.end - params.start;
  QList<int> pending;
  int opened = 0;
  Running = true;
  try {
    for (qint64 n = params.start;; n += step) {
      if (!Running || (n > params.end && pending.isEmpty())) break;
      // Counts addresses tried, opened or not: start 1, step 5 and a limit of 10 try 1 to 46 and
      // end at 51.
      if (!scanning && (n - params.start) / step >= limit) break;
      if (Progress) Progress(n, span > 0 ? int(std::clamp<qint64>((n - params.start) * 100 / span, 0, 100)) : 100);
      pages.ProcessMessages();
      const QString url = params.prefix + QString::number(n) + params.suffix;
      if (!scanning) {
        if (pages.Open(url, params.parent)) ++opened;
      } else if (pending.size() < kMostPendingPages && n <= params.end) {
        const int page = pages.Open(url, params.parent);
        pages.ProcessMessages();
        if (page) {
          pending.append(page);
          ++opened;
        }
      } else {
        // Undoes the loop's increment. With start 1, step 1 and five pages waiting, n comes back
        // to 6 until a place is free; past the end it stays put until pending is empty.
        n -= step;  // this pass only harvests
        bool moved = false;
        // Backwards, since removing an entry shifts only those behind it.
        for (qsizetype i = pending.size() - 1; i >= 0; --i) {
          const int page = pending[i];
          if (!pages.Exists(page)) {  // closed by the user meanwhile
            pending.removeAt(i);
            moved = true;
          } else if (pages.Complete(page)) {
            Harvest(params, pages, page, rows);
            pending.removeAt(i);
            moved = true;
            if (params.closePages) {
              pages.ProcessMessages();
              if (pages.Exists(page)) pages.Close(page);
            }
          }
        }
        if (!moved) pages.Wait();
      }
    }
  } catch (const std::exception& e) {
    Running = false;
    if (Failed) Failed(QString::fromUtf8(e.what()));
    return opened;
  }
  Running = false;
  return opened;
}

}  // namespace velm
