// A bookmark file of 100,000 links in 2,000 folders on three levels, shaped
// like the exports of today's browsers (ADD_DATE on every line, entities in
// titles, data-URI icons on some links). Loading it into the favourites (the
// whole file read, then every row written) against gumbo parsing the same
// bytes into a tree; saving the loaded folder back as a bookmark file
// against writing the same bytes plainly (reported only).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include "bench/support/BenchPair.h"
#include "checker/CheckRun.h"
#include "favorites/FavoritesCipher.h"
#include "favorites/FavoritesSaveLoad.h"
#include "platform/ads/AdsConnection.h"
#include "platform/core/ProgramFolder.h"

namespace {

using namespace velm::favorites;

constexpr int kTopFolders = 20;
constexpr int kSubFolders = 99;      // 20 + 20 * 99 = 2,000 folders
constexpr int kLinksPerFolder = 50;  // 1,980 * 50 = 99,000 links, 1,000 more at the top

QByteArray MakeFile() {
  const QByteArray icon =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  QByteArray out =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- This is an automatically generated file.\n     It will be read and "
      "overwritten.\n     DO NOT EDIT! -->\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
      "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n";
  int n = 0;
  const auto link = [&](const QByteArray& indent) {
    ++n;
    out += indent + "<DT><A HREF=\"https://www.example" + QByteArray::number(n % 997) + ".com/research/paper?id=" +
           QByteArray::number(n) + "&amp;lang=en\" ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000100\"";
    if (n % 20 == 0) out += " ICON=\"" + icon + "\"";
    out += ">Paper " + QByteArray::number(n) + " &amp; notes &#8211; &quot;draft&quot;</A>\n";
  };
  for (int t = 0; t < kTopFolders; ++t) {
    out += "    <DT><H3 ADD_DATE=\"1600000000\" LAST_MODIFIED=\"1600000000\">Topic " + QByteArray::number(t) + "</H3>\n    <DL><p>\n";
    for (int s = 0; s < kSubFolders; ++s) {
      out += "        <DT><H3 ADD_DATE=\"1600000000\">Subject " + QByteArray::number(t) + "." + QByteArray::number(s) +
             "</H3>\n        <DL><p>\n";
      for (int l = 0; l < kLinksPerFolder; ++l) link("            ");
      out += "        </DL><p>\n";
    }
    out += "    </DL><p>\n";
  }
  while (n < 100000) link("    ");
  out += "</DL><p>\n";
  return out;
}

// A fresh copy of the empty data folder for each round.
void CopyFolder(const QString& from, const QString& to) {
  QDir(to).removeRecursively();
  QDir().mkpath(to);
  for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden))
    if (!name.endsWith(QLatin1String(".lck"))) QFile::copy(from + u'/' + name, to + u'/' + name);
}

FavoritesFiles Files(TAdsConnection* conn) {
  FavoritesFiles f;
  f.conn = conn;
  f.user = [] { return FavoriteUser{1, false}; };
  f.key = QString::fromLatin1(kDefaultLoginCipherKey);
  f.now = [] { return QDateTime::currentDateTime(); };
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir home;
  qputenv("VELMORANT_HOME", QFile::encodeName(home.path() + "/home"));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
  QDir().mkpath(home.path() + "/home");
  velm::CheckRun(velm::ProgramFolder()).Run();
  const QString empty = velm::DataFolder();
  const QString work = home.path() + "/work";
  const QString file = home.path() + "/bookmarks.html";
  const QByteArray bytes = MakeFile();
  {
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
  }
  std::printf("bookmark file: %.1f MB\n", bytes.size() / 1e6);

  velm::bench::PairOptions options;
  options.rounds = 5;
  velm::bench::Pair(
      "load_100000_links_vs_gumbo",
      [&] {
        CopyFolder(empty, work);
        TAdsConnection conn;
        conn.SetConnectPath(work);
        conn.Connect();
        const FavoritesFiles files = Files(&conn);
        int stored = 0;
        const double s = velm::bench::Seconds([&] {
          const ParsedFavoritesFile parsed = files.Parse(file);
          if (!parsed.ok()) throw velm::bench::Failed(parsed.error.toStdString());
          stored = files.Store(0, QStringLiteral("Loaded"), parsed);
        });
        if (stored != 102000) throw velm::bench::Failed("stored " + std::to_string(stored) + " rows");
        return s;
      },
      [&] {
        return velm::bench::Seconds([&] {
          QFile f(file);
          f.open(QIODevice::ReadOnly);
          const QByteArray in = f.readAll();
          GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, in.constData(), size_t(in.size()));
          benchmark::DoNotOptimize(out->root);
          gumbo_destroy_output(&kGumboDefaultOptions, out);
        });
      },
      options);

  // The file loaded once more, and saved back as a bookmark file.
  const QString loaded = home.path() + "/loaded";
  CopyFolder(empty, loaded);
  {
    TAdsConnection conn;
    conn.SetConnectPath(loaded);
    conn.Connect();
    const FavoritesFiles files = Files(&conn);
    files.Store(0, QStringLiteral("Loaded"), files.Parse(file));
  }
  velm::bench::Pair(
      "save_100000_links",
      [&] {
        TAdsConnection conn;
        conn.SetConnectPath(loaded);
        conn.Connect();
        const FavoritesFiles files = Files(&conn);
        QString error;
        const QString out = home.path() + "/saved.html";
        const double s = velm::bench::Seconds([&] {
          if (!files.Save(0, FavoritesFileType::Html, out, &error)) throw velm::bench::Failed(error.toStdString());
        });
        if (QFileInfo(out).size() < bytes.size() / 4) throw velm::bench::Failed("the saved file is too small");
        return s;
      },
      [&] {
        return velm::bench::Seconds([&] {
          QFile f(home.path() + "/plain.html");
          f.open(QIODevice::WriteOnly);
          f.write(bytes);
          f.flush();
        });
      },
      options);
  return velm::bench::Main(argc, argv);
}
