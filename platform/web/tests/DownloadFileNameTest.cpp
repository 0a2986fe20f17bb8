// A download's name as the server or the page chose it becomes one the user
// can trust and the file system and the save dialog take; the question shows
// a page's words as plain text.
#include "platform/web/DownloadFileName.h"
#include "platform/web/PageDownloads.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <gtest/gtest.h>

namespace velm::web {
namespace {

int Bytes(const QString& s) { return int(s.toUtf8().size()); }

TEST(DownloadFileName, LosesWhatHidesOrMovesPartsOfTheName) {
  const struct {
    QString proposed, expected;
  } cases[] = {
      {"report 2024.pdf", "report 2024.pdf"},
      {QString::fromUtf8("résumé.odt"), QString::fromUtf8("résumé.odt")},
      {QString::fromUtf8("invoice\u202Efdp.exe"), "invoicefdp.exe"},            // right-to-left override
      {QString::fromUtf8("a\u200Bb\u2066c\u200Fd.txt"), "abcd.txt"},            // zero width, isolate, mark
      {QString::fromUtf8("two\nlines\r\t\x01.txt"), "twolines.txt"},            // control characters
      {QString::fromUtf8("line\u2028para\u2029.txt"), "linepara.txt"},          // line separators
      {".bashrc", "bashrc"},
      {" ..profile", "profile"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {"dir\\file.txt", "dir_file.txt"},
      {"&lt;b&gt;x.txt", "&lt;b&gt;x.txt"},                                     // text, shown as such
      {"", "download"},
      {"...", "download"},
      {QString::fromUtf8("\u202E"), "download"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SafeDownloadFileName(c.proposed), c.expected) << c.proposed.toStdString();
}

TEST(DownloadFileName, ALongNameIsShortenedToTheFileSystemsLimitKeepingItsExtension) {
  const QString emoji = QString::fromUtf8("\U0001F600");  // four bytes, two UTF-16 units
  const struct {
    QString proposed, suffix;
  } cases[] = {
      {QString(300, 'a') + ".pdf", ".pdf"},
      {QString(200, QChar(0xE9)) + ".tar.gz", ".gz"},
      {emoji.repeated(100) + ".png", ".png"},
      {QString(300, 'b'), "bbb"},
      {"x." + QString(300, 'e'), "eee"},  // no extension that long: cut as the rest
  };
  for (const auto& c : cases) {
    const QString name = SafeDownloadFileName(c.proposed);
    SCOPED_TRACE(c.proposed.left(20).toStdString());
    EXPECT_LE(Bytes(name), kMaxDownloadNameBytes);
    EXPECT_GT(Bytes(name), kMaxDownloadNameBytes - 4);  // only what must go
    EXPECT_TRUE(name.endsWith(c.suffix)) << name.right(10).toStdString();
    EXPECT_TRUE(c.proposed.startsWith(name.left(name.size() - c.suffix.size())));
    EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name);  // no character cut in half
  }
}

TEST(DownloadQuestion, ShowsThePagesWordsAsOnePlainLine) {
  const QString question = UnaskedDownloadQuestion(
      "evil.example", QString::fromUtf8("a\u202Eb\nc\u2028d\u200Be&lt;b&gt;.txt"));
  EXPECT_EQ(question, QString::fromUtf8("The page evil.example started a download of \"ab c de&lt;b&gt;.txt\" by "
                                        "itself. Save the file?"));
  // A long name keeps its extension in sight: cut before it, and blanks
  // that would push it out of the line go.
  const struct {
    QString name, shown;
  } names[] = {
      {"report.pdf" + QString(195, ' ') + ".desktop", "report.pdf .desktop"},
      {QString(300, 'a') + ".desktop", QString(191, 'a') + QChar(0x2026) + ".desktop"},
      {QString(300, 'b'), QString(199, 'b') + QChar(0x2026)},
      {QString(200, 'c') + ".pdf", QString(195, 'c') + QChar(0x2026) + ".pdf"},
  };
  for (const auto& n : names)
    EXPECT_EQ(UnaskedDownloadQuestion("a.example", n.name),
              "The page a.example started a download of \"" + n.shown + "\" by itself. Save the file?");

  // The desktop's question box takes it as text, never as markup.
  QPointer<QMessageBox> box;
  PageDownloads::Confirm(nullptr, "Save <b>bold</b>?", [](bool) {});
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* b = qobject_cast<QMessageBox*>(w)) box = b;
  ASSERT_TRUE(box);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  bool shown = false;
  for (QLabel* label : box->findChildren<QLabel*>())
    if (label->text() == "Save <b>bold</b>?") shown = label->textFormat() == Qt::PlainText;
  EXPECT_TRUE(shown);
  delete box;
}

}  // namespace
}  // namespace velm::web
