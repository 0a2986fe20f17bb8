#pragma once
// Which document of a page asked for an address that the engine names no
// document for: another program's address (mailto:, ssh:, …) and a download
// of a document without an origin of its own (sandboxed).
//
// The layer's own script in each document claims such an address once its
// navigation has left the document, not cancelled, and says when it left;
// the page's own scripts can neither make a claim nor see one. The engine
// reports the address later, with the kind of frame it goes to when it
// knows it (the top or a frame; a download's it does not). A claim names
// only a report that came after its navigation left, of its own kind, and
// each report takes at most one claim, the oldest: whatever the page does,
// a claim never names an earlier request, nor a later one whose own
// navigation it was not (a claim whose report came and went unnamed before
// it arrived is spent). A report that finds no claim may wait a moment for
// its own, which comes after it. Claims, spent reports and waiting reports
// are bounded and live for kLifeMs; the oldest go first.
//
// Times are milliseconds of the wall clock (the page's script tells its
// leaving time by the same clock).
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>

namespace velm::web {

class PageClaims {
 public:
  // What frame a navigation goes to: the page's top or one of its frames
  // (a claim's own frame, the claiming document being the top or not), or
  // either (a download).
  enum class Frame { Top, Sub, Any };
  static constexpr int kMaxEntries = 64;
  static constexpr qint64 kLifeMs = 30000;
  // How far the two sides' readings of the clock may lie apart.
  static constexpr qint64 kClockSlackMs = 20;

  // A claim and its report match by this key: the whole address, query and
  // fragment included. A claim names no other address, however alike: a
  // page that sends a claiming document's frame to the claimed address with
  // another query gets no name for it.
  static QString Key(const QUrl& url);

  // A document of the `frame` kind (Top or Sub), named `site`, claims `url`,
  // whose navigation left it at `leftAt`; `now` is when the claim came.
  void claim(const QUrl& url, Frame frame, const QString& site, qint64 leftAt, qint64 now);
  // The site of the claim made for the report of `url` at `at`, taken; empty
  // when none came yet (the report is then spent: a late claim finds it).
  QString take(const QUrl& url, Frame frame, qint64 at);
  // As take, but a report that finds no claim waits for it: `answer` gets
  // the site when its claim comes, or an empty one at giveUp. Returns the
  // wait's id; 0 when `answer` was given at once (a claim, or no room left).
  quint64 wait(const QUrl& url, Frame frame, qint64 at, std::function<void(const QString& site)> answer);
  // The wait ends unnamed (its answer gets an empty site); nothing when it ended already.
  void giveUp(quint64 id);
  // Everything goes (a new engine page); waits end without their answer.
  void clear() { *this = PageClaims(); }

 private:
  struct Claim {
    QString key;
    Frame frame;
    QString site;
    qint64 leftAt;
  };
  struct Report {
    QString key;
    Frame frame;
    qint64 at;
    quint64 id = 0;                              // a report waiting for its claim
    std::function<void(const QString&)> answer;  // its answer
  };
  static bool Fits(Frame report, Frame claim) { return report == Frame::Any || report == claim; }
  void forgetBefore(qint64 now);
  // A report was answered by no claim: a claim that left before it is spent on it.
  void spend(Report report);

  std::deque<Claim> claims_;     // oldest first
  std::deque<Report> spent_;     // reports that went unnamed, oldest first
  std::deque<Report> waiting_;   // reports waiting for their claim, oldest first
  quint64 lastId_ = 0;
};

}  // namespace velm::web
