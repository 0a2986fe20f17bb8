// The file codecs without tables: the cipher and stamp, the XML file's
// values read back exactly, the bookmark files of other browsers.
#include "favorites/FavoritesCipher.h"
#include "favorites/FavoritesHtmlFile.h"
#include "favorites/FavoritesXmlFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>

namespace velm::test {
namespace {

using namespace velm::favorites;

const QString kKey = QString::fromLatin1(kDefaultLoginCipherKey);

// The tree as indented text: title, "/" for folders, the address, log-in
// values and settings, so a whole tree compares in one line of a test.
QString Picture(const std::vector<FavoriteFileItem>& items, int depth = 0) {
  QString out;
  for (const FavoriteFileItem& i : items) {
    out += QString(depth * 2, u' ') + i.title + (i.folder ? QStringLiteral("/") : QStringLiteral(" -> ") + i.url);
    if (i.login) out += QStringLiteral(" [") + i.login->login + u'|' + i.login->password + u']';
    if (i.icon) out += QStringLiteral(" icon:%1").arg(i.icon->size());
    const QString s = SettingsLine(i.settings, false);
    if (!s.isEmpty()) out += u' ' + s;
    out += u'\n' + Picture(i.children, depth + 1);
  }
  return out;
}

TEST(FavoritesCipher, IsItsOwnInverseForEveryValueAtEveryKeyPosition) {
  // Position i meets key character i % 30 with the value i / 30: every pair once.
  QString text;
  for (int i = 0; i < 256 * 30; ++i) text += QChar(char16_t(i / 30));
  const QString once = CipherLoginText(text, kKey);
  ASSERT_EQ(once.size(), text.size());
  for (int i = 0; i < text.size(); ++i) ASSERT_EQ(once[i].unicode() & 0xFFF0, text[i].unicode() & 0xFFF0) << i;
  EXPECT_EQ(CipherLoginText(once, kKey), text);
  EXPECT_EQ(CipherLoginText(QString(), kKey), QString());
  // The key repeats after 30 characters; digits can turn into "<".
  const QString same = CipherLoginText(QString(60, u'a'), kKey);
  EXPECT_EQ(same.left(30), same.mid(30));
  EXPECT_EQ(CipherLoginText(QStringLiteral("0"), kKey), QStringLiteral("<"));
  // Another key gives another text; an empty key is the default one.
  EXPECT_NE(CipherLoginText(QStringLiteral("secret"), QStringLiteral("another key")), CipherLoginText(QStringLiteral("secret"), kKey));
  EXPECT_EQ(CipherLoginText(QStringLiteral("secret"), QString()), CipherLoginText(QStringLiteral("secret"), kKey));
}

TEST(FavoritesCipher, StampGivesTheMomentOnlyWhenItIsARealPastOne) {
  const QDateTime now(QDate(2026, 12, 13), QTime(20, 0, 0));
  const QDateTime midnight30(QDate(2002, 12, 30), QTime(0, 0));
  const struct {
    const char* digits;
    QDateTime expected;
  } cases[] = {
      {"20021220153007", QDateTime(QDate(2002, 12, 20), QTime(15, 30, 7))},
      {"20021230250000", midnight30},  // hour 25: the date alone
      {"20021230236000", midnight30},  // minute 60
      {"20020230120000", now},         // 30 February
      {"20001220153007", now},         // year 2000
      {"21001220153007", now},         // year 2100
      {"20021320153007", now},         // month 13
      {"20021200153007", now},         // day 0
      {"20271220153007", now},         // later than now
      {"2002122015", QDateTime(QDate(2002, 12, 20), QTime(15, 0))},  // short: the missing pieces count as 0
      {"", now},
      {"x0021220153007", now},
  };
  for (const auto& c : cases) {
    const QString stamp = CipherLoginText(QString::fromLatin1(c.digits), kKey);
    EXPECT_EQ(ReadFavoritesStamp(stamp, now, kKey), c.expected) << c.digits;
  }
  const QDateTime written(QDate(2024, 2, 29), QTime(23, 59, 58));
  EXPECT_EQ(ReadFavoritesStamp(MakeFavoritesStamp(written, kKey), now, kKey), written);
  // A stamp of another key is unreadable.
  EXPECT_EQ(ReadFavoritesStamp(MakeFavoritesStamp(written, QStringLiteral("other")), now, kKey), now);
}

FavoriteFileItem Link(const QString& title, const QString& url) {
  FavoriteFileItem i;
  i.title = title;
  i.url = url;
  i.order = 0;
  return i;
}

TEST(FavoritesXmlFile, LogInValuesThatCipherIntoMarkupOrControlCodesReadBackWhole) {
  FavoriteFileItem link = Link(QStringLiteral("Bank <&> \"'"), QStringLiteral("https://bank.example/?a=1&b=\"2\""));
  link.login = std::make_shared<FavoriteFileLogin>();
  // Digits cipher into "<" ">" and friends; low control codes into code 0.
  link.login->login = QStringLiteral("0123456789<>&\"");
  link.login->password = QString::fromUtf16(u"p\x01\x0c\x0d\x0e\x0f\x00\x09ä€𝄞");
  link.login->forms.push_back({QStringLiteral("0"), {{QStringLiteral("password"), QStringLiteral("INPUT"), QStringLiteral("2"),
                                                      QStringLiteral("pw"), QStringLiteral("0<1"), true, {}}}});
  link.icon = QByteArray("\x89PNG\r\n\x1a\n", 8);
  link.settings[0] = 4;
  link.settings[3] = 1;
  link.settings[kPrivateSetting] = 1;
  const QString text = FavoritesXmlLines({link}, MakeFavoritesStamp(QDateTime::currentDateTime(), kKey), kKey).join(QStringLiteral("\r\n"));
  EXPECT_FALSE(text.contains(QChar(0)));
  const FavoritesXmlRead r = ReadFavoritesXmlText(text, kKey, QDateTime::currentDateTime());
  ASSERT_EQ(r.error, QString());
  ASSERT_EQ(r.items.size(), 1u);
  const FavoriteFileItem& back = r.items[0];
  EXPECT_EQ(back.title, link.title);
  EXPECT_EQ(back.url, link.url);
  ASSERT_TRUE(back.login);
  EXPECT_EQ(back.login->login, link.login->login);
  EXPECT_EQ(back.login->password, link.login->password);
  EXPECT_EQ(back.login->forms.at(0).elements.at(0).value, QStringLiteral("0<1"));
  EXPECT_EQ(back.icon, link.icon);
  EXPECT_EQ(Picture(r.items), Picture({link}));
}

TEST(FavoritesXmlFile, EnvelopeAndValuesFollowTheFileRules) {
  const auto read = [](const QString& app, const QString& items = {}) {
    return ReadFavoritesXmlText(QStringLiteral("<?xml version=\"1.0\" ?>\r\n<CONTENT><APP>") + app + QStringLiteral("</APP>") + items +
                                    QStringLiteral("</CONTENT>"),
                                kKey, QDateTime::currentDateTime());
  };
  const QString good = QStringLiteral("<NAME>Velmorant</NAME><DATA>favorites</DATA><FILE_VERSION>1.00</FILE_VERSION>");
  EXPECT_EQ(read(good).error, QString());
  EXPECT_EQ(read(QStringLiteral("<NAME>velmorant</NAME><DATA>favorites</DATA><FILE_VERSION>1.00</FILE_VERSION>")).error, "Invalid file");
  EXPECT_EQ(read(QStringLiteral("<NAME>Velmorant</NAME><DATA>aliases</DATA><FILE_VERSION>1.00</FILE_VERSION>")).error, "Invalid file");
  EXPECT_EQ(read(QStringLiteral("<NAME>Velmorant</NAME><DATA>favorites</DATA><FILE_VERSION>2.00</FILE_VERSION>")).error, "Unknown version");
  EXPECT_EQ(ReadFavoritesXmlText(QStringLiteral("not a file"), kKey, QDateTime()).error, "Invalid file");
  // Settings: a bad logical value stops that item's settings at that field.
  const FavoritesXmlRead r = read(good, QStringLiteral("<I><TITLE>a</TITLE><IS_FOLDER>x</IS_FOLDER><URL>u</URL><SETTINGS>"
                                                       "<RG>3</RG><GR>tr</GR><NP>maybe</NP><NS>f</NS></SETTINGS></I>"));
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_FALSE(r.items[0].folder);
  EXPECT_EQ(SettingsLine(r.items[0].settings, false), "<RG>3</RG><GR>True</GR>");
  EXPECT_EQ(r.problems.size(), 1);
}

TEST(FavoritesXmlFile, TheShippedDefaultBookmarksReadWhole) {
  QFile f(QStringLiteral(VELM_SOURCE_DIR "/resources/defaults/default_bookmarks.xml"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const FavoritesXmlRead r = ReadFavoritesXmlText(QString::fromUtf8(f.readAll()), kKey, QDateTime::currentDateTime());
  EXPECT_EQ(r.error, QString());
  EXPECT_EQ(CountFavoriteItems(r.items), 14);
  EXPECT_TRUE(r.problems.isEmpty());
}

// A bookmark export as browsers write it today: attributes after the address,
// data-URI icons, entities, <HR>, descriptions, a bar folder three levels deep.
const char* kBrowserExport = R"(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<!-- This is an automatically generated file.
     It will be read and overwritten.
     DO NOT EDIT! -->
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'self'; script-src 'none'; img-src data: *; object-src 'none'"></meta>
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks Menu</H1>

<DL><p>
    <DT><A HREF="https://journals.example.org/search?q=a&amp;b=%22c%22" ADD_DATE="1700000000" LAST_MODIFIED="1700000001" ICON="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==">Journals &amp; Papers &lt;2024&gt; &#8211; &quot;open&quot; &#39;access&#39;</A>
    <DD>A description that is no favourite
    <HR>
    <DT><H3 ADD_DATE="1600000000" LAST_MODIFIED="1600000002" PERSONAL_TOOLBAR_FOLDER="true">Bookmarks Toolbar</H3>
    <DL><p>
        <DT><H3 ADD_DATE="1600000000">Статьи — Recherche</H3>
        <DL><p>
            <DT><A HREF="https://ru.example/статья?x=1" ADD_DATE="1600000003">Статья о &laquo;данных&raquo;</A>
            <DT><A href='https://single.example/' icon_uri="https://single.example/favicon.ico">Single quotes</a>
        </DL><p>
        <DT><A HREF="https://toolbar.example/">Toolbar link</A>
    </DL><p>
    <DT><H3>Empty folder</H3>
    <DL><p>
    </DL><p>
</DL>
)";

TEST(FavoritesHtmlFile, ReadsABrowserExportWithoutLoss) {
  const QDateTime now = QDateTime::currentDateTime();
  const FavoritesHtmlRead r = ReadFavoritesHtmlText(QString::fromUtf8(kBrowserExport), kKey, now);
  EXPECT_EQ(Picture(r.items).toStdString(),
            "Journals & Papers <2024> – \"open\" 'access' -> https://journals.example.org/search?q=a&b=%22c%22 icon:70\n"
            "Bookmarks Toolbar/\n"
            "  Статьи — Recherche/\n"
            "    Статья о «данных» -> https://ru.example/статья?x=1\n"
            "    Single quotes -> https://single.example/\n"
            "  Toolbar link -> https://toolbar.example/\n"
            "Empty folder/\n");
  EXPECT_EQ(r.created, now);
  EXPECT_EQ(r.items[0].created, QDateTime::fromSecsSinceEpoch(1700000000));
  // Each item has its own date, or none.
  EXPECT_EQ(r.items[1].created, QDateTime::fromSecsSinceEpoch(1600000000));
  EXPECT_EQ(r.items[1].children[0].children[0].created, QDateTime::fromSecsSinceEpoch(1600000003));
  EXPECT_FALSE(r.items[1].children[0].children[1].created);
  EXPECT_FALSE(r.items[1].children[1].created);
  // The heading is a folder only for the import of other browsers' files.
  BookmarkReadOptions import;
  import.headingsAsFolders = true;
  const FavoritesHtmlRead imported = ReadFavoritesHtmlText(QString::fromUtf8(kBrowserExport), kKey, now, import);
  ASSERT_EQ(imported.items.size(), 1u);
  EXPECT_EQ(imported.items[0].title, "Bookmarks Menu");
  EXPECT_EQ(imported.items[0].children.size(), 3u);
}

TEST(FavoritesHtmlFile, ReadsTheDeclaredCharacterSetAndOldUnescapedFiles) {
  QStringEncoder cp1251("windows-1251");
  ASSERT_TRUE(cp1251.isValid());
  const QString text = QStringLiteral(
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">\r\n<H1>x</H1>\r\n<DL><p>\r\n"
      "    <DT><A HREF=\"http://a/\">Привет</a>\r\n"
      // Older files wrote titles as they stood; an address is cut at a quote.
      "    <DT><A HREF=\"http://b/?q=\"x\" guid=\"g\">a<b & c</a>\r\n</DL><p>\r\n");
  const QByteArray bytes = cp1251(text);
  const FavoritesHtmlRead r = ReadFavoritesHtmlText(DecodeBookmarkBytes(bytes), kKey, QDateTime::currentDateTime());
  EXPECT_EQ(Picture(r.items).toStdString(), "Привет -> http://a/\na<b & c -> http://b/?q=\n");
  // Without a declaration: UTF-8 when it is valid, else Windows-1252.
  EXPECT_EQ(DecodeBookmarkBytes(QByteArray("caf\xc3\xa9")), QStringLiteral("café"));
  EXPECT_EQ(DecodeBookmarkBytes(QByteArray("caf\xe9")), QStringLiteral("café"));
}

// Folders nested `levels` deep, one in another, in each format.
QString NestedXml(int levels) {
  return QStringLiteral("<?xml version=\"1.0\" ?>\r\n<CONTENT><APP><NAME>Velmorant</NAME><DATA>favorites</DATA>"
                        "<FILE_VERSION>1.00</FILE_VERSION></APP>") +
         QStringLiteral("<I><TITLE>f</TITLE><IS_FOLDER>1</IS_FOLDER><SETTINGS></SETTINGS>\r\n").repeated(levels) +
         QStringLiteral("</I>").repeated(levels) + QStringLiteral("</CONTENT>\r\n");
}
QString NestedHtml(int levels) {
  return QStringLiteral("<H1>x</H1>\r\n<DL><p>\r\n") + QStringLiteral("<DT><H3>f</H3>\r\n<DL><p>\r\n").repeated(levels) +
         QStringLiteral("</DL><p>\r\n").repeated(levels) + QStringLiteral("</DL><p>\r\n");
}
int Depth(const std::vector<FavoriteFileItem>& items) {
  int depth = 0;
  for (const FavoriteFileItem* level = items.empty() ? nullptr : &items[0]; level;
       level = level->children.empty() ? nullptr : &level->children[0])
    ++depth;
  return depth;
}

TEST(FavoritesFiles, NestingUpToTheLimitIsReadAndDeeperIsRefusedWhole) {
  const QDateTime now = QDateTime::currentDateTime();
  for (int levels : {kMaxFavoriteDepth, kMaxFavoriteDepth + 1, 10000, 100000}) {
    SCOPED_TRACE(levels);
    const bool fits = levels <= kMaxFavoriteDepth;
    const FavoritesHtmlRead html = ReadFavoritesHtmlText(NestedHtml(levels), kKey, now);
    EXPECT_EQ(html.fault, fits ? FavoritesFileFault::None : FavoritesFileFault::TooDeep);
    EXPECT_EQ(Depth(html.items), fits ? levels : 0);
    if (levels > 10000) continue;  // the XML case of the crash report had 10,000
    const FavoritesXmlRead xml = ReadFavoritesXmlText(NestedXml(levels), kKey, now);
    EXPECT_EQ(xml.fault, fits ? FavoritesFileFault::None : FavoritesFileFault::TooDeep);
    EXPECT_EQ(xml.error.isEmpty(), fits);
    EXPECT_EQ(Depth(xml.items), fits ? levels : 0);
  }
}

TEST(FavoritesHtmlFile, AFileCutShortOrWithoutListsGivesNothing) {
  const QString whole = QString::fromUtf8(kBrowserExport);
  QRandomGenerator random(47);
  QByteArray noise(2 * 1024 * 1024, Qt::Uninitialized);
  for (char& c : noise) c = char(random.bounded(256));
  const struct {
    const char* name;
    QString text;
    FavoritesFileFault fault;
  } cases[] = {
      {"cut in the middle", whole.left(whole.indexOf(QStringLiteral("Toolbar link"))), FavoritesFileFault::EndedEarly},
      {"cut inside a tag", whole.left(whole.indexOf(QStringLiteral("Single quotes")) - 20), FavoritesFileFault::EndedEarly},
      {"cut inside a comment", QStringLiteral("<DL><p><DT><A HREF=\"http://a/\">a</A>\n<!-- settings start\n<S>"),
       FavoritesFileFault::EndedEarly},
      {"the last list closed", whole.left(whole.lastIndexOf(QStringLiteral("</DL>")) + 5), FavoritesFileFault::None},
      {"links without lists", QStringLiteral("<A HREF=\"http://a/\">a</A>\n<A HREF=\"http://b/\">b</A>\n"),
       FavoritesFileFault::NoStructure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FavoritesHtmlRead r = ReadFavoritesHtmlText(c.text, kKey, QDateTime::currentDateTime());
    EXPECT_EQ(r.fault, c.fault);
    EXPECT_EQ(r.items.empty(), c.fault != FavoritesFileFault::None);
  }
  // Random bytes may hold a "<DL" by chance or not: either way they are refused.
  const FavoritesHtmlRead junk = ReadFavoritesHtmlText(DecodeBookmarkBytes(noise), kKey, QDateTime::currentDateTime());
  EXPECT_NE(junk.fault, FavoritesFileFault::None);
  EXPECT_TRUE(junk.items.empty());
}

TEST(FavoritesHtmlFile, ATitleOverSeveralLinesIsReadWhole) {
  const FavoritesHtmlRead r = ReadFavoritesHtmlText(
      QStringLiteral("<DL><p>\r\n<DT><H3>Annual\r\n    reports</H3>\r\n<DL><p>\r\n"
                     "<DT><A HREF=\"http://a/\">A title that a tool\r\n   wrapped over\n three lines</A>\r\n"
                     // Without its end tag a title ends where the next entry begins.
                     "<DT><A HREF=\"http://b/\">Unclosed\r\n<DT><A HREF=\"http://c/\">a < b</A>\r\n</DL><p>\r\n</DL><p>\r\n"),
      kKey, QDateTime::currentDateTime());
  EXPECT_EQ(Picture(r.items).toStdString(),
            "Annual reports/\n  A title that a tool wrapped over three lines -> http://a/\n  Unclosed -> http://b/\n"
            "  a < b -> http://c/\n");
}

}  // namespace
}  // namespace velm::test
