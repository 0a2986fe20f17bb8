#include "platform/shell/Mail.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

namespace velm::desktop {

namespace {

int queryLimitMs = Mail::kQueryMs;

Mail* replaced = nullptr;

// The name of one "name=value" field of a mailto: address, as a mail
// program reads it: percent-decoded, blanks ignored, in any case.
QString FieldName(const QString& field) {
  const QString name = field.section(QLatin1Char('='), 0, 0);
  return QUrl::fromPercentEncoding(name.toUtf8()).trimmed().toLower();
}

bool IsAttachmentField(const QString& field) {
  const QString name = FieldName(field);
  return name == QLatin1String("attach") || name == QLatin1String("attachment");
}

}  // namespace

QString WithoutAttachments(const QString& mailto) {
  if (!mailto.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) return mailto;
  const QString rest = mailto.mid(7);
  const qsizetype question = rest.indexOf(QLatin1Char('?'));
  QString to = question < 0 ? rest : rest.left(question);
  // Fields written percent-encoded into the address itself reach a mail
  // program that decodes the whole address first: an address that carries
  // an attachment that way keeps only what comes before them.
  const QString decodedTo = QUrl::fromPercentEncoding(to.toUtf8());
  const qsizetype hidden = decodedTo.indexOf(QLatin1Char('?'));
  if (hidden >= 0) {
    const QStringList fields = decodedTo.mid(hidden + 1).replace(QLatin1Char('?'), QLatin1Char('&')).split(QLatin1Char('&'));
    if (std::any_of(fields.begin(), fields.end(), IsAttachmentField))
      to = to.left(to.indexOf(QLatin1String("%3F"), 0, Qt::CaseInsensitive));
  }
  QStringList kept;
  if (question >= 0)
    for (const QString& field : rest.mid(question + 1).split(QLatin1Char('&'))) {
      if (field.isEmpty() || IsAttachmentField(field)) continue;
      // A "?" inside a value is written encoded: no mail program takes it
      // for the start of further fields.
      kept << QString(field).replace(QLatin1Char('?'), QLatin1String("%3F"));
    }
  QString out = mailto.left(7) + to;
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
