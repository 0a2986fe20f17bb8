// Peeling addresses and the runs of Peel & Iterate over fake pages.
#include <gtest/gtest.h>

#include "pagetools/FlipIterate.h"

#include <QMap>
#include <stdexcept>

namespace velm {
namespace {

TEST(PeelUrl, Levels) {
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"http://a.test/b/c/page.html", true, "http://a.test/b/c/"},
      {"http://a.test/b/c/", true, "http://a.test/b/"},
      {"http://a.test/b//", true, "http://a.test/"},
      {"http://a.test/", false, "http://"},
      {"https://a.test", false, "https://"},
      {"ftp://a.test", false, "ftp://"},
      {"HTTP://a.test", true, "HTTP://"},  // the bare schemes are matched exactly
      {"c:\\docs\\x.htm", true, "c:\\docs\\"},
      {"ab/c", false, "ab/"},
      {"page.html", false, ""},
  };
  for (const auto& [url, peeled, rest] : cases) {
    QString value = QString::fromLatin1(url);
    EXPECT_EQ(PeelUrl(value), peeled) << url;
    EXPECT_EQ(value, QString::fromLatin1(rest)) << url;
  }
}

// The 12 in the folder name is passed over for the later 007, whose leading zeros belong to the
// run: start is 22, counted from 0, and length is 3.
TEST(LastDigitRun, FindsTheLastNumber) {
  int start = -1, length = -1;
  LastDigitRun("http://a.test/p12/item007.html", &start, &length);
  EXPECT_EQ(QString("http://a.test/p12/item007.html").mid(start, length), "007");
  // Without a digit both values are overwritten with 0, so the length is what tells a find from
  // none.
  LastDigitRun("http://a.test/", &start, &length);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(length, 0);
}

// Title and address arguments are dropped. The kinds are kept by row text, so of two rows with
// equal text the later kind stays.
class FakeRows : public ResultRows {
 public:
  QStringList values;
  QMap<QString, int> kinds;
  int RowCount() const override { return int(values.size()); }
  QString Value(int row) const override { return values[row]; }
  void AddRow(const QString& value, const QString&, const QString&, int kind) override {
    values << value;
    kinds[value] = kind;
  }
};

// Pages that finish loading after `loadPasses` message passes.
class FakePages : public IteratePages {
 public:
  QStringList opened;
  // An entry stands for a page that was opened and neither read nor closed yet, whether or not its
  // passes have run out.
  QMap<int, int> loading;  // page -> passes left
  QList<int> closed;
  int mostPending = 0, loadPasses = 2;
  std::function<QString(const QString& url)> html = [](const QString&) { return QString(); };
  std::function<void()> onMessages;

  // A page's number is its place in opened, counted from 1, which is why the other methods look it
  // up at page - 1. The highest number of pending pages is taken here, since this is where the
  // count grows.
  int Open(const QString& url, int) override {
    opened << url;
    loading.insert(int(opened.size()), loadPasses);
    mostPending = std::max(mostPending, int(loading.size()));
    return int(opened.size());
  }
  bool Exists(int page) override { return !closed.contains(page); }
  // The counter may fall below 0 while a finished page waits to be read, and a page without an
  // entry gives 0; both count as complete.
  bool Complete(int page) override { return loading.value(page) <= 0; }
  // Reading the text is what ends a page's pending state, so mostPending measures how many pages
  // the run holds open unread.
  QString Html(int page) override {
    loading.remove(page);
    return html(opened[page - 1]);
  }
  QString Title(int page) override { return "T" + QString::number(page); }
  QString Url(int page) override { return opened[page - 1]; }
  void Close(int page) override {
    closed << page;
    loading.remove(page);
  }
  // One call is one pass of loading for the pending pages. The hook runs after the countdown and
  // lets a test act in the middle of a run, as a user would.
  void ProcessMessages() override {
    for (int& left : loading) --left;
    if (onMessages) onMessages();
  }
};

IterateParams Params(qint64 start, qint64 end, qint64 step) {
  IterateParams p;
  p.prefix = "http://a.test/p";
  p.suffix = ".html";
  p.start = start;
  p.end = end;
  p.step = step;
  return p;
}

// Undoes the prefix and suffix of Params, so that expected sequences can be written as bare
// numbers.
QStringList Numbers(const QStringList& urls) {
  QStringList out;
  for (QString u : urls) out << u.remove("http://a.test/p").remove(".html");
  return out;
}

TEST(FlipIterateRun, SequenceAndCapWithoutScanning) {
  const std::tuple<qint64, qint64, qint64, int, QStringList> cases[] = {
      {1, 10, 3, 10, {"1", "4", "7", "10"}},
      {5, 4, 1, 10, {}},
      {7, 7, 1, 10, {"7"}},  // End = Start runs one page
      {1, 100, 1, 3, {"1", "2", "3"}},
      {5, 6, 0, 10, {"5", "6"}},  // a step below 1 counts as 1
  };
  for (const auto& [start, end, step, limit, expected] : cases) {
    FakePages pages;
    FakeRows rows;
    TFlipIterateRun run;
    QList<int> progress;
    run.Progress = [&](qint64, int percent) { progress << percent; };
    IterateParams p = Params(start, end, step);
    p.pageLimit = limit;
    run.Run(p, pages, rows);
    EXPECT_EQ(Numbers(pages.opened), expected) << start << ".." << end;
    // In 7..7 the end minus the start is 0, so a share worked out from that difference alone would
    // divide by zero; the reported values must stay in bounds there too.
    for (int percent : progress) EXPECT_TRUE(percent >= 0 && percent <= 100);
    EXPECT_FALSE(run.Running);
  }
}

TEST(FlipIterateRun, ScanningKeepsFivePendingHarvestsAndIgnoresTheCap) {
  FakePages pages;
  pages.html = [](const QString& url) {
    const QString n = QString(url).remove("http://a.test/p").remove(".html");
    // Just the last digit goes into the telephone number, to keep it at four places: pages 2 and
    // 12 share a number, and the title in the row tells them apart.
    return "<p>x zed" + n + "@a.test amy" + n + "@a.test 555-123-000" + n.right(1) + " is our number.</p>";
  };
  FakeRows rows;
  TFlipIterateRun run;
  IterateParams p = Params(1, 12, 1);
  p.scanEmails = p.scanPhones = true;  // both: e-mail addresses and telephone numbers
  // Position 0 picks from the sorted addresses: amy is taken although zed comes first in the text.
  p.emailPos = 0;
  p.pageLimit = 2;
  p.closePages = true;
  run.Run(p, pages, rows);
  EXPECT_EQ(pages.opened.size(), 12);
  // Equality checks both sides: the run fills the places it has and does not go beyond them.
  EXPECT_EQ(pages.mostPending, kMostPendingPages);
  EXPECT_EQ(pages.closed.size(), 12);
  // Per page the address that sorts first, then its telephone number.
  ASSERT_EQ(rows.values.size(), 24);
  EXPECT_TRUE(rows.values.contains("amy1@a.test - T1"));
  EXPECT_FALSE(rows.values.contains("zed1@a.test - T1"));
  EXPECT_TRUE(rows.values.contains("(555)123-0001 - T1"));
  EXPECT_EQ(rows.kinds.value("amy1@a.test - T1"), kRowEmail);
  EXPECT_EQ(rows.kinds.value("(555)123-0001 - T1"), kRowPhone);
}

TEST(FlipIterateRun, ClosedPendingPagesAreDroppedAndStopEndsTheRun) {
  FakePages pages;
  // Twelve passes are far too few for loading, so the run can get on only when pages are closed
  // under it.
  pages.loadPasses = 1000000;  // never completes
  FakeRows rows;
  TFlipIterateRun run;
  IterateParams p = Params(1, 8, 1);
  p.scanEmails = true;
  int passes = 0;
  pages.onMessages = [&] {
    // Marking a page in closed makes Exists answer false, while its entry in loading stays; the
    // run must notice the loss by asking Exists, since Complete would still say no.
    if (++passes >= 12)
      for (int page : pages.loading.keys()) pages.closed << page;  // the user closes every pending page
  };
  run.Run(p, pages, rows);
  EXPECT_EQ(pages.opened.size(), 8);  // the freed places were used for the rest
  EXPECT_TRUE(rows.values.isEmpty());

  FakePages stopped;
  // Running is cleared during the first page's messages. The same run object was used just before,
  // so a new Run must also set the flag again.
  stopped.onMessages = [&] { run.Running = false; };
  run.Run(Params(1, 50, 1), stopped, rows);
  EXPECT_EQ(stopped.opened.size(), 1);  // the pass under way ends, the next one does not start
}

TEST(FlipIterateRun, AnErrorEndsTheRunWithItsReason) {
  struct Failing : FakePages {
    int Open(const QString& url, int parent) override {
      // Thrown before the base class records the page, so opened keeps the two earlier ones. The
      // exception must not leave Run; its text arrives through Failed.
      if (opened.size() == 2) throw std::runtime_error("page list gone");
      return FakePages::Open(url, parent);
    }
  } pages;
  FakeRows rows;
  TFlipIterateRun run;
  QString reason;
  run.Failed = [&](const QString& r) { reason = r; };
  run.Run(Params(1, 9, 1), pages, rows);
  EXPECT_EQ(pages.opened.size(), 2);
  EXPECT_EQ(reason, "page list gone");
  EXPECT_FALSE(run.Running);
}

}  // namespace
}  // namespace velm
