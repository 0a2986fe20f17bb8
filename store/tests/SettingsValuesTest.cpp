#include "store/Kestsettings.h"

#include <gtest/gtest.h>

TEST(SettingsTable, SaveOrdersHoldEveryValueOnce) {
  std::array<int, velm::kSettingCount> seen{};
  for (int i : velm::SpiderSaveOrder()) ++seen.at(i);
  for (int i : velm::SettingsSaveOrder()) ++seen.at(i);
  for (int i = 0; i < velm::kSettingCount; ++i) EXPECT_EQ(seen[i], 1) << velm::SettingDescriptors()[i].name;
  for (int i : velm::SpiderSaveOrder()) EXPECT_TRUE(velm::SettingDescriptors()[i].spider);
}
