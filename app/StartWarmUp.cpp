#include "app/StartWarmUp.h"

#include "platform/ads/AdsSettings.h"
#include "store/Picturelist.h"

#include <QFontDatabase>

namespace velm {

StartWarmUp::StartWarmUp()
    : worker_([] {
        // The splash's first text waits for this one: it goes first.
        QFontDatabase::families();
        ads::WarmUpCrypto();
        CommandPictures();
      }) {}

StartWarmUp::~StartWarmUp() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace velm
