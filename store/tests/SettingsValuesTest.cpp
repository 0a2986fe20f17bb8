/*
 * Checks how settings travel between registry values and the fields of TKestrovaSettings, in both
 * directions. A test plants raw values, loads an object, then compares its fields and the text
 * left in the registry; saving is checked the other way round. Put and the LoadCase table let one
 * loop cover text, DWORD and missing values. Once a profile name is stored, the settings are split
 * between a profile key and the base key, while the page number lives under a separate State key.
 */
#include "store/Kestsettings.h"
#include "store/tests/SettingsTestSupport.h"

#include <QAction>
#include <QFile>
#include <variant>

using namespace velm::test;

namespace {

// Wraps the number so that the variant in Stored_ can tell a DWORD value from text.
struct Dword {
  int value;
};
struct Missing {};
using Stored_ = std::variant<Missing, QString, Dword>;

struct LoadCase {
  const char* name;
  Stored_ stored;
  int expected;
  std::optional<QString> afterLoad;  // the stored text after the load; nothing: not a string value
};

// Missing matches neither branch, so nothing is written; the caller must have emptied the key for
// the value to be really absent.
void Put(const QString& key, const char* name, const Stored_& v) {
  if (auto* s = std::get_if<QString>(&v)) PutString(key, name, *s);
  if (auto* d = std::get_if<Dword>(&v)) PutDword(key, name, d->value);
}

}  // namespace

TEST(SettingsTable, SaveOrdersHoldEveryValueOnce) {
  std::array<int, velm::kSettingCount> seen{};
  // Both orders count into one array: a 1 everywhere proves that no index is left out, repeated or
  // shared between the two groups. An index out of range makes at() throw.
  for (int i : velm::SpiderSaveOrder()) ++seen.at(i);
  for (int i : velm::SettingsSaveOrder()) ++seen.at(i);
  for (int i = 0; i < velm::kSettingCount; ++i) EXPECT_EQ(seen[i], 1) << velm::SettingDescriptors()[i].name;
  for (int i : velm::SpiderSaveOrder()) EXPECT_TRUE(velm::SettingDescriptors()[i].spider);
}

TEST_F(SettingsTest, LoadAppliesDefaultsRulesAndFallBacks) {
  // A text that fails its rule changes the field but not the registry: "51" for parallel_threads
  // loads as 5 and stays "51". A DWORD is handled per setting: tab_chars ends as the text "12",
  // while parallel_threads gets no text written back. Missing and wrongly typed can also differ,
  // as with flash_bgcolor: 3394815 against 16711680.
  const LoadCase cases[] = {
      {"parallel_threads", QString("0"), 5, "0"},
      {"parallel_threads", QString("51"), 5, "51"},
      {"parallel_threads", QString("abc"), 5, "abc"},
      {"parallel_threads", QString("50"), 50, "50"},
      {"parallel_threads", Dword{7}, 5, std::nullopt},  // not written back
      {"tab_chars", Dword{30}, 12, "12"},               // written back as text
      {"tab_chars", Missing{}, 12, std::nullopt},
      {"tab_pos", QString("-3"), -1, "-3"},
      {"tab_type", QString("4"), 1, "4"},
      {"menu_animation", QString("6"), 2, "6"},
      {"flash", QString("2"), 2, "2"},
      {"flash", QString("3"), 1, "3"},
      {"email_pos", QString("3"), 0, "3"},
      {"be_prompt", QString("5"), 1, "5"},
      {"keensight_tree", QString("-4"), 0, "-4"},
      {"max_links_autolaunch", QString(""), 10, ""},
      {"startup_tips", QString("2"), 1, "2"},
      {"startup_tips", QString("-1"), 1, "-1"},
      {"tab_use_current", QString("-1"), 0, "-1"},
      {"tab_use_current", QString("3"), 1, "3"},
      {"check_associations", Missing{}, 0, std::nullopt},
      {"check_associations", Dword{0}, 1, "1"},
      {"flash_bgcolor", QString("255"), 255, "255"},
      {"flash_bgcolor", Missing{}, 3394815, std::nullopt},
      {"flash_bgcolor", Dword{1}, 16711680, std::nullopt},
      {"session_reminder", Dword{0}, 1, std::nullopt},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored.index()));
    // The key is cleared for each row, or the "12" written back by the tab_chars DWORD row would
    // still be there for the Missing row after it.
    TRegistry().DeleteKey("\\" + kBaseKey);
    Put(kBaseKey, c.name, c.stored);
    TKestrovaSettings s;
    s.SettingsLoad();
    EXPECT_EQ(FieldNumber(s, c.name), c.expected);
    EXPECT_EQ(Stored(kBaseKey, c.name), c.afterLoad);
  }
}

TEST_F(SettingsTest, FirstLoadWritesOnlyTheSidePanelTabPosition) {
  TKestrovaSettings s;
  s.SettingsLoad();
  EXPECT_EQ(ValueNames(kBaseKey), QStringList{"adv_tab_pos"});
  EXPECT_EQ(Stored(kBaseKey, "adv_tab_pos"), "0");
  EXPECT_EQ(s.popups, 1);
  EXPECT_EQ(s.spider_memo_delim, ", ");
  EXPECT_TRUE(s.def_images);
  EXPECT_FALSE(s.tab_use_current);
  EXPECT_EQ(s.flash_color, 16711680);
  EXPECT_TRUE(s.SettingsProfile.isEmpty());

  // No profile is active, so both groups are saved to the base key and its value count equals the
  // full table.
  s.SettingsSave();
  EXPECT_EQ(ValueNames(kBaseKey).size(), velm::kSettingCount);
  TKestrovaSettings again;
  again.SettingsLoad();
  for (const auto& d : velm::SettingDescriptors())
    EXPECT_EQ(velm::SettingText(again, d), velm::SettingText(s, d)) << d.name;
}

TEST_F(SettingsTest, SavedTextsRoundTripTheLoadedValues) {
  PutString(kBaseKey, "tab_pos", "-3");
  PutString(kBaseKey, "startup_tips", "2");
  // The stored text is four characters, a backslash and a letter twice; loading turns them into a
  // real CR and LF.
  PutString(kBaseKey, "spider_memo_delim", "\\r\\n");
  PutString(kBaseKey, "skin", "Blue & <Green>");
  TKestrovaSettings s;
  s.SettingsLoad();
  EXPECT_EQ(s.spider_memo_delim, "\r\n");
  EXPECT_EQ(s.skin, "Blue & <Green>");
  s.SettingsSave();
  EXPECT_EQ(Stored(kBaseKey, "tab_pos"), "-1");
  EXPECT_EQ(Stored(kBaseKey, "startup_tips"), "1");
  EXPECT_EQ(Stored(kBaseKey, "spider_memo_delim"), "\\r\\n");
  EXPECT_EQ(s.spider_memo_delim, "\r\n");  // the field keeps its control characters

  PutString(kBaseKey, "spider_memo_delim", "");
  s.SettingsLoad();
  EXPECT_EQ(s.spider_memo_delim, ", ");
  // Stored as a, backslash, t, b, two backslashes, n. The second backslash pairs with the n, so
  // the first one survives in front of the line feed.
  PutString(kBaseKey, "spider_memo_delim", "a\\tb\\\\n");
  s.SettingsLoad();
  EXPECT_EQ(s.spider_memo_delim, "a\tb\\\n");
}

TEST_F(SettingsTest, UnreadableProfileNameIsClearedAndWrittenEmpty) {
  PutDword(kBaseKey, "settings", 3);
  TKestrovaSettings s;
  // Preset so that an empty field afterwards proves the load cleared it rather than left it alone.
  s.SettingsProfile = "0000000009";
  s.SettingsLoad();
  EXPECT_TRUE(s.SettingsProfile.isEmpty());
  EXPECT_EQ(Stored(kBaseKey, "settings"), "");
}

TEST_F(SettingsTest, ActiveProfileHoldsAllButTheSpiderGroup) {
  PutString(kBaseKey, "settings", "0000000004");  // its key does not exist yet
  // Planted in the base key as a decoy: the field must come out as 12, not 40.
  PutString(kBaseKey, "tab_chars", "40");
  PutString(kBaseKey, "parallel_threads", "9");
  TKestrovaSettings s;
  s.SettingsLoad();
  EXPECT_EQ(s.SettingsProfile, "0000000004");
  EXPECT_EQ(s.tab_chars, 12);         // from the (new, empty) profile key
  EXPECT_EQ(s.parallel_threads, 9);   // the spider group stays in the base key
  EXPECT_TRUE(TRegistry().KeyExists("\\" + ProfileKey("0000000004")));

  s.tab_chars = 20;
  s.parallel_threads = 12;
  s.SettingsSave();
  EXPECT_EQ(ValueNames(ProfileKey("0000000004")).size(), velm::kSettingCount - velm::kSpiderSettingCount);
  EXPECT_EQ(Stored(ProfileKey("0000000004"), "tab_chars"), "20");
  EXPECT_EQ(Stored(ProfileKey("0000000004"), "parallel_threads"), std::nullopt);
  EXPECT_EQ(Stored(kBaseKey, "parallel_threads"), "12");
  EXPECT_EQ(Stored(kBaseKey, "tab_chars"), "40");

  TKestrovaSettings next;
  next.SettingsLoad();  // the spider values come back from where they were saved
  EXPECT_EQ(next.parallel_threads, 12);
  EXPECT_EQ(next.tab_chars, 20);
}

TEST_F(SettingsTest, LoadSetsTheTabUseCurrentMarkAndClearsKeensight) {
  PutString(kBaseKey, "tab_use_current", "1");
  TKestrovaSettings s;
  s.KeensightEnabled = true;
  s.SettingsLoad();
  EXPECT_TRUE(s.aSettingsTabUseCurrent->isChecked());
  EXPECT_FALSE(s.KeensightEnabled);
}

TEST_F(SettingsTest, StateValue) {
  const std::pair<std::optional<QString>, int> cases[] = {
      {QString("-2"), 0}, {QString("abc"), 0}, {std::nullopt, 0}, {QString("7"), 7}};
  for (const auto& [text, expected] : cases) {
    // Without this the "abc" of the row before would still be there for the missing row.
    TRegistry().DeleteKey("\\Software\\Quillmarsh\\Velmorant\\State");
    if (text) PutString("Software\\Quillmarsh\\Velmorant\\State", "settings_page", *text);
    TKestrovaSettings s;
    s.settings_page = 99;
    s.StateLoad();
    EXPECT_EQ(s.settings_page, expected) << text.value_or("<missing>").toStdString();
  }
}

TEST_F(SettingsTest, StateValueOfAnotherTypeIsLogged) {
  PutDword("Software\\Quillmarsh\\Velmorant\\State", "settings_page", 4);
  TKestrovaSettings s;
  // The type error does not reach the caller: the field becomes 0 and the exception text goes to
  // the log in the program folder.
  s.StateLoad();
  EXPECT_EQ(s.settings_page, 0);
  QFile log(home_.programFolder() + "/Velmorant.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("1493: dmKest:: Exception:\nERegistryException: "));
}

TEST_F(SettingsTest, StateSaveWithProfileWritesStateAndSpiderGroupOutsideIt) {
  TKestrovaSettings s;
  s.SettingsLoad();
  // Set in memory after the load, so the profile has no key yet; StateSave must not create one.
  s.SettingsProfile = "0000000001";
  s.settings_page = 3;
  s.search_depth = 4;
  s.StateSave();
  EXPECT_EQ(Stored("Software\\Quillmarsh\\Velmorant\\State", "settings_page"), "3");
  EXPECT_EQ(Stored(kBaseKey, "search_depth"), "4");
  EXPECT_FALSE(TRegistry().KeyExists("\\" + ProfileKey("0000000001")));
}
