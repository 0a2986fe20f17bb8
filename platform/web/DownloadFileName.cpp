#include "platform/web/DownloadFileName.h"

#include "platform/web/QuestionText.h"

#include <QList>
#include <QStringView>

namespace velm::web {

namespace {

// A character that is not shown, or moves or hides what follows it.
bool Unsafe(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Other_Control:       // C0, C1
    case QChar::Other_Format:        // bidirectional controls, zero-width characters
    case QChar::Other_Surrogate:     // a lone half of a pair
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    default:
      return false;
  }
}

int Utf8Bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
int OneCharacter(char32_t) { return 1; }

// What `text` measures, each character costing `cost`.
int Measure(QStringView text, int (*cost)(char32_t)) {
  int n = 0;
  for (char32_t c : text.toUcs4()) n += cost(c);
  return n;
}

// The first characters of `text` that fit in `budget`, never splitting a character.
QString Head(const QString& text, int budget, int (*cost)(char32_t)) {
  QString out;
  for (char32_t c : text.toUcs4()) {
    budget -= cost(c);
    if (budget < 0) break;
    out += QString::fromUcs4(&c, 1);
  }
  return out;
}

// `name` within `budget`: shortened before the extension, which says how the
// file opens, with `mark` where it was cut; an "extension" too long to be one
// is cut with the rest.
QString ShortenedBeforeExtension(const QString& name, int budget, int (*cost)(char32_t), const QString& mark = {}) {
  if (Measure(name, cost) <= budget) return name;
  const qsizetype dot = name.lastIndexOf(u'.');
  QString extension = dot > 0 ? name.mid(dot) : QString();
  if (Measure(extension, cost) > 32) extension.clear();
  const QString stem = extension.isEmpty() ? name : name.left(dot);
  return Head(stem, budget - Measure(extension, cost) - Measure(mark, cost), cost) + mark + extension;
}

}  // namespace

QString SafeDownloadFileName(const QString& proposed) {
  QString name;
  name.reserve(proposed.size());
  for (char32_t c : proposed.toUcs4()) {
    if (Unsafe(c)) continue;
    if (c == U'/' || c == U'\\') c = U'_';
    name += QString::fromUcs4(&c, 1);
  }
  name = name.trimmed();
  qsizetype dots = 0;
  while (dots < name.size() && (name[dots] == u'.' || name[dots].isSpace())) ++dots;
  name.remove(0, dots);
  if (name.isEmpty()) return QString::fromLatin1(kFallbackDownloadName);
  return ShortenedBeforeExtension(name, kMaxDownloadNameBytes, Utf8Bytes);
}

QString ShownDownloadFileName(const QString& name) {
  // Blanks that would push the extension out of the line go too.
  return ShortenedBeforeExtension(PlainQuestionText(name).simplified(), kMaxShownNameChars, OneCharacter,
                                  QString(QChar(0x2026)));
}

}  // namespace velm::web
