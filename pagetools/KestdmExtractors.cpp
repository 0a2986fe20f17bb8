#include "pagetools/KestdmExtractors.h"

namespace velm {

namespace {

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool IsAddressChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
         u == u'-' || u == u'~';
}

// The 31 characters that end an address candidate ("." is not one of them).
bool IsStop(QChar c) {
  switch (c.unicode()) {
    case u' ': case u'\r': case u'\n': case u'\t':
    case u'<': case u'>': case u'(': case u')': case u'[': case u']': case u'{': case u'}':
    case u'!': case u'~': case u'#': case u'$': case u'%': case u'^': case u'&': case u'*':
    case u'+': case u'=': case u';': case u':': case u'?': case u'/': case u',': case u'@':
    case u'\'': case u'"': case u'`':
      return true;
    default:
      return false;
  }
}

// Single characters that may stand between a number and its extension.
bool IsExtensionMarker(QChar c) {
  switch (c.unicode()) {
    case u'e': case u'x': case u'/': case u'\\': case u'-': case u'?': case u'~': case u'!':
    case u'@': case u'#': case u'$': case u'%': case u'^': case u'&': case u'*': case u':':
    case u';': case u'.': case u'>': case u',': case u'<': case u'\'': case u'"': case u'`':
      return true;
    default:
      return false;
  }
}

// Blanks and control characters at both ends removed.
QStringView TrimControls(QStringView s) {
  qsizetype from = 0, to = s.size();
  while (from < to && s[from].unicode() <= u' ') ++from;
  while (to > from && s[to - 1].unicode() <= u' ') --to;
  return s.sliced(from, to - from);
}

// One attempt at a number from `start` (1-based). `c` is left where the
// attempt ended (the first character after the last digit on success);
// `beyondEnd` tells that the attempt needed a character past the text.
struct Attempt {
  QStringView text;
  int n;
  int c;
  bool beyondEnd = false;
  char16_t number[14];  // "(ddd)ddd-dddd"
  int length = 0;

  Attempt(QStringView t, int start) : text(t), n(int(t.size())), c(start) {}

  QChar At(int p) {
    if (p < 1 || p > n) {
      beyondEnd = true;
      return QChar();
    }
    return text[p - 1];
  }
  bool Is(int p, char16_t x) { return At(p) == QChar(x); }
  bool Digit(int p) { return IsAsciiDigit(At(p)); }
  void Skip(char16_t x) {
    if (Is(c, x)) ++c;
  }
  void Put(QChar ch) { number[length++] = ch.unicode(); }
  // Takes `count` digits at c; on failure c stands on the first non-digit.
  bool Digits(int count) {
    for (int i = 0; i < count; ++i) {
      if (!Digit(c)) return false;
      Put(At(c));
      ++c;
    }
    return true;
  }

  bool Run() {
    if (Is(c, u'(')) {
      ++c;
      Put(u'(');
      Skip(u' ');
      if (!Digits(3)) return false;
      Skip(u' ');
      if (!Is(c, u')')) return false;
      ++c;
      Put(u')');
    } else if (Digit(c)) {
      for (int i = 0; i < 3; ++i)
        if (!Digit(c + i)) {
          c += i;
          return false;
        }
      Put(u'(');
      for (int i = 0; i < 3; ++i) Put(At(c + i));
      Put(u')');
      c += 3;
    } else {
      return false;
    }
    // The exchange must be set apart from the area code.
    const int mark = c;
    Skip(u' ');
    Skip(u'/');
    Skip(u'-');
    Skip(u' ');
    if (beyondEnd || !Digit(c) || c <= mark) return false;
    if (!Digits(3)) return false;
    Put(u'-');
    auto separators = [this] {
      Skip(u' ');
      Skip(u'-');
      Skip(u'/');
      Skip(u' ');
    };
    separators();
    if (!Digits(2)) return false;
    separators();
    return Digits(2);
  }
};

// Three digits at e (1-based) that end there: the last character of the
// text or a non-digit follows.
bool ThreeDigitsAt(QStringView text, int e) {
  const int n = int(text.size());
  if (e < 1 || e + 2 > n) return false;
  for (int i = 0; i < 3; ++i)
    if (!IsAsciiDigit(text[e - 1 + i])) return false;
  return e + 2 == n || !IsAsciiDigit(text[e + 2]);
}

}  // namespace

bool CheckEmail(QString& address, const QStringList* exclusions) {
  address = TrimControls(address).toString().toLower();
  while (!address.isEmpty() && (address.back() == u'.' || address.back() == u'@')) address.chop(1);
  qsizetype lead = 0;
  while (lead < address.size() && address[lead] == u'.') ++lead;
  address.remove(0, lead);

  bool afterDot = true, atSeen = false;
  int dotsAfterAt = 0;
  for (QChar c : std::as_const(address)) {
    if (c == u'@') {
      if (atSeen) return false;
      atSeen = true;
    } else if (c == u'.') {
      if (atSeen) ++dotsAfterAt;
      if (afterDot) return false;
      afterDot = true;
    } else {
      afterDot = false;
      if (!IsAddressChar(c)) return false;
    }
  }
  // An address needs a mailbox name before its "@".
  if (!atSeen || dotsAfterAt == 0 || address.startsWith(u'@')) return false;
  if (address.contains(QLatin1String(".@")) || address.contains(QLatin1String("@."))) return false;

  if (exclusions) {
    for (const QString& raw : *exclusions) {
      const QString line = raw.trimmed().toLower();
      if (line.isEmpty()) continue;
      if (line.endsWith(u'@') ? address.startsWith(line) : address.contains(line)) return false;
    }
  }
  return true;
}

QString ExtractEmail(QStringView text, int& pos, const QStringList* exclusions) {
  const int n = int(text.size());
  int i = std::max(pos, 1);
  QString candidate;
  while (i < n) {
    const qsizetype at = text.indexOf(u'@', i - 1);
    if (at < 0 || at >= n - 1) {
      i = n;
      break;
    }
    i = int(at) + 1;
    int j = 1;
    while (i - j >= 1 && j < 50 && !IsStop(text[i - j - 1])) ++j;
    int k = 1;
    while (i + k <= n && k < 50 && !IsStop(text[i + k - 1])) ++k;
    candidate = text.sliced(i - j, j + k - 1).toString();
    const bool valid = CheckEmail(candidate, exclusions);
    // Nothing before the "@": not an address, look at the next one.
    if (candidate.isEmpty() || candidate.startsWith(u'@')) {
      candidate.clear();
      ++i;
      continue;
    }
    (void)valid;  // an invalid candidate is returned too; callers check again
    break;
  }
  pos = std::min(i, n);
  return candidate;
}

QString ExtractPhone(QStringView text, int& pos) {
  if (pos < 1) pos = 1;
  const int n = int(text.size());
  while (pos <= n - 9) {
    Attempt attempt(text, pos);
    const bool found = attempt.Run();
    if (attempt.beyondEnd) {
      pos = n;
      return {};
    }
    if (found) {
      QString number = QString::fromUtf16(attempt.number, attempt.length);
      int e = attempt.c;
      if (e <= n && text[e - 1] == u' ') ++e;
      if (e <= n - 2 && text.sliced(e - 1, 3).compare(u"ext", Qt::CaseInsensitive) == 0)
        e += 3;
      else if (e <= n - 1 && text.sliced(e - 1, 2).compare(u"ex", Qt::CaseInsensitive) == 0)
        e += 2;
      else if (e <= n && IsExtensionMarker(text[e - 1]))
        ++e;
      if (e <= n && text[e - 1] == u'.') ++e;
      if (e <= n && text[e - 1] == u' ') ++e;
      // Digits that begin a number of their own (after ";", "," or a blank)
      // are that number, not an extension.
      const bool extension = ThreeDigitsAt(text, e) && !Attempt(text, e).Run();
      int c = attempt.c;
      if (extension) {
        number += u'x';
        number += text.sliced(e - 1, 3);
        c = e + 3;
      }
      pos = c + 1;
      if (pos > n - 9) pos = n;
      return number;
    }
    pos = attempt.c + 1;
  }
  pos = n;
  return {};
}

QStringList ExtractAllEmails(QStringView text, const QStringList* exclusions) {
  QStringList found;
  const int n = int(text.size());
  int pos = 1;
  while (pos < n) {
    QString candidate = ExtractEmail(text, pos, exclusions);
    if (!candidate.isEmpty() && CheckEmail(candidate, exclusions)) found << candidate;
    ++pos;
  }
  return found;
}

QStringList ExtractAllPhones(QStringView text) {
  QStringList found;
  const int n = int(text.size());
  int pos = 1;
  while (pos < n) {
    // ExtractPhone leaves pos past the number: no further step is needed.
    QString number = ExtractPhone(text, pos);
    if (number.isEmpty()) break;
    found << number;
  }
  return found;
}

}  // namespace velm
