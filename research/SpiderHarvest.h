#pragma once
// What the spider keeps of a page: e-mail addresses, telephone numbers and
// the page address become rows of a result list, each at most once per run
// (the seen lists, compared without regard to letter case). Also the texts
// the result memos copy out of a list. Headless: the list is an interface.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace velm::research {

// Kinds of result rows; the kind is also the row's picture.
enum ResultKind : int { kResultUrl = 0, kResultEmail = 1, kResultPhone = 2 };

struct ResultRow {
  QString value;
  QString url;
  QString page;  // title of the page the value was found on
  int kind = kResultUrl;
  bool operator==(const ResultRow&) const = default;
};

// A result list as the harvesters fill it.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  virtual void AddResultRow(const ResultRow& row) = 0;
};

// A list that keeps its entries in the order added and answers look-ups
// without regard to case in constant time.
class SeenList {
 public:
  bool Contains(const QString& text) const { return keys_.contains(text.toLower()); }
  void Append(const QString& text) {
    items_ << text;
    keys_.insert(text.toLower());
  }
  void Clear() {
    items_.clear();
    keys_.clear();
  }
  const QStringList& Items() const { return items_; }
  int Count() const { return int(items_.size()); }

 private:
  QStringList items_;
  QSet<QString> keys_;
};

struct SeenLists {
  SeenList emails, names, phones, urls;
  void Clear();
};

// The choice among a page's new addresses (email_pos).
enum EmailPosition : int { kEmailFirst = 0, kEmailLast = 1, kEmailAll = 2 };

struct PageHarvest {
  QString text;   // HTML or plain text of the page and its frames
  QString url;    // the page's address as the browser reports it
  QString title;  // the page's title
};

// The page's new valid addresses (exclusions applied), chosen by `position`;
// with a target name the row's value is "name<address>". Returns the rows added.
int HarvestEmails(SeenLists& seen, ResultSink& sink, const PageHarvest& page, int position,
                  const QString& targetName, const QStringList& exclusions);
// Each new telephone number of the page once. Returns the rows added.
int HarvestPhones(SeenLists& seen, ResultSink& sink, const PageHarvest& page);
// The page address unless seen before. Always 1.
int HarvestPageUrl(SeenLists& seen, ResultSink& sink, const PageHarvest& page);
// Rebuilds the seen lists from a list's rows.
void LoadSeenLists(SeenLists& seen, const QList<ResultRow>& rows);

// The five result memos.
enum class MemoKind { All, Emails, Phones, Urls, Domains };
QString MemoTitle(MemoKind kind);
// The values the memo takes, each followed by its separator, the last one
// without it; empty when the memo takes no row.
QString MemoText(MemoKind kind, const QList<ResultRow>& rows, const QString& memoDelimiter);
// "http://Example.com/a/b" -> "example.com"; "John<john@x.org>" (an e-mail
// row) -> "www.x.org".
QString DomainOf(const QString& value, int kind);

}  // namespace velm::research
