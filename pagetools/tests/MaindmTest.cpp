// Frame walkers and source viewers on pages served over loopback, read by
// the headless engine.
#include "pagetools/Maindm.h"

#include "platform/web/HeadlessBrowser.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/TempHome.h"
#include "testsupport/WaitUntil.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using velm::web::HeadlessBrowser;

class FrameWalkerTest : public ::testing::Test {
 protected:
  // The flag is reset first so that the wait ends on this page's own event. Frames report
  // completion too, hence the test for the top document.
  void Load(const char* path) {
    loaded = false;
    QObject::connect(&browser, &velm::web::WebBrowser::DocumentComplete, &browser,
                     [this](velm::web::WebBrowser*, const QString&, bool top) { loaded = loaded || top; });
    browser.Navigate(server.url(path));
    ASSERT_TRUE(velm::test::WaitUntil([this] { return loaded; }));
  }
  // The blocks after each LF LF, in order.
  static QStringList Blocks(const QString& text) {
    // Splitting "\n\na\n\nb" gives an empty first part, then "a" and "b". The pages served must
    // not hold blank lines of their own, as these would count as extra blocks.
    QStringList blocks = text.split(QStringLiteral("\n\n"));
    EXPECT_TRUE(blocks.first().isEmpty()) << "the text starts with LF LF";
    blocks.removeFirst();
    return blocks;
  }

  velm::test::TempHome home;
  velm::test::LoopbackHttpServer server;
  HeadlessBrowser browser;
  bool loaded = false;
};

TEST_F(FrameWalkerTest, FramesetGivesTheTopThenEachFrameDepthFirst) {
  server.setPage("/top", "<html><frameset cols='50%,50%'><frame src='/f0'><frame src='/f1'></frameset></html>");
  server.setPage("/f0", "<html><body>zero<iframe src='/inner'></iframe></body></html>");
  server.setPage("/inner", "<html><body>inner</body></html>");
  server.setPage("/f1", "<html><body>one</body></html>");
  Load("/top");
  // The walkers append, so text already in the string must survive; mid(4) below steps over
  // "kept".
  QString html = "kept";
  TdmMain::CollectFramesHtml(browser.document(), html);
  ASSERT_TRUE(html.startsWith("kept\n\n"));
  const QStringList blocks = Blocks(html.mid(4));
  ASSERT_EQ(blocks.size(), 4);
  EXPECT_TRUE(blocks[0].startsWith("<html>") && blocks[0].contains("<frameset"));
  EXPECT_TRUE(blocks[1].contains("zero"));
  EXPECT_TRUE(blocks[2].contains("inner"));  // frame 0's own frame before frame 1
  EXPECT_TRUE(blocks[3].contains("one"));

  QString text;
  TdmMain::CollectFramesText(browser.document(), text);
  // The text walk gives the same four blocks, so the frameset page takes one even though it has no
  // body text.
  EXPECT_EQ(Blocks(text).size(), 4);
  EXPECT_FALSE(text.contains("<body>"));
  EXPECT_TRUE(text.contains("inner"));
}

TEST_F(FrameWalkerTest, AFrameOfAnotherSiteAddsNothingAndANullDocumentLeavesTheText) {
  // A second server has a port of its own, which makes its page another origin to the engine.
  velm::test::LoopbackHttpServer other;
  other.setPage("/x", "<html><body>foreign</body></html>");
  server.setPage("/top", QByteArray("<html><body>top<iframe src='") + other.url("/x").toUtf8() +
                             "'></iframe><iframe src='/mine'></iframe></body></html>");
  server.setPage("/mine", "<html><body>mine</body></html>");
  Load("/top");
  QString html;
  TdmMain::CollectFramesHtml(browser.document(), html);
  const QStringList blocks = Blocks(html);
  // Two blocks, not three: the foreign frame does not leave an empty one behind, and the walk goes
  // on to the frame after it.
  ASSERT_EQ(blocks.size(), 2);
  EXPECT_TRUE(blocks[1].contains("mine"));
  EXPECT_FALSE(html.contains("foreign"));

  QString untouched = "x";
  TdmMain::CollectFramesHtml({}, untouched);
  EXPECT_EQ(untouched, "x");
}

TEST_F(FrameWalkerTest, SourceFilesArePrivateAndOnlyTheLastOneIsKept) {
  server.setPage("/t", "<html><body><table><tr><td><table id=in><tr><td>cell</td></tr></table></td></tr></table>"
                       "</body></html>");
  Load("/t");
  QStringList shown;
  QString first;
  {
    // The inner block ends the module's life before the last check, which expects its destructor
    // to remove what is left. The list of paths is declared outside so that it outlives the
    // module.
    TdmMain dm;
    dm.ActiveBrowser = [this] { return &browser; };
    dm.ShowFile = [&](const QString& path) { shown << path; };
    dm.aViewSourceExecute();
    ASSERT_EQ(shown.size(), 1);
    first = shown[0];
    EXPECT_EQ(QFileInfo(first).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("cell"));

    dm.aViewSourceExecute();
    ASSERT_EQ(shown.size(), 2);
    // The first file is gone while the second exists, so each call uses a new name.
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(shown[1]));

    // Without a page: the previous file goes, nothing opens.
    dm.ActiveBrowser = [] { return nullptr; };
    dm.aViewSourceExecute();
    EXPECT_EQ(shown.size(), 2);
    EXPECT_FALSE(QFile::exists(shown[1]));
    shown << dm.SourceFileName;  // whatever it keeps for the next source goes with it
  }
  for (const QString& path : shown) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
}

// LF, CR LF and a lone CR each count as one line break. The last line gets its CR LF even if the
// text has none, a final break adds no empty line, and an empty text gives an empty file.
TEST(TextLines, LinesEndInCrLf) {
  velm::test::TempHome home;
  const QString path = home.programFolder() + "/lines.txt";
  struct Case {
    const char* text;
    QByteArray file;
  } cases[] = {{"", ""}, {"a", "a\r\n"}, {"a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd\r\n"}, {"a\n", "a\r\n"}};
  for (const Case& c : cases) {
    // All cases write to the same path, so each call must replace the former content.
    ASSERT_TRUE(velm::WriteTextLines(path, c.text));
    QFile f(path);
    // Opened without the Text flag, so the bytes are compared as they are on disk.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), c.file) << c.text;
  }
}

}  // namespace
