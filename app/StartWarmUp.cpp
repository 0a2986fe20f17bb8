#include "app/StartWarmUp.h"

#include "platform/ads/AdsSettings.h"
#include "platform/core/ProgramFolder.h"
#include "platform/web/WebSetup.h"
#include "shell/Splashfrm.h"
#include "store/Picturelist.h"

#include <QDir>
#include <QFontDatabase>

namespace velm {

StartWarmUp::StartWarmUp()
    : worker_([] {
        // The splash's first text waits for this one: it goes first, then
        // the splash's picture, drawn here while the engine starts.
        QFontDatabase::families();
        shell::PrepareSplashTitle();
        ads::WarmUpCrypto();
        CommandPictures();
      }) {}

StartWarmUp::~StartWarmUp() {
  if (worker_.joinable()) worker_.join();
}

bool StartWebEngine() {
  if (!QDir(DataFolder()).exists()) return false;
  web::CurrentProfile();
  return true;
}

}  // namespace velm
