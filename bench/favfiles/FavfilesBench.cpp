// A bookmark file of 100,000 links in 2,000 folders on three levels, shaped
// like the exports of today's browsers (ADD_DATE on every line, entities in
// titles, data-URI icons on some links). Loading it into the favourites (the
// whole file read, then every row written) against the same work done
// plainly: gumbo parsing the same bytes into a tree, and its folders, links
// and icons written with SQLCipher's C API into the same tables (opened with
// their keys, one transaction each). Saving the loaded folder back as a
// bookmark file against writing the same bytes plainly (reported only).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <vector>

#include "bench/support/BenchPair.h"
#include "bench/support/ProgramHome.h"
#include "platform/ads/DayNumber.h"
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

// The plain load: the file read and parsed by gumbo, then each folder and
// link of the tree written as a row of the favourites (with a ten-character
// GUID, the user, the file's dates and the order in its folder) and each
// data-URI icon decoded into the icon table, on raw SQLCipher handles.
// Returns the rows written.
int PlainLoad(const QString& file, const QString& folder) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) throw velm::bench::Failed("cannot read the file");
  const QByteArray in = f.readAll();
  GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, in.constData(), size_t(in.size()));
  const velm::bench::RawOpenOptions write{.synchronousNormal = true};
  sqlite3* favorites = velm::bench::OpenRawTable(folder, QStringLiteral("favorites"), write);
  sqlite3* icons = velm::bench::OpenRawTable(folder, QStringLiteral("fav_ico"), write);
  sqlite3_exec(favorites, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_exec(icons, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* row = nullptr;
  sqlite3_stmt* icon = nullptr;
  if (sqlite3_prepare_v2(favorites,
                         "INSERT INTO FAVORITES (PARENTID, TITLE, URL, IS_FOLDER, USERID, LAST_USERID, CREATION_TIME, "
                         "LAST_VISIT_TIME, GUID, \"ORDER\", PRIVATE) VALUES (?,?,?,?,1,1,?,?,?,?,0)",
                         -1, &row, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(icons, "INSERT INTO FAV_ICO (FAV_ID, ICO) VALUES (?,?)", -1, &icon, nullptr) != SQLITE_OK)
    throw velm::bench::Failed(sqlite3_errmsg(favorites));
  QRandomGenerator random(7);
  const double now = velm::ToDayNumber(QDateTime::currentDateTime());
  const auto attribute = [](const GumboElement& e, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
    return a ? QByteArray(a->value) : QByteArray();
  };
  const auto text = [](const GumboElement& e) {
    QByteArray t;
    for (unsigned i = 0; i < e.children.length; ++i) {
      const auto* c = static_cast<const GumboNode*>(e.children.data[i]);
      if (c->type == GUMBO_NODE_TEXT) t += c->v.text.text;
    }
    return t;
  };
  int written = 0;
  const auto insert = [&](qint64 parent, const QByteArray& title, const QByteArray& url, bool isFolder,
                          const QByteArray& added, int order) {
    char guid[10];
    for (char& c : guid) c = "0123456789ABCDEF"[random.bounded(16)];
    const QDateTime created = QDateTime::fromSecsSinceEpoch(added.toLongLong());
    sqlite3_reset(row);
    sqlite3_bind_int64(row, 1, parent);
    sqlite3_bind_text(row, 2, title.constData(), int(title.size()), SQLITE_STATIC);
    if (isFolder) sqlite3_bind_null(row, 3);
    else sqlite3_bind_text(row, 3, url.constData(), int(url.size()), SQLITE_STATIC);
    sqlite3_bind_int(row, 4, isFolder);
    sqlite3_bind_double(row, 5, velm::ToDayNumber(created));
    sqlite3_bind_double(row, 6, now);
    sqlite3_bind_text(row, 7, guid, 10, SQLITE_STATIC);
    sqlite3_bind_int(row, 8, order);
    if (sqlite3_step(row) != SQLITE_DONE) throw velm::bench::Failed(sqlite3_errmsg(favorites));
    ++written;
    return sqlite3_last_insert_rowid(favorites);
  };
  // (list, folder row) pairs still to walk: the DT items of a DL.
  std::vector<std::pair<const GumboNode*, qint64>> lists;
  const auto findList = [](const GumboNode* n) -> const GumboNode* {
    std::vector<const GumboNode*> todo{n};
    while (!todo.empty()) {
      const GumboNode* x = todo.back();
      todo.pop_back();
      if (x->type != GUMBO_NODE_ELEMENT) continue;
      if (x->v.element.tag == GUMBO_TAG_DL) return x;
      for (unsigned i = x->v.element.children.length; i-- > 0;)
        todo.push_back(static_cast<const GumboNode*>(x->v.element.children.data[i]));
    }
    return nullptr;
  };
  if (const GumboNode* top = findList(out->root)) lists.push_back({top, 0});
  while (!lists.empty()) {
    const auto [list, parent] = lists.back();
    lists.pop_back();
    int order = 0;
    for (unsigned i = 0; i < list->v.element.children.length; ++i) {
      const auto* dt = static_cast<const GumboNode*>(list->v.element.children.data[i]);
      if (dt->type != GUMBO_NODE_ELEMENT || dt->v.element.tag != GUMBO_TAG_DT) continue;
      for (unsigned k = 0; k < dt->v.element.children.length; ++k) {
        const auto* c = static_cast<const GumboNode*>(dt->v.element.children.data[k]);
        if (c->type != GUMBO_NODE_ELEMENT) continue;
        const GumboElement& e = c->v.element;
        if (e.tag == GUMBO_TAG_H3) {
          const qint64 id = insert(parent, text(e), {}, true, attribute(e, "add_date"), order++);
          for (unsigned m = k + 1; m < dt->v.element.children.length; ++m) {
            const auto* sub = static_cast<const GumboNode*>(dt->v.element.children.data[m]);
            if (sub->type == GUMBO_NODE_ELEMENT && sub->v.element.tag == GUMBO_TAG_DL) {
              lists.push_back({sub, id});
              break;
            }
          }
          break;
        }
        if (e.tag == GUMBO_TAG_A) {
          const qint64 id = insert(parent, text(e), attribute(e, "href"), false, attribute(e, "add_date"), order++);
          const QByteArray data = attribute(e, "icon");
          const qsizetype comma = data.indexOf(',');
          if (data.startsWith("data:") && comma > 0) {
            const QByteArray bytes = QByteArray::fromBase64(data.mid(comma + 1));
            sqlite3_reset(icon);
            sqlite3_bind_int64(icon, 1, id);
            sqlite3_bind_blob(icon, 2, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
            if (sqlite3_step(icon) != SQLITE_DONE) throw velm::bench::Failed(sqlite3_errmsg(icons));
          }
          break;
        }
      }
    }
  }
  sqlite3_finalize(row);
  sqlite3_finalize(icon);
  sqlite3_exec(favorites, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_exec(icons, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(favorites);
  sqlite3_close(icons);
  gumbo_destroy_output(&kGumboDefaultOptions, out);
  return written;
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
      "load_100000_links_vs_gumbo_sqlcipher",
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
        CopyFolder(empty, work);
        int stored = 0;
        const double s = velm::bench::Seconds([&] { stored = PlainLoad(file, work); });
        if (stored != 102000) throw velm::bench::Failed("plainly stored " + std::to_string(stored) + " rows");
        return s;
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
