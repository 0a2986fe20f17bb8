/*
 * Collects e-mail addresses from page text into a result list while a session is active. Start
 * hands over the list, which the session uses without owning, and Stop lets go of it.
 * CaptureEmailsFromText cuts a candidate around an "@", drops those that fail CheckEmail or are
 * already listed, and reports through callbacks that may be unset.
 */
#include "pagetools/CaptureSession.h"

#include "pagetools/KestdmExtractors.h"
#include "store/Xmlu.h"

namespace velm {

namespace {

constexpr int kSideChars = 49;

bool IsStopChar(QChar c) {
  static const QString stops = QStringLiteral(" \r\n\t<>!~`#$%^&*()+=][}{'\";:?/,@");
  return stops.contains(c);
}

}  // namespace

bool ResultRows::HasValue(const QString& value) const {
  for (int i = 0, n = RowCount(); i < n; ++i)
    if (Value(i) == value) return true;
  return false;
}

int SplitByChars(const QString& text, const QString& delimiters, QStringList* list) {
  if (!list) return 0;
  list->clear();
  QString token;
  for (QChar c : text) {
    if (delimiters.contains(c)) {
      if (!token.isEmpty()) list->append(token);
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.isEmpty()) list->append(token);
  return int(list->size());
}

QStringList CaptureCandidates(QStringView text) {
  QStringList out;
  const qsizetype len = text.size();
  // 0-based: "@" at 1 .. len - 2 (the first and last characters never qualify).
  for (qsizetype p = 1; p < len - 1; ++p) {
    if (text[p] != QLatin1Char('@')) continue;
    qsizetype left = p;
    // Stops at index 1, so the first character of the text is never taken: "ab@c" gives "b@c".
    for (qsizetype i = p - 1, seen = 0; i >= 1 && seen < kSideChars; --i, ++seen) {
      if (IsStopChar(text[i])) break;
      left = i;
    }
    qsizetype right = p, ended = -1;  // `ended`: the stop character met on the right
    for (qsizetype i = p + 1, seen = 0; i < len && seen < kSideChars; ++i, ++seen) {
      if (IsStopChar(text[i])) {
        ended = i;
        break;
      }
      right = i;
    }
    out << text.mid(left, right - left + 1).toString();
    // As "@" is itself a stop character, a second one is passed over: "xa@b@c" gives only "a@b".
    p = ended >= 0 ? ended : right;  // the loop's ++p resumes after what ended the candidate
  }
  return out;
}

void TCaptureSession::Start(ResultRows* list) {
  Active = true;
  List = list;
  Emails = 0;
}

void TCaptureSession::Stop() {
  Active = false;
  List = nullptr;
}

int TCaptureSession::CaptureEmailsFromText(const QString& html) {
  if (!Active || !List) return 0;
  const CaptureSettings settings = Settings ? Settings() : CaptureSettings{};
  const QString text = settings.onlyText ? HtmlToText(html) : html;
  const QStringList exclusions = ExclusionsText ? ExclusionsText().split(QLatin1Char('\n')) : QStringList();
  // A setting below 1 counts as 1, which also keeps the modulo below from dividing by zero.
  const int every = std::max(1, settings.reminderEmails);
  int added = 0;
  for (QString candidate : CaptureCandidates(text)) {
    if (!CheckEmail(candidate, &exclusions) || List->HasValue(candidate)) continue;
    List->AddRow(candidate, {}, {}, kRowEmail);
    ++added;
    // The count carries over between calls: with a limit of 5, three addresses from one page and
    // two from the next bring the reminder.
    if (++Emails >= every) {
      if (Remind) Remind(List->RowCount());
      Emails %= every;
    }
  }
  if (added && RowsAdded) RowsAdded();
  return added;
}

}  // namespace velm
