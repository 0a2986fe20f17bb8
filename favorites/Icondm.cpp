/*
 * Keeps the icons of favourites and sites in one image list and fills the gaps by download. A
 * lookup goes through a cache, then a table; a web site without a row is queued, and the loader
 * thread takes the entry, fetches it and posts the picture back to StoreIcon, which writes the row
 * and has the open pages ask again. The queue and the in-flight set are shared by both threads
 * under one mutex; tables, caches and the image list are left to the store's own thread. The
 * loader must be stopped before the tables go.
 */
#include "favorites/Icondm.h"

#include "components/TabImageList.h"
#include "favorites/IconAddress.h"
#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsTable.h"
#include "platform/web/HttpGetBlocking.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <cmath>

using namespace velm::favorites;

namespace velm::favorites {

namespace {

// Indexes 0 to 9 belong to the fixed images. Lookups compare with this bound, so the codes -1 and
// -2 and a fixed index all count as "no icon of its own".
constexpr int kFixedImages = 10;
constexpr int kPlainPage = 4;
const QColor kButtonFace(0xF0, 0xF0, 0xF0);

// The pictures of the fixed images: 1 root, 2 closed folder, 3 open folder, 4 page.
QImage FixedImage(int index) {
  QImage img(16, 16, QImage::Format_ARGB32);
  // Indexes without a case, 0 and 5 to 9, stay fully transparent and just hold their places in the
  // list.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor folder(0xE8, 0xB8, 0x3A), edge(0x8A, 0x6A, 0x1E);
  switch (index) {
    case 1: {  // a star on a folder tab: the favourites
      p.setPen(QColor(0x9A, 0x70, 0x00));
      p.setBrush(QColor(0xFF, 0xD0, 0x30));
      QPolygonF star;
      // Ten corners 36 degrees apart, alternating between radius 7.2 and 3.2. The first angle is
      // -90 degrees, so the star's tip is at the top, at (8, 1.3).
      for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? 3.2 : 7.2, a = -M_PI / 2 + i * M_PI / 5;
        star << QPointF(8 + r * std::cos(a), 8.5 + r * std::sin(a));
      }
      p.drawPolygon(star);
      break;
    }
    case 2:
      p.setPen(edge);
      p.setBrush(folder);
      p.drawRect(QRectF(1.5, 4.5, 13, 9));
      p.drawRect(QRectF(1.5, 2.5, 5, 2));
      break;
    case 3:
      p.setPen(edge);
      p.setBrush(folder.darker(110));
      p.drawRect(QRectF(1.5, 3.5, 12, 10));
      p.setBrush(folder.lighter(115));
      p.drawPolygon(QPolygonF({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
      break;
    case 4:
      p.setPen(QColor(0x50, 0x60, 0x80));
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(10.5, 1.5), QPointF(13.5, 4.5), QPointF(13.5, 14.5),
                               QPointF(3.5, 14.5)}));
      p.setPen(QColor(0x30, 0x70, 0xD0));
      for (int y = 6; y <= 12; y += 2) p.drawLine(5, y, 12, y);
      break;
    default:
      break;
  }
  return img;
}

// Masked as the list adds icons: the colour of the top-left pixel is transparent.
QPixmap Masked(const QImage& source) {
  QImage img = source.convertToFormat(QImage::Format_ARGB32);
  if (img.isNull()) return {};
  const QRgb key = img.pixel(0, 0);
  // Only an opaque corner serves as the key colour; a picture whose corner already has
  // transparency keeps its own alpha. For site icons the key is often the button-face colour that
  // IconPicture put behind them.
  if (qAlpha(key) == 255)
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, y) == key) img.setPixel(x, y, qRgba(0, 0, 0, 0));
  return QPixmap::fromImage(img);
}

QImage ImageOfBlob(const QByteArray& blob) {
  QImage img;
  if (!blob.isEmpty()) img.loadFromData(blob);
  return img;
}

// RGB32 drops the alpha channel, which costs nothing for pictures from IconPicture, as they are
// already flattened onto an opaque background.
QByteArray BitmapBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP");
  return bytes;
}

}  // namespace

QImage IconPicture(const QByteArray& data) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  QImage best;
  // The reader may report 0 images when it cannot count them, so one read is tried in any case.
  for (int i = 0; i < std::max(1, reader.imageCount()); ++i) {
    if (i > 0 && !reader.jumpToImage(i)) break;
    QImage img = reader.read();
    if (img.isNull()) continue;
    const auto distance = [](const QImage& m) { return std::abs(m.width() - 16) + std::abs(m.height() - 16); };
    // Distance is the sum of the width and height differences: 16 x 16 gives 0, 24 x 24 gives 16,
    // 32 x 32 gives 32. On a tie the greater colour depth wins, and otherwise the earlier image
    // stays.
    if (best.isNull() || distance(img) < distance(best) ||
        (distance(img) == distance(best) && img.depth() > best.depth()))
      best = img;
  }
  if (best.isNull()) return {};
  QImage out(16, 16, QImage::Format_RGB32);
  out.fill(kButtonFace);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRect(0, 0, 16, 16), best);
  p.end();
  return out;
}

// Runs on the loader's thread and so touches no table and no store member. Failures come back as a
// null image with a reason, and `stop` doubles as the cancel flag of the request.
IconDownload DownloadIcon(const IconQueueEntry& entry, const IconLoaderOptions& options,
                          const std::atomic<bool>& stop) {
  IconDownload d;
  // Without an icon address the key is a bare host, and the customary icon file at its root is
  // tried.
  d.address = entry.iconAddress.isEmpty() ? QStringLiteral("http://") + entry.key + QStringLiteral("/favicon.ico")
                                          : entry.iconAddress;
  if (!FetchableIconAddress(d.address)) {
    d.error = QStringLiteral("not an address the icon loader fetches");
    return d;
  }
  velm::web::HttpGetOptions get;
  get.timeoutMs = options.timeoutMs;
  get.maxBytes = options.maxBytes;
  get.maxRedirects = 5;
  get.cancel = &stop;
  const velm::web::HttpGetResult r = velm::web::HttpGetBlocking(d.address, get);
  if (!r.ok) {
    d.error = r.error;
    return d;
  }
  d.image = IconPicture(r.body);
  if (d.image.isNull()) d.error = QStringLiteral("not a picture");
  return d;
}

}  // namespace velm::favorites

// ---- TJUIconsLoader ----------------------------------------------------------------

TJUIconsLoader::TJUIconsLoader(TdmIcon* store, IconLoaderOptions options)
    : store_(store), options_(std::move(options)) {
  if (!options_.sleep)
    options_.sleep = [](int ms, const std::atomic<bool>& stop) {
      // Sleeping in slices of 20 ms lets a stop request end the wait early; an idle pause of 1000
      // ms is 50 slices.
      for (int waited = 0; waited < ms && !stop; waited += 20) QThread::msleep(20);
    };
}

TJUIconsLoader::~TJUIconsLoader() {
  // A QThread must not be destroyed while it runs, and run() uses the members of this object, so
  // the destructor waits for it to finish.
  Stop();
  wait();
}

void TJUIconsLoader::run() {
  try {
    IconQueueEntry entry;
    while (!stop_) {
      if (!store_->Take(&entry)) {
        options_.sleep(options_.idleMs, stop_);
        continue;
      }
      QImage image;
      try {
        image = DownloadIcon(entry, options_, stop_).image;
      } catch (...) {
        // One failed icon is skipped; the loader goes on.
      }
      if (stop_) break;
      // A null image is handed over too, because StoreIcon must take the entry out of the
      // in-flight set. The queued call copies its arguments and runs on the store's thread.
      QMetaObject::invokeMethod(store_, "StoreIcon", Qt::QueuedConnection, Q_ARG(QString, entry.key),
                                Q_ARG(QString, entry.iconAddress), Q_ARG(QImage, image));
    }
  } catch (const std::exception& e) {
    const QString line = velm::MethodLogMessage(velm::kLogIconsLoader, e);
    if (dmKestrova) dmKestrova->WriteLog(line);
  }
}

// ---- TdmIcon ----------------------------------------------------------------------

TdmIcon::TdmIcon(TAdsConnection* connection, QObject* owner, IconLoaderOptions options, bool startLoader)
    : QObject(owner), options_(std::move(options)) {
  Log = [](const QString& line) {
    if (dmKestrova) dmKestrova->WriteLog(line);
  };
  ilTree = new velm::TabImageList(16, 16, this);
  ilTree->setObjectName(QStringLiteral("ilTree"));
  // These must be the first images added, since callers use the fixed indexes directly.
  for (int i = 0; i < kFixedImages; ++i) ilTree->Add(Masked(FixedImage(i)));
  tblFavIcon = new TAdsTable(connection);
  tblFavIcon->Name = QStringLiteral("tblFavIcon");
  tblFavIcon->SetTableName(QStringLiteral("fav_ico"));
  tblDomainIcon = new TAdsTable(connection);
  tblDomainIcon->Name = QStringLiteral("tblDomainIcon");
  tblDomainIcon->SetTableName(QStringLiteral("domain"));
  OpenEncryptedTable(tblFavIcon);
  OpenEncryptedTable(tblDomainIcon);
  qFavIcon_ = std::make_unique<TAdsQuery>(connection);
  qFavIcon_->Name = QStringLiteral("qFavIcon");
  qFavIcon_->AdsStmtSetTablePassword(QStringLiteral("fav_ico"), TablePassword(QStringLiteral("fav_ico")));
  if (startLoader) StartLoader();
}

TdmIcon::~TdmIcon() {
  // The port is withdrawn first so that no caller reaches a store being torn down, and the loader
  // ends before the tables are deleted. Each close has its own try, so a failure there still lets
  // both tables be deleted.
  velm::siteIconPort.Uninstall(this);
  StopLoader();
  for (TAdsTable* t : {tblFavIcon, tblDomainIcon}) {
    try {
      CloseEncryptedTable(t);
    } catch (...) {
    }
    delete t;
  }
}

void TdmIcon::StartLoader() {
  if (loader_) return;
  loader_ = std::make_unique<TJUIconsLoader>(this, options_);
  loader_->start(QThread::LowPriority);
}

void TdmIcon::StopLoader() {
  // Its hand-overs are queued calls, so waiting for it cannot deadlock; a
  // download in progress is aborted through its progress check or its time-out.
  if (loader_) loader_->Stop();
  loader_.reset();
}

int TdmIcon::IconCount() const { return ilTree->Count(); }

int TdmIcon::AppendIcon(const QImage& image) { return ilTree->Add(Masked(image)); }

// Returns -2 when there is no row, -1 when the row holds no usable picture, and otherwise the
// index of a newly added image. Each success makes the list grow, so callers have to cache the
// index.
int TdmIcon::RowIcon(TAdsTable* table, const QString& field, const QVariant& key, bool need16) {
  if (!table->Locate(field, key)) return -2;  // no row
  const QImage img = ImageOfBlob(table->FieldByName(QStringLiteral("ICO"))->AsBytes());
  if (img.isNull() || (need16 && img.size() != QSize(16, 16))) return -1;
  return AppendIcon(img);
}

// The text depends only on the count, so it is built once for each size; a count of 2 gives the
// list ":f0,:f1".
QString TdmIcon::FavIconSql(size_t count) {
  QString& sql = favIconSql_[count];
  if (sql.isEmpty()) {
    QStringList names;
    for (size_t i = 0; i < count; ++i) names << QStringLiteral(":f") + QString::number(i);
    sql = QStringLiteral("select FAV_ID, ICO from fav_ico where FAV_ID in (") + names.join(QLatin1Char(',')) +
          QStringLiteral(") order by FAV_ID");
  }
  return sql;
}

int TdmIcon::FavoriteIconIndex(int favId) { return FavoriteIconIndexes({favId}).front(); }

std::vector<int> TdmIcon::FavoriteIconIndexes(const std::vector<int>& favIds) {
  // The rows are read again whenever the table's file may have changed (the
  // dialogs, the commands and the file readers write them through tables of
  // their own, other programs through theirs), so a stored icon shows at once.
  QHash<int, QByteArray> stored;
  constexpr size_t kChunk = 200;  // keeps each statement's parameter list short
  constexpr qsizetype kKeptRows = 5000;
  const auto version = qFavIcon_->KeptFilesVersion();
  // Without a version, changes cannot be noticed, so nothing is kept from one call to the next.
  if (!version || version != favIconRowsVersion_ || favIconRows_.size() > kKeptRows) favIconRows_.clear();
  favIconRowsVersion_ = version;
  // All or nothing: if a single id is missing from the kept rows, the whole request is read from
  // the table.
  const bool kept =
      version && std::all_of(favIds.begin(), favIds.end(), [&](int id) { return favIconRows_.contains(id); });
  // Starting at the end skips the loop when the kept rows suffice. Otherwise 450 ids are read as
  // 200, 200 and 50.
  for (size_t start = kept ? favIds.size() : 0; start < favIds.size(); start += kChunk) {
    const size_t end = std::min(favIds.size(), start + kChunk);
    qFavIcon_->Close();
    qFavIcon_->SQL.SetText(FavIconSql(end - start));
    for (size_t i = start; i < end; ++i) qFavIcon_->Params(int(i - start))->SetAsInteger(favIds[i]);
    qFavIcon_->Open();
    for (qFavIcon_->First(); !qFavIcon_->Eof(); qFavIcon_->Next()) {
      const int id = qFavIcon_->Fields(0)->AsInteger();
      if (!stored.contains(id)) stored.insert(id, qFavIcon_->Fields(1)->AsBytes());
    }
    qFavIcon_->Close();
    // Ids without a row are kept as empty bytes, so that the next call knows they were looked up.
    if (version)
      for (size_t i = start; i < end; ++i) favIconRows_.insert(favIds[i], stored.value(favIds[i]));
  }
  std::vector<int> indexes;
  indexes.reserve(favIds.size());
  for (int favId : favIds) {
    int index = -1;
    const auto hit = favCache_.find(favId);
    if (hit != favCache_.end()) index = hit->second;
    const QImage img = ImageOfBlob(kept ? favIconRows_.value(favId) : stored.value(favId));
    if (!img.isNull()) {
      // A known favourite gets its new picture in the old slot, so indexes already handed out stay
      // valid and the list does not grow.
      if (index >= kFixedImages && index < ilTree->Count()) ilTree->Replace(index, Masked(img));
      else index = AppendIcon(img);
    }
    if (index >= kFixedImages && hit == favCache_.end()) favCache_[favId] = index;
    indexes.push_back(index < kFixedImages ? kPlainPage : index);
  }
  return indexes;
}

int TdmIcon::DomainIconIndex(const QString& url, bool queue) {
  if (const auto hit = siteCache_.find(url); hit != siteCache_.end()) return hit->second;
  const QString host = DomainOfAddress(url);
  if (host.isEmpty()) return -1;
  if (const auto hit = siteCache_.find(host); hit != siteCache_.end()) return hit->second;
  const QString domain = QStringLiteral("DOMAIN");
  int index = RowIcon(tblDomainIcon, domain, host, true);
  if (index == -2) index = RowIcon(tblDomainIcon, domain, url, true);
  // Only a missing row leads to a download. A row with an unusable picture gave -1 and is not
  // fetched again.
  if (index == -2) {
    // Only web sites have icons to fetch: no internal pages, no files.
    if (queue && SiteOfAddressFetchable(url)) Enqueue({host, {}});
    return -1;
  }
  if (index < kFixedImages) return -1;
  siteCache_[host] = index;
  return index;
}

int TdmIcon::QueueDomainIcon(const QString& pageUrl, const QString& iconHref) {
  const QString key = pageUrl.left(kIconKeyLength);
  if (key.isEmpty()) return -1;
  // Here the key is the shortened page address, not the host; both kinds of key share siteCache_
  // and the DOMAIN field.
  if (const auto hit = siteCache_.find(key); hit != siteCache_.end()) return hit->second;
  const int index = RowIcon(tblDomainIcon, QStringLiteral("DOMAIN"), key, true);
  if (index >= kFixedImages) {
    siteCache_[key] = index;
    return index;
  }
  if (index != -2 || iconHref.isEmpty()) return -1;
  const QString address = AbsoluteIconAddress(key, iconHref).left(kIconAddressLength);
  if (address.isEmpty() || !FetchableIconAddress(address)) return -1;
  Enqueue({key, address});
  return -1;
}

void TdmIcon::Enqueue(const IconQueueEntry& entry) {
  QMutexLocker lock(&queueLock_);
  const QString text = entry.Text();
  // An entry being downloaded has left the queue, so it is checked for here; one still waiting is
  // left as it is by emplace.
  if (inFlight_.contains(text)) return;
  queue_.emplace(text, entry);
}

QStringList TdmIcon::QueuedEntries() const {
  QMutexLocker lock(&queueLock_);
  QStringList list;
  for (const auto& [text, entry] : queue_) list << text;
  return list;
}

bool TdmIcon::Take(IconQueueEntry* entry) {
  QMutexLocker lock(&queueLock_);
  if (queue_.empty()) return false;
  auto first = queue_.begin();
  *entry = first->second;
  // The text goes into the in-flight set before the erase, which invalidates `first`, and under
  // the same lock, so Enqueue finds the entry in one place or the other.
  inFlight_.insert(first->first);
  queue_.erase(first);
  return true;
}

void TdmIcon::StoreIcon(const QString& key, const QString& iconAddress, const QImage& image) {
  {
    // The block frees the lock before the table work, so the loader can take its next entry
    // meanwhile. Clearing the mark before any check lets a failed icon be queued again.
    QMutexLocker lock(&queueLock_);
    inFlight_.remove(IconQueueEntry{key, iconAddress}.Text());
  }
  // A failed download arrives as a null image of size 0 x 0 and ends here without a row.
  if (key.isEmpty() || image.size() != QSize(16, 16)) return;
  try {
    TAdsTable* t = tblDomainIcon;
    if (t->Locate(QStringLiteral("DOMAIN"), key)) {
      t->Edit();
    } else {
      t->Append();
      t->FieldByName(QStringLiteral("DOMAIN"))->SetAsString(key);
    }
    try {
      t->FieldByName(QStringLiteral("ICO"))->SetAsBytes(BitmapBytes(image));
      t->Post();
    } catch (...) {
      // Cancel drops the half-made edit or new row so the table can be used again; the rethrow
      // passes the error on to the log below.
      t->Cancel();
      throw;
    }
    emit IconStored(key);
    // Comes after the post, because the pages look their icons up again and must find the new row.
    RefreshPageIcons();
  } catch (const std::exception& e) {
    if (Log) Log(velm::MethodLogMessage(velm::kLogIconsLoaderSetDomain, e));
  }
}

void TdmIcon::RefreshPageIcons() {
  if (OnRefreshPageIcons) OnRefreshPageIcons();
}
