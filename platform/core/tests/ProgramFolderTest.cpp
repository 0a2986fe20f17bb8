/*
 * Checks that the program's folders and log file follow the temporary home, and that JoinPath
 * leaves one slash between its parts whatever the parts bring along.
 */
#include "platform/core/ProgramFolder.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramFolder, FollowsVelmoranthomeAndPutsFilesUnderIt) {
  // Must exist before the folder calls and outlive them.
  velm::test::TempHome home;
  EXPECT_EQ(velm::ProgramFolder(), home.programFolder());
  EXPECT_EQ(velm::DataFolder(), home.programFolder() + "/data");
  EXPECT_EQ(velm::SkinsFolder(), home.programFolder() + "/skins");
  EXPECT_EQ(velm::LogFilePath(), home.programFolder() + "/Velmorant.log");
}

TEST(ProgramFolder, JoinPathUsesSlashes) {
  struct Case { const char* folder; const char* name; const char* joined; };
  // Covers doubled slashes, a backslash inside the name, an empty folder and the root.
  const Case cases[] = {
      {"/a/b", "data", "/a/b/data"},
      {"/a/b/", "/data", "/a/b/data"},
      {"/a", "data\\FAVORITES.ADT", "/a/data/FAVORITES.ADT"},
      {"", "x", "x"},
      {"/", "x", "/x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(velm::JoinPath(c.folder, c.name), QString(c.joined)) << c.folder << " + " << c.name;
}

}  // namespace
