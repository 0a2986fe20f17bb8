// Event rows and the audit of visited site paths.
#include "store/Kestdm.h"
#include "store/DataModulePorts.h"

#include "platform/ads/AdsTable.h"
#include "platform/ads/DayNumber.h"
#include "store/md5class.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHalfHour = 1.0 / 48;     // the most one step of a page earns
constexpr double kOneMinute = 1.0 / 1440;  // credited to each new visit

// Lower case of the single-byte characters; others keep their case.
QChar LowerByte(QChar c) {
  if (c.unicode() >= 256) return c;
  const QChar lower = c.toLower();
  return lower.unicode() < 256 ? lower : c;
}

QString DigestText(const QString& text) {
  CMD5 md5;
  const QByteArray bytes = text.toUtf8();
  md5.SetText(bytes.constData());
  return QString::fromLatin1(md5.GetDigestText());
}

// Undoes a change that could not be posted, so that the next write starts clean.
template <class F>
void PostOrCancel(TAdsTable* table, F&& fill) {
  try {
    fill();
    table->Post();
  } catch (...) {
    if (table->State() == dsEdit || table->State() == dsInsert) table->Cancel();
    throw;
  }
}

}  // namespace

void TdmKestrova::WriteEvent(TEventId code, const QString& text) {
  if (!tblEvent) return;
  tblEvent->Append();
  PostOrCancel(tblEvent, [&] {
    tblEvent->FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(UserId);
    tblEvent->FieldByName(QStringLiteral("EVENT_ID"))->SetAsInteger(int(code));
    tblEvent->FieldByName(QStringLiteral("EVENT_TEXT"))->SetAsString(text);
    tblEvent->FieldByName(QStringLiteral("EVENT_TIME"))->SetAsDateTime(Now());
  });
}

QString TdmKestrova::CutAuditPath(const QString& URL) const {
  enum class Phase { Scheme, Host, Path } phase = Phase::Scheme;
  QString r = URL;
  int depth = HistoryDomainDepth;
  bool inQuery = false;
  int i = 0;  // 0-based here
  const int n = int(URL.size());
  for (; i < n; ++i) {
    const QChar c = URL.at(i);
    if (phase == Phase::Scheme) {
      if (i > 1 && URL.at(i - 1) == QLatin1Char('/') && c == QLatin1Char('/'))
        phase = Phase::Host;
      else
        r[i] = LowerByte(r.at(i));
    } else if (phase == Phase::Host) {
      if (c == QLatin1Char('/'))
        phase = Phase::Path;
      else
        r[i] = LowerByte(r.at(i));
    } else {
      if (depth <= 0) break;
      if (!inQuery) {
        if (c == QLatin1Char('?')) {
          inQuery = true;
          --depth;
        } else if (c == QLatin1Char('/')) {
          --depth;
        }
      } else if (c == QLatin1Char('&')) {
        --depth;
      }
    }
  }
  r.truncate(i);
  if (!r.isEmpty()) {
    const QChar last = r.back();
    if (last == QLatin1Char('?') || last == QLatin1Char('&') || last == QLatin1Char('/')) r.chop(1);
  }
  return r;
}

void TdmKestrova::AuditPageVisit(QObject* browser, const QString& URL) {
  if (!UserAdvancedAudit) return;
  velm::MainWindowPort* window = velm::mainWindowPort.Get();
  int* rowId = window ? window->PageAuditRowId(browser) : nullptr;
  int detached = 0;  // a browser of no known page: counted, but nothing to continue
  AuditPageVisit(rowId ? *rowId : detached, URL);
}

void TdmKestrova::AuditPageVisit(int& auditRowId, const QString& URL) {
  if (!UserAdvancedAudit || !tblAudit) return;
  const int last = auditRowId;
  // Stored cut to the field, so it is looked up cut as well and a long path
  // finds its row again.
  const QString path = CutAuditPath(URL).left(velm::kAuditPathSize);
  const double now = velm::ToDayNumber(Now());
  const double today = std::floor(now);
  bool found = false;
  tblAudit->SetFiltered(false);

  // Credit the time since this page's previous visit to that visit's row.
  if (last > 0 && tblAudit->Locate(QStringLiteral("DBID"), last)) {
    const double at = tblAudit->FieldByName(QStringLiteral("ACCESS_TIME"))->AsFloat();
    if (std::floor(at) >= today) {
      const double elapsed = std::clamp(now - at, 0.0, kHalfHour);
      tblAudit->Edit();
      PostOrCancel(tblAudit, [&] {
        TField* spent = tblAudit->FieldByName(QStringLiteral("TIME_SPEND"));
        spent->SetAsFloat(spent->AsFloat() + elapsed);
        tblAudit->FieldByName(QStringLiteral("ACCESS_TIME"))->SetAsFloat(now);
      });
      if (tblAudit->FieldByName(QStringLiteral("PATH"))->AsString() == path) found = true;
    }
  }

  const QString digest = DigestText(path);
  if (!found) {
    // The digest is hexadecimal text and the id a number: nothing typed reaches the filter.
    tblAudit->SetFilter(QStringLiteral("USER_ID=") + QString::number(UserId) + QStringLiteral(" AND MD5='") + digest +
                        QLatin1Char('\''));
    tblAudit->SetFiltered(true);
    if (tblAudit->Locate(QStringLiteral("PATH"), path) &&
        tblAudit->FieldByName(QStringLiteral("PATH"))->AsString() == path) {
      const double at = tblAudit->FieldByName(QStringLiteral("ACCESS_TIME"))->AsFloat();
      const int dbid = tblAudit->FieldByName(QStringLiteral("DBID"))->AsInteger();
      tblAudit->Edit();
      if (std::floor(at) >= today) {
        PostOrCancel(tblAudit, [&] {
          TField* spent = tblAudit->FieldByName(QStringLiteral("TIME_SPEND"));
          spent->SetAsFloat(spent->AsFloat() + kOneMinute);
          tblAudit->FieldByName(QStringLiteral("ACCESS_TIME"))->SetAsFloat(now);
          TField* accesses = tblAudit->FieldByName(QStringLiteral("ACCESSES"));
          accesses->SetAsInteger(accesses->AsInteger() + 1);
        });
        auditRowId = dbid;
        found = true;
      } else {
        // A row of an earlier day: it stops being the path's newest row.
        PostOrCancel(tblAudit, [&] { tblAudit->FieldByName(QStringLiteral("MD5"))->SetAsString(QString()); });
      }
    }
  }

  if (!found) {
    tblAudit->SetFiltered(false);
    tblAudit->Append();
    PostOrCancel(tblAudit, [&] {
      tblAudit->FieldByName(QStringLiteral("PATH"))->SetAsString(path);
      tblAudit->FieldByName(QStringLiteral("MD5"))->SetAsString(digest);
      tblAudit->FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(UserId);
      tblAudit->FieldByName(QStringLiteral("TIME_SPEND"))->SetAsFloat(kOneMinute);
      tblAudit->FieldByName(QStringLiteral("ACCESS_TIME"))->SetAsFloat(now);
      tblAudit->FieldByName(QStringLiteral("ACCESSES"))->SetAsInteger(1);
    });
    auditRowId = tblAudit->FieldByName(QStringLiteral("DBID"))->AsInteger();
  }
}
