#include "shell/CommandLineText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace velm {
namespace {

// TStringList.Values: the text after "=" of the first "name=value" token
// whose name matches without regard to case.
QString ValueOf(const QStringList& tokens, const QString& name) {
  for (const QString& token : tokens) {
    const qsizetype eq = token.indexOf(QLatin1Char('='));
    if (eq > 0 && token.left(eq).compare(name, Qt::CaseInsensitive) == 0) return token.mid(eq + 1);
  }
  return {};
}

bool HasFlag(const QStringList& tokens, const char* flag) {
  const QString f = QString::fromLatin1(flag);
  for (const QString& token : tokens)
    if (token.compare(f, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// A relative path naming a file that is there (an address such as
// "example.com/x" names none).
bool IsRelativeFileArgument(const QString& argument) {
  return !argument.isEmpty() && !argument.contains(QLatin1String("://")) && QFileInfo(argument).isFile();
}

int NumberOf(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok && value > 0 ? value : 0;
}

}  // namespace

QStringList TokenizeCommandLine(const QString& text) {
  enum { Between, InToken, Quoted } state = Between;
  QStringList tokens;
  QString token;
  const QString input = text + QLatin1Char(' ');
  for (const QChar c : input) {
    switch (state) {
      case Between:
        if (c == QLatin1Char(' ')) break;
        token = c;
        state = c == QLatin1Char('"') ? Quoted : InToken;
        break;
      case InToken:
        if (c == QLatin1Char(' ')) {
          tokens << token;
          token.clear();
          state = Between;
        } else {
          token += c;
          if (c == QLatin1Char('"')) state = Quoted;
        }
        break;
      case Quoted:
        token += c;
        if (c == QLatin1Char('"')) state = InToken;
        break;
    }
  }
  if (state != Between && !token.isEmpty()) tokens << token;  // an unclosed quote
  return tokens;
}

QString LocalPathAddress(const QString& path) {
  QString local;
  if (path.startsWith(QLatin1Char('/'))) local = path;
  else if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) local = QDir::homePath() + path.mid(1);
  else return {};
  return QUrl::fromLocalFile(QDir::cleanPath(local)).toString(QUrl::FullyEncoded);
}

bool IsProgramPathToken(const QString& token) {
  QString path = token;
  if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
    path = path.mid(1, path.size() - 2);
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  const QString name = path.mid(cut + 1).toLower();
  if (name == QLatin1String("velmorant") || name == QLatin1String("velmorant.exe")) return true;
  if (QCoreApplication::instance()) {
    const QString own = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower();
    if (!own.isEmpty() && name == own) return true;
  }
  return false;
}

QString JoinCommandLine(const QString& program, const QStringList& arguments) {
  QString line = QLatin1Char('"') + program + QLatin1Char('"');
  for (QString argument : arguments) {
    line += QLatin1Char(' ');
    // A local file is opened as its file: address, made here, where a
    // relative path still means what it meant to whoever started us. An
    // address is one argument: a double quote in it would end the quoted
    // stretch and let the rest read as options; in a URL it is %22.
    if (!argument.startsWith(QLatin1Char('-'))) {
      if (const QString local = LocalPathAddress(argument); !local.isEmpty())
        argument = local;
      else if (IsRelativeFileArgument(argument))
        argument = QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()).toString(QUrl::FullyEncoded);
      else
        argument.replace(QLatin1Char('"'), QStringLiteral("%22"));
    }
    if (!argument.contains(QLatin1Char(' ')) && !argument.contains(QLatin1Char('\t')) && !argument.isEmpty()) {
      line += argument;
      continue;
    }
    const qsizetype eq = argument.indexOf(QLatin1Char('='));
    if (argument.startsWith(QLatin1Char('-')) && eq > 0)
      line += argument.left(eq + 1) + QLatin1Char('"') + argument.mid(eq + 1) + QLatin1Char('"');
    else
      line += QLatin1Char('"') + argument + QLatin1Char('"');
  }
  return line;
}

QString HandOverText(const QByteArray& data) {
  const qsizetype zero = data.indexOf('\0');
  return QString::fromUtf8(zero >= 0 ? data.left(zero) : data);
}

CommandLineRequest ParseCommandLine(const QString& commandLine) {
  CommandLineRequest request;
  QStringList tokens = TokenizeCommandLine(commandLine);
  // The program's own path comes first. A lone token is dropped only when
  // it is the program's path, so a short URL handed over alone still opens.
  if (tokens.size() >= 2 || (tokens.size() == 1 && IsProgramPathToken(tokens.first()))) tokens.removeFirst();
  for (const QString& token : tokens) {
    if (!token.isEmpty() && !token.startsWith(QLatin1Char('-'))) {
      request.url = token;
      break;
    }
  }
  QString& url = request.url;
  if (url.size() > 2 && url.startsWith(QLatin1Char('"')) && url.endsWith(QLatin1Char('"'))) url = url.mid(1, url.size() - 2);
  request.externalId = NumberOf(ValueOf(tokens, QStringLiteral("-id")));
  request.parentExternalId = NumberOf(ValueOf(tokens, QStringLiteral("-parent_id")));
  request.sticky = ValueOf(tokens, QStringLiteral("-sticky")).trimmed();
  request.lock = HasFlag(tokens, "-lock");
  request.unlock = HasFlag(tokens, "-unlock");
  request.close = HasFlag(tokens, "-close");
  request.child = HasFlag(tokens, "-child");
  if (HasFlag(tokens, "-new")) request.newPage = true;
  if (HasFlag(tokens, "-current")) request.newPage = false;
  if (HasFlag(tokens, "-active")) request.activate = true;
  if (HasFlag(tokens, "-deactive")) request.activate = false;
  return request;
}

}  // namespace velm
