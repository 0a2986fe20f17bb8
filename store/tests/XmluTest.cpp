/*
 * Tests the small XML scanner, the escaping around it, HtmlToText and the exchange files built
 * from them. Tables pair an input with the expected text. The scanner is also compared with
 * ReferenceGetElement, a plainly written second version, on random texts, and is fed very large
 * broken ones. The exchange tests build or save a text with a name, data and version header, read
 * it back with ReadXmlExchangeText or ReadXmlExchangeFile, and split the returned block into rows
 * with XmlElements.
 */
#include "store/Xmlu.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(Xmlu, EscapeAndUnescape) {
  EXPECT_EQ(XmlEscape("a&b<c>\"d\""), "a&amp;b&lt;c&gt;&quot;d&quot;");
  // The input already holds "&lt;"; escaping its ampersand is what brings it back as text and not
  // as "<".
  EXPECT_EQ(XmlUnescape(XmlEscape("Tom & <Jerry> \"&lt;\"")), "Tom & <Jerry> \"&lt;\"");
  const struct {
    const char* in;
    const char* out;
  } kUnescape[] = {
      {"&amp;lt;", "&lt;"},  // "&amp;" goes last, so the entity text stays
      {"&LT;&Gt;&QUOT;&AMP;", "<>\"&"},
      {"&&amp;&", "&&&"},
      {"no entities", "no entities"},
      {"&unknown;", "&unknown;"},
  };
  for (const auto& c : kUnescape) EXPECT_EQ(XmlUnescape(c.in), c.out) << c.in;
}

TEST(Xmlu, AddElement) {
  QStringList l;
  // An empty value or a blank name adds nothing. A value made of blanks does count, and the name
  // is trimmed.
  XmlAddElement(l, "T", "");
  XmlAddElement(l, "  ", "value");
  EXPECT_TRUE(l.isEmpty());
  XmlAddElement(l, " T ", "a<b");
  XmlAddElement(l, "M", "   ");
  EXPECT_EQ(l, QStringList({"<T>a&lt;b</T>", "<M>   </M>"}));
}

TEST(Xmlu, GetElementCases) {
  const QString envelope =
      "<?xml version=\"1.0\" ?>\r\n<CONTENT><APP><NAME>JU</NAME>\r\n</APP>\r\n</CONTENT>";
  // Tag names match without regard to case, and the index counts from 0 over matching elements at
  // depth 0. Broken markup ahead of the wanted end tag gives an empty result, the same as an
  // element that is not there; an end tag cut short at the end of the text is still accepted.
  const struct {
    QString text;
    const char* tag;
    int index;
    QString expected;
  } kCases[] = {
      {"<A>1</A><A>2</A>", "a", 0, "1"},
      {"<A>1</A><A>2</A>", "a", 1, "2"},
      {"<A>1</A><A>2</A>", "a", 2, ""},
      {"<A>1</A><A>2</A>", "a", -1, ""},
      {"<B><A>x</A></B>", "A", 0, ""},  // only depth 0 counts
      {"<B><A>x</A></B>", "B", 0, "<A>x</A>"},
      {envelope, "CONTENT", 0, "<APP><NAME>JU</NAME>\r\n</APP>\r\n"},
      {"<a><a>1</a></a>", "a", 0, "<a>1</a>"},
      {"<a >x</A >", " a ", 0, "x"},
      {"<a\n>x</a>", "a", 0, "x"},
      {"<a href=\"u\">x</a>", "A", 0, "x"},
      {"<?xml?><#x><~y><a>1</a>", "a", 0, "1"},
      {"<a>x</a", "a", 0, "x"},                // end tag cut short at the end of the text
      {"<a/><a>1</a>", "a", 0, ""},            // self-closing tag opens an element
      {"<!-- c --><a>1</a>", "a", 0, ""},      // so does "<!"
      {"<a>1", "a", 0, ""},                    // never closed
      {"<a", "a", 0, ""},                      // start tag without ">"
      {"</x><a>1</a>", "a", 0, ""},            // closing tag with nothing open
      {"< a>1</a>", "a", 0, ""},               // empty name
      {"<a>1</b></a>", "a", 0, ""},
      {"<a>1</></a>", "a", 0, ""},
      {"<b>1</b><a>2</a>", "a", 0, "2"},
      {"<a>1</a>", "", 0, ""},
      {"", "a", 0, ""},
      {"<", "a", 0, ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(XmlGetElement(c.text, c.tag, c.index), c.expected)
        << c.text.toStdString() << " / " << c.tag << " / " << c.index;
  }
}

TEST(Xmlu, GetElementAttributes) {
  // Starts filled, to show that a call replaces the list, even when no element is found.
  QStringList attrs{"stale"};
  // Names come back in lower case and in order, double quotes are dropped but single ones kept,
  // and entities are decoded once: "&amp;lt;" gives "&lt;". The unclosed quote of E ends at the
  // ">".
  EXPECT_EQ(XmlGetElement("<a HREF=\"x y\" b = 2 c='3' d=\"&amp;lt;\"\tE=\"open>in</a>", "a", 0, &attrs), "in");
  EXPECT_EQ(attrs, QStringList({"href=x y", "b=2", "c='3'", "d=&lt;", "e=open"}));
  XmlGetElement("<b>1</b>", "a", 0, &attrs);
  EXPECT_TRUE(attrs.isEmpty());
}

// The scan written out plainly, index by index, to check the one-pass scanner.
QString ReferenceGetElement(const QString& t, QString tag, int n) {
  tag = tag.trimmed().toUpper();
  if (tag.isEmpty()) return {};
  const qsizetype L = t.size();
  int depth = 0, count = 0;
  qsizetype innerStart = -1;
  for (qsizetype p = 0; p < L - 1; ++p) {
    if (t[p] != '<') continue;
    if (t[p + 1] == '/') {
      // True when an outermost element closes and the wanted one has been opened; depth drops
      // either way. For index 1 in "<A>1</A><A>2</A>" the first close sees count 1 and is passed
      // over; the second sees 2, with innerStart at 11 and p at 12, and gives "2".
      if (depth-- == 1 && count == n + 1) {
        qsizetype gt = t.indexOf('>', p + 2);
        // An end tag without ">" runs to the end of the text, so "<a>x</a" still gives "x".
        if (gt < 0) gt = L;
        const QString name = t.mid(p + 2, gt - p - 2).trimmed().toUpper();
        if (name.isEmpty()) return {};
        if (name == tag) return t.mid(innerStart, p - innerStart);
      }
    } else if (t[p + 1] == '?' || t[p + 1] == '#' || t[p + 1] == '~') {
    } else if (depth++ == 0) {
      qsizetype e = p + 1;
      while (e < L && t[e] != ' ' && t[e] != '>' && t[e] != '\n') ++e;
      const QString name = t.mid(p + 1, e - p - 1).trimmed().toUpper();
      const qsizetype gt = t.indexOf('>', e);
      if (name.isEmpty()) return {};
      if (gt < 0) return {};
      // Jumps over the start tag, so a "<" inside its attributes is not taken for a tag.
      p = gt;
      if (name == tag) {
        if (count < n) {
          ++count;
        } else {
          ++count;
          innerStart = gt + 1;
        }
      }
    }
    // More closes than opens: in "<a>1</b></a>" depth falls to 0 at "</b>" and to -1 at "</a>".
    if (depth < 0) return {};
  }
  return {};
}

TEST(Xmlu, ScannerMatchesIndexByIndexScanOnRandomTexts) {
  const char* pieces[] = {"<a>", "</a>", "<b>", "</b>", "x", " ", "</>", "<a/>", "<?", "< ", "<a x=1>", "\n", "</a", ">"};
  // The fixed seed makes a failing round come up again on the next run.
  QRandomGenerator rng(20240613);
  for (int round = 0; round < 4000; ++round) {
    QString text;
    const int n = rng.bounded(1, 14);
    for (int i = 0; i < n; ++i) text += pieces[rng.bounded(int(std::size(pieces)))];
    for (int k = 0; k < 4; ++k) {
      ASSERT_EQ(XmlGetElement(text, "a", k), ReferenceGetElement(text, "a", k))
          << text.toStdString() << " index " << k;
    }
    // XmlElements stops at the first empty element, like the readers.
    QStringList expected;
    // Ends by itself, as an index past the last element also gives an empty text.
    for (int k = 0;; ++k) {
      const QString e = ReferenceGetElement(text, "a", k);
      if (e.isEmpty()) break;
      expected << e;
    }
    ASSERT_EQ(velm::XmlElements(text, "a"), expected) << text.toStdString();
  }
}

TEST(Xmlu, HostileTextsEndWithoutResult) {
  // At 10 MiB a scan that started over at each "<" would take far too long, though no time is
  // measured.
  const qsizetype size = 10 * 1024 * 1024;
  for (const QString& unit : {QString("<"), QString("<a"), QString("</a"), QString("<a>"), QString("<a>x</b>")}) {
    QString text;
    text.reserve(size);
    while (text.size() < size) text += unit;
    EXPECT_EQ(XmlGetElement(text, "a", 3), "") << unit.toStdString();
    EXPECT_LE(velm::XmlElements(text, "a").size(), 1) << unit.toStdString();
  }
}

TEST(Xmlu, HtmlToText) {
  // Runs of blanks shrink to one, tabs stay, and an unclosed comment or tag drops the rest. Some
  // entities become words with blanks around them: "&reg;&#153;" gives " reg " and " tm ", whose
  // touching blanks merge into " reg tm ".
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"one<br>two", "one\ntwo"},
      {"one<BR>two</TD>three", "one\ntwo\nthree"},
      {"a&nbsp;&NBSP; b", "a b"},
      {"text<!-- note", "text"},
      {"a<!-- x -->b<!-- y -->c", "abc"},
      {"<p class=x>Hello</p>  <b>world</b>", "Hello world"},
      {"cut <here", "cut "},
      {"&lt;b&gt; &amp;lt; &quot;q&quot;", "<b> &lt; \"q\""},
      {"&copy;2004&reg;&#153;", " C 2004 reg tm "},
      {"tab\tstays  \n  lines", "tab\tstays \n lines"},
  };
  for (const auto& c : kCases) EXPECT_EQ(HtmlToText(c.in), c.out) << c.in;
}

// The parts go in unescaped, so that a test can spoil one of them at a time.
QString Envelope(const QString& name, const QString& data, const QString& version, const QString& block) {
  return "<?xml version=\"1.0\" ?>\r\n<CONTENT><APP><NAME>" + name + "</NAME>\r\n<DATA>" + data +
         "</DATA>\r\n<FILE_VERSION>" + version + "</FILE_VERSION></APP>\r\n" + block + "</CONTENT>";
}

TEST(Xmlu, EnvelopeReaderMessages) {
  const QString rows = "<POPUPS>\r\n<I><T>a</T><M>1</M></I>\r\n</POPUPS>";
  // Name and data must match exactly, including case and blanks. The version is compared as text:
  // "1.0" is not "1.00". The first row has to stay the good one, as it is read again after the
  // loop.
  const struct {
    QString text;
    const char* error;
  } kCases[] = {
      {Envelope("Velmorant", "popups", "1.00", rows), ""},
      {"<?xml version=\"1.0\" ?>\r\n<APP></APP>", "Invalid file"},
      {"<CONTENT>" + rows + "</CONTENT>", "Invalid file"},
      {Envelope("velmorant", "popups", "1.00", rows), "Invalid file"},
      {Envelope(" Velmorant", "popups", "1.00", rows), "Invalid file"},
      {Envelope("Velmorant", "ads", "1.00", rows), "Invalid file"},
      {Envelope("Velmorant", "popups", "1.0", rows), "Unknown version"},
      {Envelope("Velmorant", "popups", "", rows), "Unknown version"},
      {Envelope("Velmorant", "popups", "1.00", "<ADS></ADS>"), "Invalid file"},
      {"\x01\x02 binary \xff garbage", "Invalid file"},
  };
  for (const auto& c : kCases) {
    const auto r = velm::ReadXmlExchangeText(c.text, "Velmorant", "popups", "POPUPS");
    EXPECT_EQ(r.error, c.error) << c.text.toStdString();
  }
  const auto ok = velm::ReadXmlExchangeText(kCases[0].text, "Velmorant", "popups", "POPUPS");
  EXPECT_EQ(velm::XmlElements(ok.block, "I"), QStringList{"<T>a</T><M>1</M>"});
}

TEST(Xmlu, FavoritesEnvelopeHasNoBlock) {
  const QStringList lines =
      velm::XmlExchangeLines("Velmorant", "favorites", "", {"<F><N>Work</N></F>", "<L><U>u</U></L>"});
  // The first four lines are the header; with no block name the rows follow it directly.
  EXPECT_EQ(lines.mid(4), QStringList({"<F><N>Work</N></F>", "<L><U>u</U></L>", "</CONTENT>"}));
  const auto r = velm::ReadXmlExchangeText(lines.join("\r\n"), "Velmorant", "favorites", "");
  ASSERT_TRUE(r.ok());
  // Without a block name the block is the whole content, header element included, so rows have to
  // be picked by tag.
  EXPECT_EQ(r.block, r.content);
  EXPECT_EQ(XmlGetElement(r.block, "L"), "<U>u</U>");
}

TEST(Xmlu, ExchangeFileRoundTrip) {
  QTemporaryDir dir;
  const QString path = dir.filePath("rules.xml");
  const velm::XmlExchangeKind* kind = velm::FindXmlExchangeKind(u"xray");
  ASSERT_NE(kind, nullptr);
  EXPECT_STREQ(kind->name, "JU");
  QStringList rows;
  for (const QString& t : {QString("a&b"), QString("<x>"), QString("plain")}) {
    QStringList fields;
    XmlAddElement(fields, "T", t);
    rows << "<I>" + fields.join("") + "</I>";
  }
  QString error;
  ASSERT_TRUE(velm::SaveXmlExchangeFile(path, velm::XmlExchangeLines(kind->name, kind->data, kind->block, rows), &error));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.startsWith(
      "<?xml version=\"1.0\" ?>\r\n<CONTENT><APP><NAME>JU</NAME>\r\n<DATA>xray</DATA>\r\n"
      "<FILE_VERSION>1.00</FILE_VERSION></APP>\r\n<XRAYS>\r\n<I><T>a&amp;b</T></I>\r\n"));
  EXPECT_TRUE(bytes.endsWith("</XRAYS></CONTENT>\r\n"));

  const auto r = velm::ReadXmlExchangeFile(path, "JU", "xray", "XRAYS");
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  QStringList texts;
  // Unescaping comes after the split; done earlier, the "<x>" in a row would be read as a tag.
  for (const QString& row : velm::XmlElements(r.block, "I")) texts << XmlUnescape(XmlGetElement(row, "T"));
  EXPECT_EQ(texts, QStringList({"a&b", "<x>", "plain"}));

  EXPECT_EQ(velm::ReadXmlExchangeFile(dir.filePath("missing.xml"), "JU", "xray", "XRAYS").error, "Invalid file");
  // A missing folder is not created; the save fails and fills error.
  EXPECT_FALSE(velm::SaveXmlExchangeFile(dir.filePath("no/such/folder/x.xml"), {"x"}, &error));
  EXPECT_EQ(error, "File creation failed");
}

TEST(Xmlu, HundredMegabyteFileOfJunkIsRefused) {
  QTemporaryDir dir;
  const QString path = dir.filePath("big.xml");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray chunk(1 << 20, '\0');
    QRandomGenerator rng(7);
    for (char& c : chunk) c = static_cast<char>(rng.bounded(256));
    // Nine bytes replace nine, so the chunk stays at 1 MiB and the file gets to 100 MiB.
    chunk.replace(0, 9, "<CONTENT>");  // an element that never closes
    for (int i = 0; i < 100; ++i) ASSERT_EQ(f.write(chunk), chunk.size());
  }
  EXPECT_EQ(velm::ReadXmlExchangeFile(path, "Velmorant", "popups", "POPUPS").error, "Invalid file");
}

}  // namespace
