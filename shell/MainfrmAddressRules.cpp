/*
 * Turns what the user types into addresses and history matches, without touching widgets. On
 * Enter, the text passes through AddressEnter for the modifier keys and, unless it is a quick key,
 * through AddressToOpen for the final address. On key-up, CompletionKeyUp decides whether a lookup
 * may start, and RunHistoryCompletion then builds the query and reads the matches. No state is
 * kept here: the caller stores the returned keyTyped flag and passes it back with the next key-up.
 */
#include "shell/MainfrmAddressRules.h"

#include <QUrl>

#include "platform/ads/AdsQuery.h"
#include "platform/web/CommandGate.h"
#include "shell/CommandLineText.h"

namespace velm {

AddressEntry AddressEnter(const QString& text, Qt::KeyboardModifiers modifiers) {
  AddressEntry entry{text, (modifiers & Qt::ControlModifier) ? -1 : 0};
  if (modifiers & Qt::ShiftModifier) {
    if (!entry.text.startsWith(QLatin1String("www."))) entry.text.prepend(QLatin1String("www."));
    if (!entry.text.endsWith(QLatin1String(".com"))) entry.text.append(QLatin1String(".com"));
  }
  return entry;
}

QString AddressToOpen(const QString& typed) {
  const QString text = typed.trimmed();
  if (text.isEmpty()) return {};
  if (const QString local = LocalPathAddress(text); !local.isEmpty()) return local;
  // A scheme the user typed stays (the program's own and command schemes
  // too); "host:port/…" is no scheme, so the user-input rules complete it.
  static const char* const kSchemes[] = {"about:", "javascript:", "mailto:", "file:"};
  if (text.contains(QLatin1String("://")) || web::IsCommandAddress(text)) return text;
  for (const char* scheme : kSchemes)
    if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return text;
  const QUrl url = QUrl::fromUserInput(text);
  if (url.isValid() && !url.host().isEmpty() && !text.contains(QLatin1Char(' ')))
    return url.toString(QUrl::FullyEncoded);
  return QStringLiteral("http://velmorant/error/dns?") + QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// keyTyped is false after a key pressed with Ctrl, so in Ctrl+V the V starts nothing even when
// Ctrl is released first.
CompletionKey CompletionKeyUp(int key, Qt::KeyboardModifiers modifiers, bool keyTyped) {
  const bool ctrl = modifiers & Qt::ControlModifier;
  // Tested before the flag and Ctrl, so Ctrl+Enter cancels a pending completion too.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return {CompletionStep::Cancel, keyTyped};
  switch (key) {
    case Qt::Key_Shift: case Qt::Key_Insert: case Qt::Key_Control: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_PageDown: case Qt::Key_PageUp: case Qt::Key_End: case Qt::Key_Home:
      return {CompletionStep::Ignore, ctrl ? true : keyTyped};
    default:
      break;
  }
  // A paste (Ctrl+V) starts nothing, nor does releasing Ctrl after it.
  if (!keyTyped || ctrl) return {CompletionStep::Ignore, ctrl ? true : keyTyped};
  if (key == Qt::Key_Backspace) return {CompletionStep::Cancel, keyTyped};
  return {CompletionStep::Start, keyTyped};
}

// The backslash is escaped as well, since it is the escape character itself: "a_b" gives "a\_b%".
QString LikePrefixPattern(const QString& prefix) {
  QString escaped;
  escaped.reserve(prefix.size() + 4);
  for (const QChar c : prefix) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) escaped += QLatin1Char('\\');
    escaped += c;
  }
  return escaped + QLatin1Char('%');
}

CompletionQuery HistoryCompletionQuery(int userId, const QString& typed) {
  QString s = typed;
  s.remove(QLatin1Char('\''));
  CompletionQuery query;
  query.sql = QStringLiteral(
                  "select URL from history where user_id=:u and (URL like :a escape '\\' "
                  "or URL like :b escape '\\' or URL like :c escape '\\') order by LAST_VISITED desc limit %1")
                  .arg(kHistoryListMax);
  // The order must follow :u, :a, :b, :c in the SQL, because RunHistoryCompletion sets the
  // parameters by index.
  query.binds = {userId, LikePrefixPattern(s), LikePrefixPattern(QStringLiteral("http://") + s),
                 LikePrefixPattern(QStringLiteral("http://www.") + s)};
  return query;
}

QStringList RunHistoryCompletion(TAdsQuery& query, int userId, const QString& typed) {
  QString s = typed;
  s.remove(QLatin1Char('\''));
  QStringList urls;
  // Without this exit the first pattern would be a bare "%" and match every address of the user.
  if (s.isEmpty()) return urls;
  const CompletionQuery sql = HistoryCompletionQuery(userId, s);
  query.Close();
  query.SQL.SetText(sql.sql);
  for (int i = 0; i < sql.binds.size(); ++i) query.Params(i)->SetValue(sql.binds[i]);
  query.Open();
  for (query.First(); !query.Eof(); query.Next()) urls << query.Fields(0)->AsString();
  query.Close();
  return urls;
}

// At most one of the two fields is filled.
OpenAddress FileOpenAddress(const QString& typed) {
  const QString text = typed.trimmed();
  if (const QString local = LocalPathAddress(text); !local.isEmpty()) return {local, {}};
  // The dialog has no folder of its own that a relative path could start from.
  if (text == QLatin1String(".") || text == QLatin1String("..") || text.startsWith(QLatin1String("./")) ||
      text.startsWith(QLatin1String("../")))
    return {{}, QStringLiteral("\"%1\" is a relative path. Give the whole path of the file (beginning with / or ~/).")
                    .arg(text)};
  // Trimming served the tests only; the text goes back with its outer spaces.
  return {typed, {}};
}

}  // namespace velm
