/*
 * Checks the icon store: icons kept per favourite, icons kept per site, and the loader that
 * fetches missing site icons on its own thread. DomainIconIndex and QueueDomainIcon answer with an
 * image index, or queue the site and answer -1; the loader takes queued entries, downloads them
 * and stores what it can read as a picture. Downloads go to a loopback server set as the
 * application's proxy, so routes are whole addresses and no outside host is contacted. A test must
 * put the proxy back, as it applies to the whole process.
 */
#include "favorites/Icondm.h"
#include "components/TabImageList.h"
#include "favorites/tests/FavoritesFixture.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QPainter>
#include <QSignalSpy>

#include <mutex>

namespace velm::test {
namespace {

using favorites::IconLoaderOptions;

// Encodes a one-coloured square in the given format, so that the store decodes real picture bytes.
QByteArray Picture(const char* format, QColor colour, int size = 16) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(colour);
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  img.save(&b, format);
  return bytes;
}

// Builds stores on the fixture's connection and reaches the icon tables through tables of its own,
// as another program would.
class IconStoreTest : public FavoritesFixture {
 protected:
  // The loader stays idle until a test calls StartLoader, so queue contents can be checked
  // undisturbed.
  std::unique_ptr<TdmIcon> MakeStore(IconLoaderOptions options = {}) {
    return std::make_unique<TdmIcon>(&conn, nullptr, options, false);
  }
  void PutFavIcon(int favId, const QByteArray& ico) {
    TAdsTable t(&conn);
    t.SetTableName("fav_ico");
    OpenEncryptedTable(t);
    // One row per favourite: a second call for the same id replaces its picture instead of adding
    // a row.
    if (t.Locate("FAV_ID", favId)) t.Edit(); else t.Append();
    t.FieldByName("FAV_ID")->SetAsInteger(favId);
    t.FieldByName("ICO")->SetAsBytes(ico);
    t.Post();
    CloseEncryptedTable(t);
  }
  QStringList Domains() {
    QStringList list;
    TAdsTable t(&conn);
    t.SetTableName("domain");
    OpenEncryptedTable(t);
    for (t.First(); !t.Eof(); t.Next()) list << t.FieldByName("DOMAIN")->AsString();
    CloseEncryptedTable(t);
    // Sorted, so that expected lists do not depend on the order of the rows.
    list.sort();
    return list;
  }
};

TEST_F(IconStoreTest, FavouriteIconsAreReadEachTimeAndReplaceTheirImage) {
  auto icons = MakeStore();
  // Ten images are there from the start, at 0 to 9, so an index of 10 or more means a picture that
  // was loaded. A favourite without one shows image 4.
  EXPECT_EQ(icons->IconCount(), 10);
  EXPECT_EQ(icons->FavoriteIconIndex(7), 4);
  icons->tblFavIcon->Append();
  icons->tblFavIcon->FieldByName("FAV_ID")->SetAsInteger(7);
  icons->tblFavIcon->FieldByName("ICO")->SetAsBytes(Picture("BMP", Qt::red));
  icons->tblFavIcon->Post();
  const int index = icons->FavoriteIconIndex(7);
  EXPECT_GE(index, 10);
  icons->tblFavIcon->Edit();
  icons->tblFavIcon->FieldByName("ICO")->SetAsBytes(Picture("BMP", Qt::blue));
  icons->tblFavIcon->Post();
  // The new picture takes the old one's place. A fresh index for each change would leave unused
  // images behind and make the list grow, which the two counts below rule out.
  EXPECT_EQ(icons->FavoriteIconIndex(7), index);
  EXPECT_EQ(icons->IconCount(), index + 1);
  EXPECT_EQ(icons->Images()->Count(), index + 1);
}

// However often a level's icons were read, a change to fav_ico through
// another table shows on the next read.
TEST_F(IconStoreTest, AnIconChangedThroughAnotherTableShowsOnTheNextRead) {
  const auto picture = [](QColor colour) {
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(colour);
    img.setPixel(0, 0, qRgb(255, 255, 255));   // the corner's colour is the mask
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "BMP");
    return bytes;
  };
  auto icons = MakeStore();
  // Draws the image on white and reads the middle pixel, well away from the corner that sets the
  // mask colour.
  const auto colourAt = [&](int index) {
    QImage canvas(16, 16, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    icons->Images()->Draw(p, 0, 0, index);
    p.end();
    return canvas.pixelColor(8, 8);
  };
  PutFavIcon(7, picture(Qt::red));
  std::vector<int> first;
  // Repeated reads would let a cached answer settle in, which the change below must still get
  // past.
  for (int i = 0; i < 3; ++i) first = icons->FavoriteIconIndexes({7, 8});
  ASSERT_EQ(first.size(), 2u);
  EXPECT_GE(first[0], 10);
  EXPECT_EQ(colourAt(first[0]), QColor(Qt::red));
  PutFavIcon(7, picture(Qt::blue));
  PutFavIcon(8, picture(Qt::green));
  std::vector<int> second = icons->FavoriteIconIndexes({7, 8});
  // Favourite 7 keeps its index while the image behind it changes; favourite 8 had no picture
  // before and now gets a loaded one.
  EXPECT_EQ(second[0], first[0]);
  EXPECT_EQ(colourAt(second[0]), QColor(Qt::blue));
  EXPECT_GE(second[1], 10);
  EXPECT_EQ(colourAt(second[1]), QColor(Qt::green));
  // And through the store's own table.
  icons->tblFavIcon->Refresh();
  ASSERT_TRUE(icons->tblFavIcon->Locate("FAV_ID", 8));
  icons->tblFavIcon->Edit();
  icons->tblFavIcon->FieldByName("ICO")->SetAsBytes(picture(Qt::yellow));
  icons->tblFavIcon->Post();
  second = icons->FavoriteIconIndexes({7, 8});
  EXPECT_EQ(colourAt(second[1]), QColor(Qt::yellow));
}

TEST_F(IconStoreTest, SitesAreQueuedOnceAndOnlyWebSitesAreQueued) {
  auto icons = MakeStore();
  // Port, path and case are dropped from the key, so this and the next call make a single entry,
  // shop.test. The -1 means that no icon is there yet.
  EXPECT_EQ(icons->DomainIconIndex("http://Shop.Test:8080/a/b?x=1", true), -1);
  EXPECT_EQ(icons->DomainIconIndex("http://shop.test/other", true), -1);
  // With false the store only looks, and the site does not appear in the queue below.
  EXPECT_EQ(icons->DomainIconIndex("http://unqueued.test/", false), -1);
  for (const char* internal : {"file:///home/user/page.html", "http://velmorant/shortcuts.html", "about:blank"})
    EXPECT_EQ(icons->DomainIconIndex(internal, true), -1);
  EXPECT_EQ(icons->QueueDomainIcon("http://host/dir/page.html", "img/fav.ico"), -1);
  EXPECT_EQ(icons->QueueDomainIcon("http://host/dir/page.html", "file:///etc/passwd"), -1);
  EXPECT_EQ(icons->QueueDomainIcon("http://host/dir/page.html", ""), -1);
  // Entries stand in the order of their keys, not of their queuing: the page's entry comes before
  // shop.test though it was added later. A page entry reads as key, >, icon address; a site entry
  // is the host alone.
  EXPECT_EQ(icons->QueuedEntries(),
            QStringList({"http://host/dir/page.html>http://host/dir/img/fav.ico", "shop.test"}));
}

TEST_F(IconStoreTest, AHostWithAnAngleBracketIsKeptWhole) {
  auto icons = MakeStore();
  // The host holds the same > that separates key and address in a queue entry, so splitting at it
  // would yield the key odd and a wrong icon address.
  icons->DomainIconIndex("http://odd>host/x", true);
  favorites::IconQueueEntry taken;
  ASSERT_TRUE(icons->Take(&taken));
  EXPECT_EQ(taken.key, "odd>host");
  EXPECT_TRUE(taken.iconAddress.isEmpty());
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(Qt::green);
  icons->StoreIcon(taken.key, taken.iconAddress, img);
  EXPECT_EQ(Domains(), QStringList({"odd>host"}));
  // Another page of the same host finds the stored icon, without queuing anything.
  EXPECT_GE(icons->DomainIconIndex("http://odd>host/y", false), 10);
}

// The loader against sites served from the loopback server (as an HTTP proxy
// for every host), with a clock of the test's own for its idle pause.
TEST_F(IconStoreTest, LoaderFetchesInOrderRefusesBadAnswersAndGoesOn) {
  LoopbackHttpServer server;
  LoopbackHttpServer::Response ico, png, notFound, huge, hang;
  ico.contentType = "image/x-icon";
  ico.body = Picture("ICO", Qt::red);
  png.contentType = "image/png";
  png.body = Picture("PNG", Qt::blue, 32);
  notFound.status = 404;
  huge.contentType = "image/x-icon";
  // Five megabytes, more than the loader accepts: the site is requested but nothing is stored for
  // it.
  huge.body = QByteArray(5 * 1024 * 1024, 'x');
  hang.contentType = "image/x-icon";
  hang.body = QByteArray(4000, 'x');
  // Sends its 4000 bytes and then keeps the connection open, so only the time limit ends this
  // download.
  hang.neverFinish = true;
  server.setRoute("http://a.test/favicon.ico", ico);
  server.setRoute("http://b.test/favicon.ico", notFound);
  server.setRoute("http://c.test/favicon.ico", huge);
  server.setRoute("http://d.test/favicon.ico", hang);
  server.setRoute("http://f.test/favicon.ico", ico);
  server.setRoute("http://e.test/dir/img/fav.png", png);
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", server.port()));

  // The loader's thread writes pauses while the test reads it, so both take this lock.
  std::mutex m;
  std::vector<int> pauses;
  IconLoaderOptions options;
  // The hanging site's download ends at it; the others, answered at once,
  // stay far inside it however busy the machine.
  options.timeoutMs = 10000;
  options.sleep = [&](int ms, const std::atomic<bool>&) {
    {
      std::lock_guard lock(m);
      pauses.push_back(ms);
    }
    // A short real wait keeps the loader from spinning while its queue is empty.
    QThread::msleep(5);
  };
  auto icons = MakeStore(options);
  // Queued in falling order on purpose: the requests must still come in the order of the keys.
  for (const char* site : {"http://f.test/", "http://d.test/", "http://c.test/", "http://b.test/", "http://a.test/"})
    icons->DomainIconIndex(site, true);
  icons->QueueDomainIcon("http://e.test/dir/page.html", "img/fav.png");
  int refreshed = 0;
  icons->OnRefreshPageIcons = [&] { ++refreshed; };
  QSignalSpy stored(icons.get(), &TdmIcon::IconStored);
  icons->StartLoader();
  // Three of the six sites give an icon: a.test, f.test and the page on e.test.
  ASSERT_TRUE(WaitUntil([&] { return stored.count() == 3; }, 60000));
  // A recorded pause shows that the loader also reached its idle state, and pauses.front() below
  // needs an entry.
  ASSERT_TRUE(WaitUntil([&] { std::lock_guard lock(m); return !pauses.empty(); }, 60000));
  icons->StopLoader();
  QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);

  QStringList fetched;
  for (const auto& r : server.requests()) fetched << QString::fromLatin1(r.path);
  // A 404, an oversized body and a hanging one do not stop the sites after them. The page's entry
  // comes last because its key starts with http, which sorts after f.test.
  EXPECT_EQ(fetched, QStringList({"http://a.test/favicon.ico", "http://b.test/favicon.ico", "http://c.test/favicon.ico",
                                  "http://d.test/favicon.ico", "http://f.test/favicon.ico",
                                  "http://e.test/dir/img/fav.png"}));
  // Site icons are stored under the host, a page's icon under the whole page address.
  EXPECT_EQ(Domains(), QStringList({"a.test", "f.test", "http://e.test/dir/page.html"}));
  EXPECT_EQ(refreshed, 3);
  EXPECT_TRUE(icons->QueuedEntries().isEmpty());
  {
    std::lock_guard lock(m);
    EXPECT_EQ(pauses.front(), 1000);
  }
  const int a = icons->DomainIconIndex("http://a.test/page", false);
  EXPECT_GE(a, 10);
  EXPECT_EQ(icons->Images()->Count(), a + 1);
  EXPECT_GE(icons->QueueDomainIcon("http://e.test/dir/page.html", "img/fav.png"), 10);
  // A failed fetch leaves no icon behind, so the answer is still -1.
  EXPECT_EQ(icons->DomainIconIndex("http://b.test/", false), -1);
}

TEST_F(IconStoreTest, StoppingTheStoreAbortsAHangingDownload) {
  LoopbackHttpServer server;
  LoopbackHttpServer::Response hang;
  hang.body = QByteArray(100, 'x');
  hang.neverFinish = true;
  server.setRoute("http://slow.test/favicon.ico", hang);
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", server.port()));
  IconLoaderOptions options;
  // Only the stop can end this download: a store that waited for it would
  // hang here until the test's own time-out.
  options.timeoutMs = 24 * 60 * 60 * 1000;
  auto icons = MakeStore(options);
  icons->DomainIconIndex("http://slow.test/", true);
  icons->StartLoader();
  // The stop must meet a download in progress, so wait until the request has arrived.
  ASSERT_TRUE(WaitUntil([&] { return server.requestCount("http://slow.test/favicon.ico") == 1; }, 60000));
  // Destroying the store has to end its loader too. The test passes only if this returns.
  icons.reset();
  QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

}  // namespace
}  // namespace velm::test
