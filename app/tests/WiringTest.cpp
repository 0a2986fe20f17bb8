// The composition root connects every required port, and the blocking
// features it installs are live in a started data module: the forms exist,
// their actions are enabled, the pages' pop-up check answers and the request
// filter's callbacks are set.
#include <gtest/gtest.h>

#include "app/Composition.h"
#include "prefs/Adsfrm.h"
#include "prefs/Popupsfrm.h"
#include "shell/PopupCheckPort.h"
#include "shell/Protocolu.h"
#include "store/tests/DataModuleSupport.h"

namespace velm::test {
namespace {

class WiringTest : public DataModuleTest {};

TEST_F(WiringTest, EveryRequiredPortIsInstalledAndBlockingIsLive) {
  app::InstallFeatures();
  for (const app::RequiredPort& port : app::RequiredPorts()) EXPECT_TRUE(port.installed()) << port.name;
  ASSERT_TRUE(bool(NSCheckAds));
  ASSERT_TRUE(bool(NSGetDataEmptyImage));
  bool complete = false;
  QByteArray image;
  QString header;
  NSGetDataEmptyImage(QString(), complete, image, header);
  EXPECT_EQ(image.size(), 44);

  AddUser("ann", "pw");
  login.attempts.push_back({"ann", "pw"});
  Start();
  ASSERT_TRUE(dm->LoggedIn);
  ASSERT_NE(frmPopups, nullptr);
  ASSERT_NE(frmAds, nullptr);
  for (QAction* a : {dm->aPopupManager, dm->aPagesTreePopups, dm->aPopupLog, dm->aAdsManager, dm->aAdsLog})
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  bool notice = false;
  EXPECT_TRUE(popupCheckPort.Get()->CheckPopupUrl("about:blank", notice, "http://a.test/", "A"));
  EXPECT_EQ(dm->PopupsBlockedCount, 1);
  EXPECT_FALSE(NSCheckAds("http://a.test/page.html"));  // no rules yet: looked at, not blocked
}

}  // namespace
}  // namespace velm::test
