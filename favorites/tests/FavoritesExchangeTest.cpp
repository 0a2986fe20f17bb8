// Internet shortcut files: a folder of them imported, and the favourites
// exported into one with safe names that all stay inside the destination.
#include "favorites/FavoritesExport.h"
#include "favorites/FavoritesFileRows.h"
#include "favorites/FavoritesImport.h"
#include "favorites/tests/FavoritesFixture.h"

#include <QDirIterator>
#include <QFile>

namespace velm::test {
namespace {

using namespace velm::favorites;

// Missing parent folders are made first, so a test can name a nested path outright. ASSERT_TRUE
// leaves only this helper: after a failed open the calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Draws the tree depth first, two spaces a level, "/" after a folder and " -> " before a link's
// address. One string comparison then checks order, nesting, titles and addresses together.
QString Picture(const std::vector<FavoriteFileItem>& items, int depth = 0) {
  QString out;
  for (const FavoriteFileItem& i : items)
    out += QString(depth * 2, u' ') + i.title + (i.folder ? QStringLiteral("/") : QStringLiteral(" -> ") + i.url) + u'\n' +
           Picture(i.children, depth + 1);
  return out;
}

// Every file below `root`, relative, sorted.
QStringList Files(const QString& root) {
  QStringList out;
  // Folders and hidden entries are listed too, so an empty folder or a name starting with a dot
  // would show up as an extra entry.
  QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
  // QDirIterator promises no order; sorting makes the list comparable.
  out.sort();
  return out;
}

using FavoritesExchangeTest = FavoritesFixture;

// Of the six files, notes.txt and Channel.url must leave no trace in the result.
TEST_F(FavoritesExchangeTest, AFolderOfShortcutsImportsIntoAPrivateRoot) {
  const QString dir = home.root() + "/Favorites";
  WriteFile(dir + "/News.url", "[InternetShortcut]\r\nURL=https://news.example/\r\n");
  // A title of 72 characters becomes its first 70 and "...", and the BASEURL line of the section
  // before must not be taken for the address.
  WriteFile(dir + "/" + QString(72, u'x') + ".url", "[DEFAULT]\r\nBASEURL=x\r\n[InternetShortcut]\r\nURL=https://long.example/\r\n");
  // The other side of that limit: 71 characters stay whole. This file also ends its lines with a
  // bare line feed.
  WriteFile(dir + "/" + QString(71, u'y') + ".url", "[InternetShortcut]\nURL=https://exact.example/\n");
  WriteFile(dir + "/Research/Papers/Статья.url", "[InternetShortcut]\r\nURL=https://ru.example/\r\n");
  WriteFile(dir + "/Research/notes.txt", "not a shortcut");
  // A URL line counts only under [InternetShortcut], so this one gives no link.
  WriteFile(dir + "/Research/Channel.url", "[Channel]\r\nURL=https://channel.example/\r\n");
  int folders = 0, links = 0;
  const std::vector<FavoriteFileItem> items = ReadShortcutFolder(dir, &folders, &links);
  EXPECT_EQ(Picture(items).toStdString(),
            "News -> https://news.example/\nResearch/\n  Papers/\n    Статья -> https://ru.example/\n" +
                QString(70, u'x').toStdString() + "... -> https://long.example/\n" + QString(71, u'y').toStdString() +
                " -> https://exact.example/\n");
  // Research and Papers; the folder that was read is not counted itself.
  EXPECT_EQ(folders, 2);
  EXPECT_EQ(links, 4);

  FavoritesLoadRules rules{user, QDateTime::currentDateTime(), QDateTime::currentDateTime(), false, false};
  FavoriteRowsWriter writer(&conn, rules);
  // Two folders and four links make 6; the new root folder is left out of the count. The root's
  // title takes "Ann" rather than "ann".
  EXPECT_EQ(writer.Write(0, items, ImportRootTitle(kImportedFromIE, "Ann", "", "ann")), 6);
  EXPECT_EQ(Field(writer.NewFolder(), "TITLE").toString(), "Imported from IE - Ann");
  EXPECT_EQ(Field(writer.NewFolder(), "PRIVATE").toInt(), fpPrivate);
}

TEST_F(FavoritesExchangeTest, ExportedNamesAreSafeAndStayInsideTheDestination) {
  // Used unchanged as a directory name, ".." would put the links below it outside the export's own
  // folder.
  const int folder = Add({0, "..", true, 1, 2, 0});
  const struct {
    const char* title;
    const char* url;
  } links[] = {{"a/b", "https://a.example/"}, {"CON", "https://con.example/"}, {"x|y", "https://x.example/"},
               {"..", "https://dots.example/"}, {"Same", "https://one.example/"}, {"Same", "https://two.example/"},
               {"Broken", "https://evil.example/\r\nURL=file:///etc/passwd"}, {"", "https://untitled.example/"}};
  int order = 0;
  // The rising order number puts the "Same" for one.example first, so the one for two.example has
  // to give way and become "Same (2)".
  for (const auto& l : links) Add({folder, l.title, false, 1, 2, order++, l.url});
  // A private link of user 2: the listing below must not have it.
  Add({0, "Someone else's", false, 2, 2, 9, "https://private.example/"});
  const QString dest = home.root() + "/dest";
  QDir().mkpath(dest);
  ShortcutExport ex(&conn, user, "Velmorant");
  ex.Export(0, dest);
  // The list is exact, so a file that landed outside `dest` would be missed here, just as a stray
  // one inside would be noticed.
  EXPECT_EQ(Files(dest), QStringList({"Velmorant Favorites", "Velmorant Favorites/--", "Velmorant Favorites/--/--.url",
                                      "Velmorant Favorites/--/-.url", "Velmorant Favorites/--/CON-.url",
                                      "Velmorant Favorites/--/Same (2).url", "Velmorant Favorites/--/Same.url",
                                      "Velmorant Favorites/--/a-b.url", "Velmorant Favorites/--/x-y.url"}));
  // The export's own folder and "--".
  EXPECT_EQ(ex.Folders, 2);
  // Eight links less the one refused.
  EXPECT_EQ(ex.Items, 7);
  EXPECT_EQ(ex.Failed, 1);  // the address with a line break
  // Read as raw bytes to pin the CRLF line ends, and to show which of the two links got the
  // number.
  QFile same(dest + "/Velmorant Favorites/--/Same (2).url");
  ASSERT_TRUE(same.open(QIODevice::ReadOnly));
  EXPECT_EQ(same.readAll(), QByteArray("[InternetShortcut]\r\nURL=https://two.example/\r\n"));
  // Exporting again makes a folder of its own.
  ex.Export(0, dest);
  EXPECT_TRUE(QFileInfo(dest + "/Velmorant Favorites (2)/--/a-b.url").isFile());
  // Again 7 and not 14: the counters start afresh with each Export.
  EXPECT_EQ(ex.Items, 7);
}

TEST(SafeShortcutName, MakesEveryTitleAPlainName) {
  // Each forbidden character becomes one dash, so the seven after "q" give seven dashes. A
  // reserved device name gets its dash before the extension, trailing dots and spaces go, and 200
  // characters are cut to 120.
  const struct {
    QString title, name;
  } cases[] = {{"..", "--"}, {".", "-"}, {"a/b\\c", "a-b-c"}, {"q?*<>\"|:", "q-------"}, {"con", "con-"},
               {"LPT1.txt", "LPT1-.txt"}, {"name. . ", "name"}, {"tab\there", "tab-here"}, {"", "-"},
               {QString(200, u'n'), QString(120, u'n')}, {"Статья", "Статья"}};
  for (const auto& c : cases) EXPECT_EQ(SafeShortcutName(c.title), c.name) << c.title.toStdString();
}

}  // namespace
}  // namespace velm::test
