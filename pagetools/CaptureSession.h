#pragma once
// The capture session: while it runs, every e-mail address of the pages the
// user completes joins one result list of the spider panel, under the user's
// e-mail exclusions, with a reminder every few new addresses. Headless: the
// list, the settings and the reminder are handed in.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace velm {

// The rows of a spider result list ("Value", "Page", "URL") as harvests read
// and fill them.
// What a row holds, as the spider's lists number it (its "Get emails" and
// "Get phones" go by it).
enum ResultRowKind : int { kRowUrl = 0, kRowEmail = 1, kRowPhone = 2 };

class ResultRows {
 public:
  virtual ~ResultRows() = default;
  virtual int RowCount() const = 0;
  virtual QString Value(int row) const = 0;
  virtual void AddRow(const QString& value, const QString& page, const QString& url, int kind) = 0;
  // A pass over every row: does one hold exactly `value`?
  bool HasValue(const QString& value) const;
};

// Splits at any of the delimiter characters; empty tokens are dropped. With no
// list, 0; otherwise the list is cleared first and the count returned.
int SplitByChars(const QString& text, const QString& delimiters, QStringList* list);

// The raw address candidates around each "@" of the text, as the capture scan
// cuts them: up to 49 characters each side, bounded by the stop characters,
// never the text's first character; the scan goes on after a candidate's
// right end.
QStringList CaptureCandidates(QStringView text);

struct CaptureSettings {
  bool reminder = true;     // session_reminder
  int reminderEmails = 10;  // session_reminder_emails, above 0
  bool onlyText = false;    // search_only_text
};

class TCaptureSession {
 public:
  bool Active = false;
  int Emails = 0;  // addresses added since the last reminder
  ResultRows* List = nullptr;
  // The exclusion lines in force (the memo's text), read at each check.
  std::function<QString()> ExclusionsText;
  std::function<CaptureSettings()> Settings;
  // Called with the list's row count every reminderEmails new addresses.
  std::function<void(int count)> Remind;
  // Called after rows were added (the spider panel's total).
  std::function<void()> RowsAdded;

  // Starts counting into `list`, or stops (the rows stay).
  void Start(ResultRows* list);
  void Stop();
  // Adds the new valid addresses of a completed page; returns how many.
  int CaptureEmailsFromText(const QString& text);
};

}  // namespace velm
