/*
 * Exercises settings profiles, the numbered subkeys of the Profiles key that each hold a label and
 * a set of setting values. Tests create profiles through the save action with a scripted label,
 * then list, choose, delete, export or import them and compare the registry, the settings fields
 * and the dialog messages. The base key's "settings" value names the active profile, and
 * SettingsProfile holds the same name in memory, so many checks look at both. Exported files go to
 * a temporary folder and are read back by the import.
 */
#include "store/Settingsu.h"
#include "store/tests/FakeSettingsWindow.h"
#include "store/tests/SettingsTestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <vector>

using namespace velm::test;

namespace {

const QString kProfiles = kBaseKey + "\\Profiles";

class ProfilesTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    s_.Dialogs = &dialogs_;
    // The import functions take no settings object, so their messages reach the fake through this
    // default. TearDown removes it again, because the fake is destroyed with the fixture.
    velm::SetDefaultSettingsDialogs(&dialogs_);
    s_.SettingsLoad();
  }
  void TearDown() override {
    velm::SetDefaultSettingsDialogs(nullptr);
    SettingsTest::TearDown();
  }
  // Returns the name of the active profile after the save action, which is the new key when the
  // label was accepted. After a refused label it is whatever was active before.
  QString AddProfile(const QString& label) {
    dialogs_.inputAnswer = label;
    s_.aSettingsSave->trigger();
    return s_.SettingsProfile;
  }
  QString File(const QString& name) const { return dir_.filePath(name); }
  // The ASSERT leaves this helper but not the calling test. The file is closed when f goes out of
  // scope, so the bytes are on disk before an import opens it.
  void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile f(File(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  TKestrovaSettings s_;
  FakeSettingsDialogs dialogs_;
  QTemporaryDir dir_;
};

}  // namespace

TEST(ProfileNames, NumbersAndKeyNames) {
  EXPECT_EQ(velm::ProfileKeyName(1), "0000000001");
  // The largest int has exactly ten digits, so the zero-padded width fits every positive number
  // and key names sort in number order.
  EXPECT_EQ(velm::ProfileKeyName(2147483647), "2147483647");
  EXPECT_EQ(velm::ProfileNumber("0000000042"), 42);
  EXPECT_EQ(velm::ProfileNumber("Work"), 0);
}

TEST_F(ProfilesTest, NewProfilesTakeTheNextNumberAndBecomeActive) {
  EXPECT_EQ(AddProfile("Home"), "0000000001");
  EXPECT_EQ(Stored(kBaseKey, "settings"), "0000000001");
  EXPECT_EQ(Stored(ProfileKey("0000000001"), ""), "Home");
  // The extra one is the unnamed value that holds the label. The spider settings are not stored in
  // a profile.
  EXPECT_EQ(ValueNames(ProfileKey("0000000001")).size(), 1 + velm::kSettingCount - velm::kSpiderSettingCount);

  // The next number is one above the highest, not the first gap: with 2 and 7 present and 1 free
  // again, the result is 8. A key name that is not a number does not disturb the count.
  TRegistry().DeleteKey("\\" + ProfileKey("0000000001"));
  TRegistry().CreateKey("\\" + ProfileKey("0000000002"));
  TRegistry().CreateKey("\\" + ProfileKey("0000000007"));
  TRegistry().CreateKey("\\" + ProfileKey("by hand"));
  EXPECT_EQ(AddProfile("Work"), "0000000008");
}

TEST_F(ProfilesTest, CancelledOrEmptyLabelChangesNothing) {
  dialogs_.inputAnswer.reset();
  s_.aSettingsSave->trigger();
  AddProfile("");
  EXPECT_TRUE(s_.SettingsProfile.isEmpty());
  EXPECT_TRUE(velm::ListSettingsProfiles("").entries.isEmpty());
  EXPECT_EQ(Stored(kBaseKey, "settings"), std::nullopt);
}

TEST_F(ProfilesTest, ListChooseAndDelete) {
  s_.tab_chars = 30;
  const QString home = AddProfile("Home");
  s_.tab_chars = 40;
  const QString work = AddProfile("Work");
  TRegistry().CreateKey("\\" + ProfileKey("odd"));

  // Work was added last and is active, so selected is 1, its index in the list and not its profile
  // number 2.
  velm::SettingsProfileList list = velm::ListSettingsProfiles(s_.SettingsProfile);
  ASSERT_EQ(list.entries.size(), 3);
  EXPECT_EQ(list.entries[0].label, "Home");
  EXPECT_EQ(list.entries[1].number, 2);
  EXPECT_EQ(list.entries[2].number, 0);  // a name that is not a number
  EXPECT_EQ(list.selected, 1);

  velm::ChooseSettingsProfile(s_, list.entries[0].keyName);
  EXPECT_EQ(s_.SettingsProfile, home);
  EXPECT_EQ(s_.tab_chars, 30);
  EXPECT_EQ(Stored(kBaseKey, "settings"), home);

  // Home is active here, so deleting Work must leave the loaded tab_chars of 30 alone.
  velm::DeleteSettingsProfile(s_, list.entries[1].keyName, "Work");  // not the active one
  EXPECT_EQ(dialogs_.confirmations.last(), "Are you sure you want to delete profile \"Work\"?");
  EXPECT_EQ(s_.tab_chars, 30);
  EXPECT_FALSE(TRegistry().KeyExists("\\" + ProfileKey(work)));

  // A refused confirmation must keep the key, even for the active profile.
  dialogs_.confirmAnswer = false;
  velm::DeleteSettingsProfile(s_, home, "Home");
  EXPECT_TRUE(TRegistry().KeyExists("\\" + ProfileKey(home)));

  dialogs_.confirmAnswer = true;
  velm::DeleteSettingsProfile(s_, home, "Home");  // the active one: back to the base settings
  EXPECT_FALSE(TRegistry().KeyExists("\\" + ProfileKey(home)));
  // The active name is stored as an empty string; the value itself is not removed.
  EXPECT_EQ(Stored(kBaseKey, "settings"), "");
  EXPECT_TRUE(s_.SettingsProfile.isEmpty());
  EXPECT_EQ(s_.tab_chars, 12);  // the base key never had a save

  // A key made by hand is chosen by its own name, not as number 0.
  PutString(ProfileKey("odd"), "tab_chars", "44");
  velm::ChooseSettingsProfile(s_, velm::ListSettingsProfiles("").entries[0].keyName);
  EXPECT_EQ(s_.SettingsProfile, "odd");
  EXPECT_EQ(s_.tab_chars, 44);
  EXPECT_FALSE(TRegistry().KeyExists("\\" + ProfileKey("0000000000")));
}

TEST_F(ProfilesTest, ExportThenImportKeepsLabelAndValues) {
  // The skin and the label both hold characters that XML must escape, so the round trip covers a
  // named value as well as the unnamed one.
  s_.skin = "a&b<c>d\"e";
  const QString key = AddProfile("Mine & \"yours\" <3>");
  dialogs_.saveFile = File("p.xml");
  ASSERT_TRUE(velm::ExportSettingsProfile(s_, key));
  EXPECT_EQ(dialogs_.messages.last(), "Profile saved.");

  QFile f(File("p.xml"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Splitting at the line feed leaves the carriage return on each line, which lets the checks
  // below prove the CRLF endings. The file ends with a line break, so the last list element is
  // empty and the closing tags are at size() - 2.
  const QList<QByteArray> lines = f.readAll().split('\n');
  EXPECT_EQ(lines[0], "<?xml version=\"1.0\" ?>\r");
  EXPECT_EQ(lines[4], "<PROFILE>\r");
  EXPECT_EQ(lines[5], "<V><N></N><S>Mine &amp; &quot;yours&quot; &lt;3&gt;</S></V>\r");
  EXPECT_EQ(lines[lines.size() - 2], "</PROFILE></CONTENT>\r");

  // An import never merges by label: the same file read twice gives two new profiles, numbers 2
  // and 3 after the exported 1.
  EXPECT_EQ(ImportSettingsProfiles(File("p.xml")), 1);
  EXPECT_EQ(ImportSettingsProfiles(File("p.xml")), 1);
  for (const QString& copy : {QString("0000000002"), QString("0000000003")}) {
    EXPECT_EQ(ValueNames(ProfileKey(copy)), ValueNames(ProfileKey(key)));
    EXPECT_EQ(Stored(ProfileKey(copy), ""), "Mine & \"yours\" <3>");
    EXPECT_EQ(Stored(ProfileKey(copy), "skin"), "a&b<c>d\"e");
  }
  EXPECT_EQ(s_.SettingsProfile, key);  // importing activates nothing
}

TEST_F(ProfilesTest, ImportRefusesForeignFilesAndSkipsUnknownNames) {
  const QByteArray head = "<?xml version=\"1.0\" ?>\r\n<CONTENT><APP><NAME>%1</NAME>\r\n<DATA>%2</DATA>\r\n"
                          "<FILE_VERSION>%3</FILE_VERSION></APP>\r\n";
  auto file = [&](const char* name, const char* data, const char* version, const QByteArray& body) {
    return QString::fromLatin1(head).arg(name, data, version).toUtf8() + body + "</CONTENT>\r\n";
  };
  // The application name and the data kind must both match, and the version is compared as text:
  // "1.0" is refused although it equals 1.00 as a number.
  const struct {
    QByteArray bytes;
    const char* error;
  } refused[] = {
      {file("JU", "settings_profiles", "1.00", "<PROFILE></PROFILE>"), "Invalid file"},
      {file("Velmorant", "favorites", "1.00", "<PROFILE></PROFILE>"), "Invalid file"},
      {file("Velmorant", "settings_profiles", "1.0", "<PROFILE></PROFILE>"), "Unknown version"},
      {"not xml at all", "Invalid file"},
  };
  for (const auto& r : refused) {
    WriteFile("bad.xml", r.bytes);
    EXPECT_EQ(ImportSettingsProfiles(File("bad.xml")), 0);
    EXPECT_EQ(dialogs_.messages.last(), r.error);
    EXPECT_EQ(velm::ImportSettingsProfilesFile(File("bad.xml")).error, r.error);
  }

  // TAB_CHARS is recognised despite its case and stored under the known spelling. The path-like
  // name and "settings", which belongs to the base key and is no profile setting, are the two
  // skipped values. The empty second profile still counts as imported and gets its own key.
  WriteFile("mixed.xml", file("Velmorant", "settings_profiles", "1.00",
                              "<PROFILE>\r\n<V><N></N><S>Odd</S></V>\r\n<V><N>TAB_CHARS</N><S>33</S></V>\r\n"
                              "<V><N>..\\..\\State</N><S>x</S></V>\r\n<V><N>settings</N><S>0000000001</S></V>\r\n"
                              "</PROFILE>\r\n<PROFILE></PROFILE>\r\n"));
  const velm::ProfileImportResult result = velm::ImportSettingsProfilesFile(File("mixed.xml"));
  EXPECT_EQ(result.imported, 2);
  EXPECT_EQ(result.skippedValues, 2);
  EXPECT_EQ(ValueNames(ProfileKey("0000000001")), (QStringList{"", "tab_chars"}));
  EXPECT_EQ(Stored(ProfileKey("0000000001"), "tab_chars"), "33");
  EXPECT_TRUE(ValueNames(ProfileKey("0000000002")).isEmpty());  // a profile without label
  EXPECT_EQ(velm::ListSettingsProfiles("").entries[1].label, "");
}

TEST_F(ProfilesTest, FailedExportLeavesNoFileAndTellsTheUser) {
  AddProfile("Home");
  PutDword(ProfileKey("0000000001"), "tab_chars", 3);  // not a text value
  dialogs_.saveFile = File("out.xml");
  EXPECT_FALSE(velm::ExportSettingsProfile(s_, "0000000001"));
  EXPECT_EQ(dialogs_.messages.last(), "Can't read profile information.");
  EXPECT_FALSE(QFile::exists(File("out.xml")));

  // The existing file must survive a failed export, so the target may not be touched before the
  // profile has been read.
  WriteFile("kept.xml", "old contents");
  dialogs_.saveFile = File("kept.xml");
  EXPECT_FALSE(velm::ExportSettingsProfile(s_, "0000000005"));  // no such profile
  QFile kept(File("kept.xml"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "old contents");

  dialogs_.saveFile = File("no-such-folder/x.xml");
  // Puts back a text value so that reading the profile succeeds and the missing folder is the only
  // reason left for the failure.
  PutString(ProfileKey("0000000001"), "tab_chars", "3");
  EXPECT_FALSE(velm::ExportSettingsProfile(s_, "0000000001"));
  EXPECT_EQ(dialogs_.messages.last(), "File creation failed");
}

// Choosing a profile, or deleting the active one, gives the open pages'
// captions the length it holds at once (their titles are set again).
TEST_F(ProfilesTest, TheChosenProfilesTabLengthShowsAtOnce) {
  FakeSettingsWindow window;
  s_.MainWindow = &window;
  s_.tab_chars = 30;
  const QString home = AddProfile("Home");
  // The order matters: the deletion must hit the active profile, and Home is active both after
  // AddProfile and after the choice.
  for (const auto& change : std::vector<std::function<void()>>{
           [&] { velm::ChooseSettingsProfile(s_, home); },
           [&] { velm::DeleteSettingsProfile(s_, home, "Home"); }}) {
    // The blanks make a refresh visible, because titles that are set again come back trimmed. They
    // are restored for each change, or the second one would pass without doing anything.
    window.titles = {" a ", " b "};
    change();
    EXPECT_EQ(window.titles, QStringList({"a", "b"}));
  }
  // The window is a local that dies before s_, so the pointer must not outlive it.
  s_.MainWindow = nullptr;
}
