#include "shell/Protocolu.h"

QString NameSpaceHost = QStringLiteral("velmorant");
velm::web::PageProvider NSGetData;
velm::web::PageProvider NSGetDataEmptyImage;
velm::web::AdCheck NSCheckAds;

void VelmorantNSInit() {
  velm::web::InternalHost& host = velm::web::InternalHost::instance();
  // The host keeps its own copies: the callbacks run on its threads.
  host.setPageProvider(NSGetData);
  host.setEmptyImageProvider(NSGetDataEmptyImage);
  host.setAdCheck(NSCheckAds);
  host.start();
  host.activate(true);
}

void VelmorantNSFin() { velm::web::InternalHost::instance().activate(false); }
