#pragma once
// Engine settings of the process (one TAdsSettings per program). Only the
// date format has an effect (the text form of date fields, process-wide).
// NumDecimals, ShowDeleted, the date exchange form, the server types and the
// cache sizes are kept for the callers that set them and change nothing:
// there is only the local engine, deleted rows are gone at once, and dates
// are always day numbers.
//
//   TAdsSettings s; s.SetDateFormat("MM/DD/YY"); s.SetNumDecimals(2);
#include "platform/ads/DataSet.h"
#include <QDateTime>
#include <QString>

enum TAdsServerType : unsigned { stADS_LOCAL = 1, stADS_REMOTE = 2, stADS_AIS = 4 };
using TAdsServerTypes = unsigned;

class TAdsSettings {
 public:
  TAdsSettings() = default;
  // "MM/DD/YY" style (engine form) or Qt form; applies to every data set.
  void SetDateFormat(const QString& format);
  QString DateFormat() const;
  void SetNumDecimals(int n) { numDecimals_ = n; }
  int NumDecimals() const { return numDecimals_; }
  bool ShowDeleted = true;
  bool UseDelphiDateFormat = true;   // dates exchanged as day numbers
  TAdsServerTypes AdsServerTypes = stADS_LOCAL;
  int NumCachedTables = 0;
  int NumCachedCursors = 25;

 private:
  int numDecimals_ = 2;
};

namespace velm::ads {
// Engine set-up of the process, called once at the top of a program before
// any table or settings file is opened: a connection then takes page memory
// as it reads pages, instead of a block of twenty pages made and touched up
// front (a start opens some thirty files and reads a few pages of most).
void PrepareEngine();
// Loads the crypto library's configuration and its table algorithms ahead
// of the first keyed table (any thread; later calls cost nothing).
void WarmUpCrypto();

// Text form of date-time field values, in the process-wide date format.
QString FormatDateTimeText(const QDateTime& t, TFieldType type);
QDateTime ParseDateTimeText(const QString& text, TFieldType type);
// The day number of a date-time field's value stored as text (by an older
// program or another tool): a number, the date text above, or
// "yyyy-MM-dd HH:mm[:ss]"; false when the text is none of them.
bool DayNumberOfText(const QString& text, TFieldType type, double* days);
// Such a value as a date-time field holds it when read: its day number, or
// the text itself when it reads as no time (nothing is lost).
QVariant StoredTimeValue(const QString& text, TFieldType type);
}  // namespace velm::ads
