/*
 * Prepares two kinds of text for the engine: whole SQL statements and record filters. Both are cut
 * into tokens by the same tokenizer. RewriteSql then walks the tokens once, copying them out while
 * it collects table names, numbers the parameters and replaces boolean literals. ParseFilter
 * instead runs a small recursive parser that builds a new condition from looked-up field names and
 * keeps the values apart as binds. Malformed text ends in an EADSDatabaseError, with kErrBadSql
 * for statements and kErrBadFilter for filters.
 */
#include "platform/ads/AdsSql.h"
#include "platform/ads/AdsError.h"
#include "platform/ads/Sqlite.h"
#include <QSet>

namespace velm::ads {
namespace {

// End is never made by Tokenize; FilterParser appends it as a stop mark.
enum class Tok { Space, Ident, Quoted, String, Number, Param, Punct, Comment, End };
struct Token {
  Tok kind;
  QString text;
};

bool IsIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool IsIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// The tokens cover the text without gaps, and quoted ones keep their quotes, so joining all of
// them gives the input back. RewriteSql relies on this to leave alone what it does not change.
// `what` opens the error message when a comment or quote has no end.
std::vector<Token> Tokenize(const QString& s, const QString& what) {
  std::vector<Token> out;
  int i = 0;
  const int n = s.size();
  while (i < n) {
    const QChar c = s[i];
    int j = i + 1;
    Tok kind;
    if (c.isSpace()) {
      while (j < n && s[j].isSpace()) ++j;
      kind = Tok::Space;
    } else if (c == QLatin1Char('-') && j < n && s[j] == QLatin1Char('-')) {
      while (j < n && s[j] != QLatin1Char('\n')) ++j;
      kind = Tok::Comment;
    } else if (c == QLatin1Char('/') && j < n && s[j] == QLatin1Char('*')) {
      int end = s.indexOf(QStringLiteral("*/"), j + 1);
      if (end < 0) throw EADSDatabaseError(what + QStringLiteral(": unterminated comment"), kErrBadSql);
      j = end + 2;
      kind = Tok::Comment;
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`')) {
      const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
      for (;;) {
        if (j >= n) throw EADSDatabaseError(what + QStringLiteral(": unterminated quoted text"), kErrBadSql);
        if (s[j] == close) {
          // A doubled quote stands for one quote character and does not end the token: 'it''s' is
          // a single String. Brackets have no such escape, so the first "]" closes.
          if (close != QLatin1Char(']') && j + 1 < n && s[j + 1] == close) { j += 2; continue; }
          ++j;
          break;
        }
        ++j;
      }
      kind = c == QLatin1Char('\'') ? Tok::String : Tok::Quoted;
    } else if (c.isDigit() || (c == QLatin1Char('.') && j < n && s[j].isDigit())) {
      while (j < n && (s[j].isDigit() || s[j] == QLatin1Char('.'))) ++j;
      // The exponent is taken only when a digit follows the "e" and its optional sign. "1e-5" is
      // one number, while "12e" gives the number 12 and the identifier e.
      if (j < n && (s[j] == QLatin1Char('e') || s[j] == QLatin1Char('E'))) {
        int k = j + 1;
        if (k < n && (s[k] == QLatin1Char('+') || s[k] == QLatin1Char('-'))) ++k;
        if (k < n && s[k].isDigit()) {
          j = k;
          while (j < n && s[j].isDigit()) ++j;
        }
      }
      kind = Tok::Number;
    } else if (c == QLatin1Char(':') && j < n && IsIdentStart(s[j])) {
      while (j < n && IsIdentChar(s[j])) ++j;
      kind = Tok::Param;
    } else if (IsIdentStart(c)) {
      while (j < n && IsIdentChar(s[j])) ++j;
      kind = Tok::Ident;
    } else {
      static const QStringList two = {QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>"),
                                      QStringLiteral("!="), QStringLiteral("=="), QStringLiteral("||")};
      if (j < n && two.contains(s.mid(i, 2))) ++j;
      kind = Tok::Punct;
    }
    out.push_back({kind, s.mid(i, j - i)});
    i = j;
  }
  return out;
}

// Takes the outer quotes off and turns doubled inner quotes into single ones: 'it''s' becomes
// it's. Bracketed names only lose their brackets.
QString Unquote(const QString& t) {
  if (t.size() < 2) return t;
  QString inner = t.mid(1, t.size() - 2);
  const QChar q = t[0];
  if (q == QLatin1Char('\'') || q == QLatin1Char('"') || q == QLatin1Char('`'))
    inner.replace(QString(2, q), QString(q));
  return inner;
}

// Expects the word in upper case. RewriteSql uses it to see where a FROM list ends, and exempts AS
// and several join words there itself.
bool IsKeyword(const QString& up) {
  static const QSet<QString> kw = {
      QStringLiteral("WHERE"), QStringLiteral("GROUP"), QStringLiteral("ORDER"), QStringLiteral("HAVING"),
      QStringLiteral("ON"), QStringLiteral("USING"), QStringLiteral("LIMIT"), QStringLiteral("UNION"),
      QStringLiteral("SET"), QStringLiteral("JOIN"), QStringLiteral("LEFT"), QStringLiteral("RIGHT"),
      QStringLiteral("INNER"), QStringLiteral("OUTER"), QStringLiteral("CROSS"), QStringLiteral("NATURAL"),
      QStringLiteral("FULL"), QStringLiteral("AS"), QStringLiteral("VALUES"), QStringLiteral("SELECT"),
      QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT"), QStringLiteral("FROM")};
  return kw.contains(up);
}

}  // namespace

// Tables are recognised by position alone: expectTable says that the next name is a table, and
// inFromList with fromDepth says whether a comma leads to another one. For "select * from a, b x
// where id=:U and k=:u" the tables are a and b, paramNames holds just "U", and the text ends in
// "id=?1 and k=?1".
RewrittenSql RewriteSql(const QString& sql) {
  const QString what = QStringLiteral("SQL statement");
  const std::vector<Token> toks = Tokenize(sql, what);
  RewrittenSql r;
  QSet<QString> seenTables;
  QString out;
  out.reserve(sql.size() + 16);

  bool expectTable = false;
  bool inFromList = false;
  int depth = 0, fromDepth = 0;
  bool firstWord = true;
  QString prevSignificant;   // previous non-space token text

  for (size_t k = 0; k < toks.size(); ++k) {
    const Token& t = toks[k];
    if (t.kind == Tok::Space || t.kind == Tok::Comment) {
      // A comment becomes one space, so that the words on both sides of it do not run together.
      out += t.kind == Tok::Space ? t.text : QStringLiteral(" ");
      continue;
    }
    const QString up = t.text.toUpper();
    if (firstWord && t.kind == Tok::Ident) {
      r.isSelect = up == QLatin1String("SELECT") || up == QLatin1String("WITH") ||
                   up == QLatin1String("PRAGMA") || up == QLatin1String("EXPLAIN");
      firstWord = false;
    }
    // Next significant token, to tell a function call `true(` from a literal.
    QString next;
    for (size_t m = k + 1; m < toks.size(); ++m)
      if (toks[m].kind != Tok::Space && toks[m].kind != Tok::Comment) { next = toks[m].text; break; }

    if (t.kind == Tok::Punct) {
      if (t.text == QLatin1String("(")) {
        ++depth;
        if (expectTable) expectTable = false;   // sub-select: its own FROM will be seen
      } else if (t.text == QLatin1String(")")) {
        --depth;
        // A list ends with the parenthesis it stands in. In "select (select max(x) from a), b from
        // c" the depth falls from 1 to 0 after a, so the comma before b announces no table.
        if (inFromList && depth < fromDepth) inFromList = false;
      } else if (t.text == QLatin1String(",") && inFromList && depth == fromDepth) {
        expectTable = true;
      }
      out += t.text;
    } else if (t.kind == Tok::Param) {
      // Names are upper-cased, so spellings that differ only in letter case share one entry. The
      // number after "?" is the entry's index plus one, which ties the engine's parameter numbers
      // to the order of paramNames.
      const QString name = t.text.mid(1).toUpper();
      int idx = r.paramNames.indexOf(name);
      if (idx < 0) {
        r.paramNames << name;
        idx = r.paramNames.size() - 1;
      }
      out += QLatin1Char('?') + QString::number(idx + 1);
    } else if (t.kind == Tok::Ident || t.kind == Tok::Quoted) {
      const bool plainIdent = t.kind == Tok::Ident;
      // Only an unquoted word acts as a keyword here; a quoted "from" is treated as a name.
      if (plainIdent && (up == QLatin1String("FROM") || up == QLatin1String("JOIN") ||
                         up == QLatin1String("UPDATE") || up == QLatin1String("INTO"))) {
        expectTable = true;
        if (up == QLatin1String("FROM")) {
          inFromList = true;
          fromDepth = depth;
        }
        out += t.text;
      } else if (expectTable) {
        const QString name = plainIdent ? t.text : Unquote(t.text);
        // Each table is listed once, compared without letter case and kept in its first spelling.
        // The statement itself keeps the name as written, quotes included.
        if (!seenTables.contains(name.toLower())) {
          seenTables.insert(name.toLower());
          r.tables << name;
        }
        expectTable = false;
        out += t.text;
      } else {
        // WHERE, GROUP, ORDER and the like close the list at its own depth; otherwise the comma in
        // "order by a, b" would make b a table. The exempted words may stand between two tables,
        // so they keep it open.
        if (plainIdent && inFromList && depth == fromDepth && IsKeyword(up) && up != QLatin1String("AS") &&
            up != QLatin1String("JOIN") && up != QLatin1String("LEFT") && up != QLatin1String("OUTER") &&
            up != QLatin1String("INNER") && up != QLatin1String("CROSS"))
          inFromList = false;
        // TRUE and FALSE become 1 and 0 only where they can be values. After a dot or AS, or
        // before a dot or "(", they are names and stay as written.
        const bool literal = plainIdent && (up == QLatin1String("TRUE") || up == QLatin1String("FALSE")) &&
                             prevSignificant != QLatin1String(".") && next != QLatin1String("(") &&
                             next != QLatin1String(".") && prevSignificant.toUpper() != QLatin1String("AS");
        out += literal ? (up == QLatin1String("TRUE") ? QStringLiteral("1") : QStringLiteral("0")) : t.text;
      }
    } else {
      out += t.text;
    }
    prevSignificant = t.text;
  }
  r.sql = out;
  return r;
}

// ---- filters ----------------------------------------------------------

namespace {

// A recursive descent parser: Or calls And, And calls Unary, and Unary calls Comparison or, for a
// parenthesis, Or again. Each returns finished SQL text. Comparisons are read from left to right
// and each adds one "?" and one bind, so the order of binds_ matches the marks. One object parses
// one filter.
class FilterParser {
 public:
  FilterParser(const QString& text, const FieldLookup& lookup, const QString& table)
      : lookup_(lookup), table_(table), text_(text) {
    std::vector<Token> all;
    try {
      all = Tokenize(text, QStringLiteral("bad text"));
    } catch (const EADSDatabaseError& e) {
      // Tokenizer errors are rethrown as filter errors, so the caller gets kErrBadFilter and a
      // message with the filter and the table.
      throw Fail(e.Message());
    }
    for (Token& t : all) {
      if (t.kind == Tok::Comment) throw Fail(QStringLiteral("comments are not part of a filter"));
      if (t.kind != Tok::Space) toks_.push_back(t);
    }
    // The stop mark lets Peek read without a bounds check. Value may step past it, but then throws
    // before anything peeks again.
    toks_.push_back({Tok::End, QString()});
  }

  SqlCondition Parse() {
    SqlCondition c;
    // Only the stop mark is there, so an empty or blank filter gives a default condition instead
    // of an error.
    if (toks_.size() == 1) return c;
    c.sql = Or();
    // Catches leftovers after a complete condition, such as the ")" in "a=1)" or the second
    // comparison in "a=1 b=2".
    if (Peek().kind != Tok::End) throw Fail(QStringLiteral("unexpected \"%1\"").arg(Peek().text));
    c.binds = std::move(binds_);
    return c;
  }

 private:
  EADSDatabaseError Fail(const QString& why) const {
    return EADSDatabaseError(QStringLiteral("Invalid filter \"%1\" on table %2: %3").arg(text_, table_, why),
                             kErrBadFilter);
  }
  const Token& Peek() const { return toks_[pos_]; }
  bool AcceptWord(const char* w) {
    // Only unquoted words match, so a field called "or" can still be named in quotes.
    if (Peek().kind == Tok::Ident && Peek().text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool AcceptPunct(const char* p) {
    if (Peek().kind == Tok::Punct && Peek().text == QLatin1String(p)) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Every OR and AND gets its own parentheses, which fixes the grouping in the SQL. With
  // identifier quoting left out, "a=1 or b=2 and c=3" becomes "(a IS ? OR (b IS ? AND c IS ?))".
  QString Or() {
    QString s = And();
    while (AcceptWord("or")) s = QLatin1Char('(') + s + QStringLiteral(" OR ") + And() + QLatin1Char(')');
    return s;
  }
  QString And() {
    QString s = Unary();
    while (AcceptWord("and")) s = QLatin1Char('(') + s + QStringLiteral(" AND ") + Unary() + QLatin1Char(')');
    return s;
  }
  QString Unary() {
    // No parentheses are needed, because NOT binds looser than IS and tighter than AND in the
    // engine's SQL.
    if (AcceptWord("not")) return QStringLiteral("NOT ") + Unary();
    if (AcceptPunct("(")) {
      QString s = Or();
      if (!AcceptPunct(")")) throw Fail(QStringLiteral("missing \")\""));
      return QLatin1Char('(') + s + QLatin1Char(')');
    }
    return Comparison();
  }
  QString Comparison() {
    const Token f = Peek();
    if (f.kind != Tok::Ident && f.kind != Tok::Quoted) throw Fail(QStringLiteral("a field name is expected"));
    const QString name = f.kind == Tok::Quoted ? Unquote(f.text) : f.text;
    QString stored;
    char kind = 's';
    // Unquoted true and false are values, so "true = a" is refused here; in quotes they can name a
    // field.
    if (f.kind == Tok::Ident && (name.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                                 name.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0))
      throw Fail(QStringLiteral("a field name is expected"));
    // The lookup supplies the stored name and the kind of the field. Only that stored name,
    // quoted, goes into the SQL, never the filter's own spelling.
    if (!lookup_(name, &stored, &kind)) throw Fail(QStringLiteral("unknown field \"%1\"").arg(name));
    ++pos_;
    const Token op = Peek();
    static const QStringList ops = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),
                                    QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">="),
                                    QStringLiteral("!=")};
    if (op.kind != Tok::Punct || !ops.contains(op.text)) throw Fail(QStringLiteral("a comparison is expected"));
    ++pos_;
    QVariant value = Value(kind);
    const QString col = QuoteIdent(stored);
    binds_.push_back(value);
    const QString p = QStringLiteral("?");
    // Two-valued logic as the engine's filters have it: a NULL field never
    // equals a value, and NOT(...) of that is true.
    if (op.text == QLatin1String("=")) return col + QStringLiteral(" IS ") + p;
    if (op.text == QLatin1String("<>") || op.text == QLatin1String("!="))
      return QStringLiteral("(") + col + QStringLiteral(" IS NOT ") + p + QStringLiteral(")");
    // With a NULL field the comparison yields NULL, which IFNULL turns into 0. So "a<5" rejects
    // such a row and "not a<5" accepts it; a bare NULL would reject it in both cases.
    return QStringLiteral("IFNULL(") + col + QLatin1Char(' ') + op.text + QLatin1Char(' ') + p +
           QStringLiteral(", 0)");
  }
  QVariant Value(char kind) {
    const Token v = Peek();
    ++pos_;
    bool negative = false;
    Token num = v;
    if (v.kind == Tok::Punct && v.text == QLatin1String("-")) {
      negative = true;
      num = Peek();
      ++pos_;
      if (num.kind != Tok::Number) throw Fail(QStringLiteral("a number is expected after \"-\""));
    }
    if (num.kind == Tok::Number) {
      bool ok = false;
      // Digits without a point or exponent bind as a 64-bit integer. If they exceed its range, the
      // conversion fails and the value is read as a double below. "1.2.3" is one token too, and
      // ends as a bad number there.
      if (!num.text.contains(QLatin1Char('.')) && !num.text.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        qint64 i = num.text.toLongLong(&ok, 10);   // leading zeros are decimal
        if (ok) return QVariant(negative ? -i : i);
      }
      double d = num.text.toDouble(&ok);
      if (!ok) throw Fail(QStringLiteral("bad number \"%1\"").arg(num.text));
      return QVariant(negative ? -d : d);
    }
    if (v.kind == Tok::String) {
      QString s = Unquote(v.text);
      // For kind 's' trailing spaces are cut from the literal, so 'ab  ' binds as "ab" and a
      // literal of blanks as empty text. Other kinds keep the text as written.
      if (kind == 's') {
        while (s.endsWith(QLatin1Char(' '))) s.chop(1);
      }
      return QVariant(s);
    }
    if (v.kind == Tok::Ident) {
      if (v.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return QVariant(qint64(1));
      if (v.text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return QVariant(qint64(0));
    }
    throw Fail(v.kind == Tok::End ? QStringLiteral("a value is expected")
                                  : QStringLiteral("bad value \"%1\"").arg(v.text));
  }

  // Held by reference, so the lookup must outlive the parser. ParseFilter ensures this by using
  // the parser as a temporary within one expression.
  const FieldLookup& lookup_;
  QString table_, text_;
  std::vector<Token> toks_;
  size_t pos_ = 0;
  std::vector<QVariant> binds_;
};

}  // namespace

SqlCondition ParseFilter(const QString& filter, const FieldLookup& lookup, const QString& table) {
  return FilterParser(filter, lookup, table).Parse();
}

}  // namespace velm::ads
