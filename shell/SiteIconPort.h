#pragma once
// The icon store, asked by the pages for their site icons. The favourites
// feature implements it.

#include "platform/core/Port.h"

#include <QString>

namespace velm {
class TabImageList;
}

namespace velm {

class SiteIconPort {
 public:
  virtual ~SiteIconPort() = default;
  // Index in the tree's image list of the stored icon of the URL's host, -1
  // when there is none; with queue set an unknown host is queued for download.
  virtual int DomainIconIndex(const QString& url, bool queue) = 0;
  // The same for a page that names its own shortcut icon: the stored icon's
  // index, or -1 after queueing the host with the icon's address.
  virtual int QueueDomainIcon(const QString& pageUrl, const QString& iconHref) = 0;
  // Number of images in the list (page icons are clamped to it).
  virtual int IconCount() const = 0;
  // The 16 x 16 list itself, for the controls that draw page icons.
  virtual TabImageList* Images() = 0;
};

inline Port<SiteIconPort> siteIconPort{"TdmIcon"};

}  // namespace velm
