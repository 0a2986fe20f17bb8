/*
 * Checks that TablePassword picks its result from the table name, and that values under the
 * TablePasswords key override the built-in ones without the lookup creating that key.
 */
#include "store/Constantsu.h"

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "testsupport/TempHome.h"

namespace {

TEST(TablePassword, FollowsTheTableName) {
  velm::test::TempHome home;
  // Whole names are compared without regard to case, so "admin.adt" gets the common entry and not
  // the one for "admin".
  const std::vector<std::pair<QString, QString>> cases = {
      {"link_element", "Qw8m;%"}, {"LINK_ELEMENT", "Qw8m;%"}, {"Link_Element", "Qw8m;%"},
      {"admin", "t7&2:P"},        {"ADMIN", "t7&2:P"},        {"favorites", "Nine2Ten"},
      {"schedule", "Nine2Ten"},   {"linkexclude", "Nine2Ten"}, {"", "Nine2Ten"},
      {"ads", "Nine2Ten"},        {"admin.adt", "Nine2Ten"}};
  for (const auto& [name, password] : cases) EXPECT_EQ(TablePassword(name), password) << name.toStdString();
}

TEST(TablePassword, SettingsReplaceTheDefaults) {
  velm::test::TempHome home;
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quillmarsh\\Velmorant\\TablePasswords", true));
    registry.WriteString("admin", "other admin");
    registry.WriteString("common", "");           // empty: the default stays
    registry.WriteInteger("link_element", 7);     // not a string: the default stays
  }
  // Stored under "admin" but asked for as "Admin": overrides ignore case as well.
  EXPECT_EQ(TablePassword("Admin"), "other admin");
  EXPECT_EQ(TablePassword("users"), "Nine2Ten");
  EXPECT_EQ(TablePassword("link_element"), "Qw8m;%");
}

TEST(TablePassword, ReadingWritesNothing) {
  velm::test::TempHome home;
  // The result is dropped; the test is about the side effect.
  TablePassword("admin");
  TRegistry registry;
  EXPECT_FALSE(registry.KeyExists("\\Software\\Quillmarsh\\Velmorant\\TablePasswords"));
}

}  // namespace
