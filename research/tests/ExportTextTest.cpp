/*
 * Checks how a grid becomes delimited text, both as a list of lines and as a saved file. The grids
 * are filled in memory and the files go into a temporary folder. A file with contents is judged in
 * one of two ways: ReadCsv, which shares no code with the exporter, splits it back into values, or
 * its bytes are compared with the lines of ExportGridLines, each in UTF-8 and ended by CR LF.
 */
#include "research/ExportGridModel.h"
#include "research/ExportText.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velm::research;

namespace {

// The first column is 11 characters at its widest, in "Bartholomew", so fixed width pads "Name"
// with 7 spaces and "Ann" with 8.
void NameCity(ExportGridModel& grid) {
  grid.AddColumn("Name");
  grid.AddColumn("City");
  grid.AppendRow({"Ann", "Rome"});
  grid.AppendRow({"Bartholomew", "Oslo"});
}

// An independent reader of RFC 4180 records (quotes doubled inside quotes);
// `skipSpaces` skips the spaces that begin a field, as readers do for ", ".
QList<QStringList> ReadCsv(const QString& text, QChar delimiter, bool skipSpaces = false) {
  QList<QStringList> records{{}};
  QString field;
  bool quoted = false;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // The delimiter ", " is split at its comma; the space after it meets an empty field and is
    // dropped, while a space inside quotes is kept.
    if (skipSpaces && c == u' ' && field.isEmpty() && !quoted) continue;
    if (quoted) {
      // A doubled quote has to be tested before a closing one: in "a""b" the second and third
      // quotes give one quote and the field goes on, to read a"b.
      if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') field += u'"', ++i;
      else if (c == u'"') quoted = false;
      else field += c;
    } else if (c == u'"') {
      quoted = true;
    } else if (c == delimiter) {
      records.back() << field, field.clear();
    } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      // Outside quotes only the pair CR LF ends a record, while a lone CR or LF joins the field.
      // The extra step of i passes the LF.
      records.back() << field, field.clear(), records.append(QStringList()), ++i;
    } else {
      field += c;
    }
  }
  // A field enters its record only at a delimiter or CR LF, so the text has to end in CR LF. That
  // last pair opens a record that nothing follows, removed here; empty text leaves no record at
  // all.
  if (records.back().isEmpty() && field.isEmpty()) records.removeLast();
  return records;
}

}  // namespace

TEST(ExportText, LinesOfEachForm) {
  ExportGridModel grid;
  NameCity(grid);
  struct Case {
    TextExportOptions options;
    QStringList lines;
  } cases[] = {
      {{"\t", true}, {"Name       \tCity", "Ann        \tRome", "Bartholomew\tOslo"}},
      {{"\t", false}, {"Name\tCity", "Ann\tRome", "Bartholomew\tOslo"}},
      {{", ", false}, {"Name, City", "Ann, Rome", "Bartholomew, Oslo"}},
      {{"", false}, {"NameCity", "AnnRome", "BartholomewOslo"}},
      {{" ", true}, {"Name        City", "Ann         Rome", "Bartholomew Oslo"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportGridLines(grid, c.options), c.lines) << c.options.delimiter.toStdString();

  ExportGridModel headerOnly;
  headerOnly.AddColumn("Name");
  EXPECT_EQ(ExportGridLines(headerOnly, {}), QStringList{"Name"});
}

TEST(ExportText, AValueWithTheDelimiterAQuoteOrALineBreakComesBackWhole) {
  ExportGridModel grid;
  grid.AddColumn("Name");
  grid.AddColumn("Note");
  grid.AppendRow({"Smith, John", "said \"hi\""});
  grid.AppendRow({"Two\r\nlines", "plain"});
  QTemporaryDir dir;
  for (const QString& delimiter : {QString(","), QString("\t")}) {
    const QString file = dir.filePath("out.csv");
    const ExportCounts counts = SaveGridText(grid, {delimiter, false}, file);
    ASSERT_TRUE(counts.ok()) << counts.error.toStdString();
    EXPECT_EQ(counts.written, 2);
    QFile in(file);
    // Opened without QIODevice::Text, which would turn the CR LF inside a value into LF.
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QList<QStringList> records = ReadCsv(QString::fromUtf8(in.readAll()), delimiter[0]);
    const QList<QStringList> expected{{"Name", "Note"}, {"Smith, John", "said \"hi\""}, {"Two\r\nlines", "plain"}};
    EXPECT_EQ(records, expected) << delimiter.toStdString();
  }
}

// Numbers written with thousands separators hold the visible character of
// the delimiter: they come back as one field, as texts do.
TEST(ExportText, EveryValueHoldingTheDelimitersCharacterIsQuoted) {
  ExportGridModel grid;
  for (const char* caption : {"Item", "Amount", "Contact", "Qty"}) grid.AddColumn(caption);
  grid.AppendRow({"Pens", "1,234.00", "Smith, John", "12"});
  grid.AppendRow({"Ink; blue", "7;5", "a|b", "-3"});
  const QList<QStringList> expected{
      {"Item", "Amount", "Contact", "Qty"}, {"Pens", "1,234.00", "Smith, John", "12"}, {"Ink; blue", "7;5", "a|b", "-3"}};
  struct Case {
    QString delimiter;
    // The reader splits on a single character even where the delimiter has two, so "1,234.00" must
    // be quoted for ", " as well, though no space follows its comma.
    QChar readerSplitsOn;
  } cases[] = {{",", ','}, {", ", ','}, {"; ", ';'}, {"\t", '\t'}};
  QTemporaryDir dir;
  for (const Case& c : cases) {
    const QString file = dir.filePath("out.csv");
    ASSERT_TRUE(SaveGridText(grid, {c.delimiter, false}, file).ok());
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(in.readAll());
    EXPECT_EQ(ReadCsv(text, c.readerSplitsOn, c.delimiter.endsWith(' ')), expected)
        << c.delimiter.toStdString() << "\n" << text.toStdString();
  }
  // A value without the delimiter's characters stays as it was.
  EXPECT_EQ(ExportGridLines(grid, {", ", false}).at(1), "Pens, \"1,234.00\", \"Smith, John\", 12");
}

TEST(ExportText, FilesOfEmptyGridsAndUnwritableFolders) {
  QTemporaryDir dir;
  ExportGridModel none;
  const QString file = dir.filePath("empty.txt");
  EXPECT_TRUE(SaveGridText(none, {}, file).ok());
  // Without columns there is no caption line either, so not even a CR LF is written.
  EXPECT_EQ(QFile(file).size(), 0);

  ExportGridModel grid;
  NameCity(grid);
  const ExportCounts failed = SaveGridText(grid, {}, dir.filePath("missing/folder/out.txt"));
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.written, 0);
  EXPECT_EQ(ExportCountsText({2, 1, {}}), "2 row(s) written, 1 skipped.");
}

TEST(ExportText, FileHoldsTheLinesInUtf8WhateverTheValues) {
  const QChar high(0xd83d), low(0xde00);  // the halves of one emoji
  ExportGridModel grid;
  grid.AddColumn("Name");
  grid.AddColumn("Note");
  grid.AppendRow({"\u00e9\u20ac", "say \"hi\""});
  grid.AppendRow({QString(high) + low, QString("end") + high});  // a pair, a lone half at the line's end
  // With the delimiter "" this line reads a, emoji, b, so the file matches only if the two halves
  // are encoded together; encoding value by value would break the pair.
  grid.AppendRow({QString("a") + high, QString(low) + "b"});      // halves meeting only without a delimiter
  grid.AppendRow({QString(low), "x\r\ny"});
  grid.AppendRow({"short row"});
  grid.AppendRow({QString(400000, QChar(0x20ac)), "after a value longer than a write"});
  QTemporaryDir dir;
  for (const TextExportOptions& options : {TextExportOptions{"", false}, {"\t", true}, {", ", true}}) {
    const QString file = dir.filePath("out.txt");
    ASSERT_TRUE(SaveGridText(grid, options, file).ok());
    QByteArray expected;
    for (const QString& line : ExportGridLines(grid, options)) expected += line.toUtf8() + "\r\n";
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE, so a failure prints the options and not more than a megabyte of
    // text.
    EXPECT_TRUE(in.readAll() == expected) << options.delimiter.toStdString() << options.fixedWidth;
  }

  // Fixed width counts the quotes a value is written with.
  ExportGridModel quoted;
  quoted.AddColumn("A");
  quoted.AddColumn("B");
  quoted.AppendRow({"a\"b", "c"});
  // The value a"b has 3 characters but is written as "a""b" with 6, so the caption "A" gets 5
  // spaces.
  EXPECT_EQ(ExportGridLines(quoted, {",", true}), (QStringList{"A     ,B", "\"a\"\"b\",c"}));
}
