#pragma once
// The icon store: one 16 x 16 image list for the favourites trees and the page
// tabs, the favourites' own icons (table fav_ico), downloaded site icons
// (table domain) and the queue of sites whose icon the loader thread fetches.
//
// Everything but the download runs on the GUI thread. The loader takes the
// queue's first entry under a lock, downloads on its own thread and hands the
// picture back with a queued call, so the store never waits for it and it
// never waits for the store.
#include "shell/SiteIconPort.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <vector>

class TAdsConnection;
class TAdsQuery;
class TAdsTable;
class TdmIcon;

namespace velm {
class TabImageList;
}

namespace velm::favorites {

// One entry of the download queue: a host, or a page address with the icon
// address it names. Entries are served in the order of their text.
struct IconQueueEntry {
  QString key;
  QString iconAddress;
  QString Text() const { return iconAddress.isEmpty() ? key : key + QLatin1Char('>') + iconAddress; }
};

struct IconLoaderOptions {
  int timeoutMs = 15000;             // one download, redirects included
  qint64 maxBytes = 1024 * 1024;     // a larger icon is refused
  int idleMs = 1000;                 // pause while the queue is empty
  // Waits `ms` or until `stop` is set. Tests give their own clock.
  std::function<void(int ms, const std::atomic<bool>& stop)> sleep;
};

// The download of one icon: the address to fetch and the 16 x 16 picture made
// of it (null when the download or the decoding failed), with why.
struct IconDownload {
  QString address;
  QImage image;
  QString error;
};
IconDownload DownloadIcon(const IconQueueEntry& entry, const IconLoaderOptions& options,
                          const std::atomic<bool>& stop);
// A 16 x 16 picture of icon data (ICO, PNG, BMP, GIF…): the image nearest to
// 16 x 16, drawn on the button-face colour; null when the data is no picture.
QImage IconPicture(const QByteArray& data);

}  // namespace velm::favorites

class TJUIconsLoader : public QThread {
  Q_OBJECT
 public:
  TJUIconsLoader(TdmIcon* store, velm::favorites::IconLoaderOptions options);
  ~TJUIconsLoader() override;
  void Stop() { stop_ = true; }

 protected:
  void run() override;

 private:
  TdmIcon* store_;
  velm::favorites::IconLoaderOptions options_;
  std::atomic<bool> stop_{false};
};

class TdmIcon : public QObject, public velm::SiteIconPort {
  Q_OBJECT
 public:
  // Opens fav_ico and domain on the connection and starts the loader unless
  // `startLoader` is false (tests start it when they are ready).
  TdmIcon(TAdsConnection* connection, QObject* owner = nullptr,
          velm::favorites::IconLoaderOptions options = {}, bool startLoader = true);
  ~TdmIcon() override;

  velm::TabImageList* ilTree = nullptr;
  TAdsTable* tblFavIcon = nullptr;
  TAdsTable* tblDomainIcon = nullptr;

  // The favourite's own icon, or 4, read from its fav_ico row on every call
  // (whoever wrote it); the batch form reads the rows of a whole level at once.
  int FavoriteIconIndex(int favId);
  std::vector<int> FavoriteIconIndexes(const std::vector<int>& favIds);
  int DomainIconIndex(const QString& url, bool queue) override;
  int QueueDomainIcon(const QString& pageUrl, const QString& iconHref) override;
  int IconCount() const override;
  velm::TabImageList* Images() override { return ilTree; }
  // Every open page takes its site's icon again (after an icon was stored).
  void RefreshPageIcons();
  // Set by the program: walks the open pages with DomainIconIndex(URL, false).
  std::function<void()> OnRefreshPageIcons;
  // Program log; the data module's by default.
  std::function<void(const QString&)> Log;

  void StartLoader();
  void StopLoader();

  // The queue as its entries' texts, in serving order (for tests and logs).
  QStringList QueuedEntries() const;
  // Called by the loader: the next entry, taken off the queue; false when empty.
  bool Take(velm::favorites::IconQueueEntry* entry);
  // Called on the GUI thread with a finished download.
  Q_INVOKABLE void StoreIcon(const QString& key, const QString& iconAddress, const QImage& image);

 signals:
  // An icon was stored for the key (host or page address).
  void IconStored(const QString& key);

 private:
  int AppendIcon(const QImage& image);
  int RowIcon(TAdsTable* table, const QString& field, const QVariant& key, bool need16);
  void Enqueue(const velm::favorites::IconQueueEntry& entry);

  velm::favorites::IconLoaderOptions options_;
  std::unique_ptr<TAdsQuery> qFavIcon_;
  QString FavIconSql(size_t count);   // the batch statement for `count` links
  std::map<size_t, QString> favIconSql_;
  // The fav_ico rows of the links asked for (empty: none), read while the
  // table's file had this version; any other program's or table's change to it
  // makes them read again.
  QHash<int, QByteArray> favIconRows_;
  std::optional<std::pair<qint64, qint64>> favIconRowsVersion_;
  std::map<int, int> favCache_;        // FAV_ID -> image index
  std::map<QString, int> siteCache_;   // host or page key -> image index
  mutable QMutex queueLock_;
  std::map<QString, velm::favorites::IconQueueEntry> queue_;   // by entry text
  QSet<QString> inFlight_;
  std::unique_ptr<TJUIconsLoader> loader_;
};
