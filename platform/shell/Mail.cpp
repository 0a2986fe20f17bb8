#include "platform/shell/Mail.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace velm::desktop {

namespace {

int queryLimitMs = Mail::kQueryMs;

Mail* replaced = nullptr;

// How many percent-decodings of a field are looked through. An ordinary
// address needs one or two; one that still changes after this many is
// written to hide what it becomes, and is taken out whole.
constexpr int kMaxDecodings = 32;

// Where a mail program may see one field end and the next begin: "&" and
// "?" as addresses use them, ";" as some programs (and "&amp;" written
// from a page's markup) do.
bool IsFieldSeparator(char c) { return c == '&' || c == '?' || c == ';'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One round of percent-decoding: "%" and two hex digits make a byte; a "%"
// without them stays as written. A separator is never part of an escape, so
// fields only ever split further, never join.
QByteArray DecodedOnce(const QByteArray& text) {
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
    if (low < 0) {
      out += text[i];
      continue;
    }
    out += char(high * 16 + low);
    i += 2;
  }
  return out;
}

// The fields that have a mail program take a local file: "attach" and
// "attachment" attach it, "insert" puts it into the message. A "+" counts as
// a blank, as readers of form-encoded text take it.
bool IsAttachmentWord(QString name) {
  const QString word = name.replace(QLatin1Char('+'), QLatin1Char(' ')).trimmed().toLower();
  return word == QLatin1String("attach") || word == QLatin1String("attachment") || word == QLatin1String("insert");
}

// Whether a mail program could read `name` as a field that takes a file: in
// any case, blanks around it ignored, control and invisible characters left
// out, or cut at a NUL as a reader in C would.
bool IsAttachmentName(const QByteArray& raw) {
  QString name = QString::fromUtf8(raw);
  if (const qsizetype nul = name.indexOf(QChar(0)); nul >= 0 && IsAttachmentWord(name.left(nul))) return true;
  name.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
  return IsAttachmentWord(name);
}

bool NamesAnAttachment(const QByteArray& text) {
  qsizetype start = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsFieldSeparator(text[i])) continue;
    const QByteArray field = text.mid(start, i - start);
    const qsizetype equals = field.indexOf('=');
    if (IsAttachmentName(equals < 0 ? field : field.left(equals))) return true;
    start = i + 1;
  }
  return false;
}

}  // namespace

bool CarriesAttachment(const QString& text) {
  QByteArray decoded = text.toUtf8();
  for (int round = 0;; ++round) {
    if (NamesAnAttachment(decoded)) return true;
    const QByteArray next = DecodedOnce(decoded);
    if (next == decoded) return false;
    if (round == kMaxDecodings) return true;
    decoded = next;
  }
}

QString WithoutAttachments(const QString& mailto) {
  // Blanks before the address are no part of it (link lists trim them).
  qsizetype blanks = 0;
  while (blanks < mailto.size() && mailto.at(blanks).isSpace()) ++blanks;
  const QString given = mailto.mid(blanks);
  if (!given.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) return mailto;
  const QString rest = given.mid(7);
  const qsizetype question = rest.indexOf(QLatin1Char('?'));
  // Each part of the address goes whole or not at all: an attachment hidden
  // in a field's value (encoded once or many times) would be found by a mail
  // program that decodes the value and reads it as more fields, and a value
  // cut short could mean something else than the page wrote.
  QString to = question < 0 ? rest : rest.left(question);
  if (CarriesAttachment(to)) to.clear();
  QStringList kept;
  if (question >= 0)
    for (const QString& field : rest.mid(question + 1).split(QLatin1Char('&'))) {
      if (field.isEmpty() || CarriesAttachment(field)) continue;
      // A "?" inside a value is written encoded: no mail program takes it
      // for the start of further fields.
      kept << QString(field).replace(QLatin1Char('?'), QLatin1String("%3F"));
    }
  QString out = given.left(7) + to;
  if (!kept.isEmpty()) out += QLatin1Char('?') + kept.join(QLatin1Char('&'));
  return out;
}

bool Mail::HasProgram() {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (tool.isEmpty()) return true;
  QProcess query;
  query.setProcessChannelMode(QProcess::SeparateChannels);
  query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
  if (!query.waitForFinished(queryLimitMs)) {
    query.kill();
    query.waitForFinished(1000);
    return true;
  }
  if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return true;
  // The answer is the handler's desktop entry; nothing means no handler.
  return !query.readAllStandardOutput().trimmed().isEmpty();
}

bool Mail::Open(const QString& mailto) { return HasProgram() && Start(mailto); }

bool Mail::Start(const QString& mailto) {
  // No address hands a file to the mail program: the program's own mail
  // never attaches one, and a page's must not.
  const QString address = WithoutAttachments(mailto);
  // Only a mail address goes: what does not begin with "mailto:" would be
  // opened by the desktop as whatever it looks like.
  if (!address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) return false;
  // The address goes as one argument to the opener, never through a shell.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (!opener.isEmpty()) return QProcess::startDetached(opener, {address});
  return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

Mail& Mail::Current() {
  static Mail desktop;
  return replaced ? *replaced : desktop;
}

void Mail::Replace(Mail* mail) { replaced = mail; }

void Mail::SetQueryLimit(int ms) { queryLimitMs = ms; }

QString NoMailProgramText() {
  return QStringLiteral("No mail program answered: the desktop has no program set for mail (mailto:) links.");
}

}  // namespace velm::desktop
