#pragma once
// Peeling an address one level at a time, and the run of Peel & Iterate: one
// number of an address stepped over a range, each address opened as a page
// and, when asked, the page's e-mail addresses or telephone numbers harvested
// into a result list. Headless: the pages are reached through IteratePages.
#include "pagetools/CaptureSession.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace velm {

// Cuts the address after its last "/" or "\" once trailing separators are
// gone; false when what is left is a bare scheme ("http://", "ftp:" ...) or 3
// characters or fewer. The address stays cut either way.
bool PeelUrl(QString& url);

// The last run of digits of the address: its start and length (0, 0 when it
// has no digit).
void LastDigitRun(const QString& url, int* start, int* length);

// The pages a run opens and harvests.
class IteratePages {
 public:
  virtual ~IteratePages() = default;
  // A new page behind the active one; its id, 0 when none was opened.
  virtual int Open(const QString& url, int parent) = 0;
  virtual bool Exists(int page) = 0;    // false once the user closed it
  virtual bool Complete(int page) = 0;  // not busy and fully loaded
  virtual QString Html(int page) = 0;   // document and frames
  virtual QString Title(int page) = 0;
  virtual QString Url(int page) = 0;
  virtual void Close(int page) = 0;
  // Lets the program's events run (Stop, closed pages, loading).
  virtual void ProcessMessages() = 0;
  // As ProcessMessages, for a pass that found no page ready.
  virtual void Wait() { ProcessMessages(); }
};

struct IterateParams {
  QString prefix, suffix;  // the address around the number
  qint64 start = 1, end = 100, step = 1;
  bool scanEmails = false, scanPhones = false, closePages = false;
  int pageLimit = 10;  // max_links_autolaunch: pages of a run without scanning
  int emailPos = 0;    // 0 the first, 1 the last, 2 every address of a page
  int parent = 0;
};

inline constexpr int kMostPendingPages = 5;

class TFlipIterateRun {
 public:
  bool Running = false;
  std::function<void(qint64 current, int percent)> Progress;
  std::function<QString()> ExclusionsText;
  // Why a run ended early (an error inside a pass).
  std::function<void(const QString& reason)> Failed;

  // Runs until done, stopped or failed; returns the pages opened.
  int Run(const IterateParams& params, IteratePages& pages, ResultRows& rows);
  // The rows a completed page gives under the params, added to `rows`.
  void Harvest(const IterateParams& params, IteratePages& pages, int page, ResultRows& rows);
};

}  // namespace velm
