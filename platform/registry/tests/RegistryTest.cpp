/*
 * Checks the behaviour callers of TRegistry rely on, through its public calls and against a real
 * store file: typed reads, names without regard to case, listing order, deletion of trees, paths,
 * roots and read-only keys. Most tests take an empty store from the fixture, open a key and then
 * read, write or list through it. Where two accessors work on one file, the second shows what
 * really reached the store or how one reacts to changes made by the other. The last test instead
 * uses the default store inside a temporary home folder.
 */
#include "platform/registry/Registry.h"
#include "testsupport/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// GoogleTest builds a new fixture for each test, so no test sees keys left by another.
class RegistryTest : public ::testing::Test {
 protected:
  // Must stay declared before file_, whose initial value is made from it.
  QTemporaryDir dir_;
  QString file_ = dir_.filePath("registry.sqlite");
};

// What each typed read gives for one stored value; nullopt means it throws.
struct TypeCase {
  // Also the last part of the key path, so it has to be unique: all cases share one store file and
  // name their value "v".
  const char* label;
  std::function<void(TRegistry&)> write;  // empty: the value stays missing
  TRegDataType type;
  // A missing value reads as an empty string, so its case holds QString() here and not nullopt.
  std::optional<QString> asString;
  // Strings are not converted: "12" still throws. The smallest int is written as -2147483647 - 1,
  // because 2147483648 does not fit an int.
  std::optional<int> asInteger;
  std::optional<QByteArray> asBinary;
  // The one read that takes two types: integers count as true unless zero, and strings when they
  // hold a number, so "12" is true and "0" is false. Empty or other text, binary data and a
  // missing value throw.
  std::optional<bool> asBool;
};

TEST_F(RegistryTest, TypedReadsTellMissingStringIntegerAndBinaryApart) {
  // The length is given because the data starts with a zero byte, where a C string would end.
  const QByteArray bytes("\x00\x01\xff", 3);
  const TypeCase cases[] = {
      {"missing", {}, TRegDataType::rdUnknown, QString(), {}, {}, {}},
      {"string", [](TRegistry& r) { r.WriteString("v", "12"); }, TRegDataType::rdString, "12", {}, {}, true},
      {"empty string", [](TRegistry& r) { r.WriteString("v", ""); }, TRegDataType::rdString, "", {}, {}, {}},
      {"text", [](TRegistry& r) { r.WriteString("v", "Zürich – 東京"); }, TRegDataType::rdString,
       "Zürich – 東京", {}, {}, {}},
      {"bool false", [](TRegistry& r) { r.WriteBool("v", false); }, TRegDataType::rdString, "0", {}, {}, false},
      {"bool true", [](TRegistry& r) { r.WriteBool("v", true); }, TRegDataType::rdString, "1", {}, {}, true},
      {"integer", [](TRegistry& r) { r.WriteInteger("v", 7); }, TRegDataType::rdInteger, {}, 7, {}, true},
      {"negative integer", [](TRegistry& r) { r.WriteInteger("v", -2147483647 - 1); },
       TRegDataType::rdInteger, {}, -2147483647 - 1, {}, true},
      {"zero integer", [](TRegistry& r) { r.WriteInteger("v", 0); }, TRegDataType::rdInteger, {}, 0, {}, false},
      {"binary", [&](TRegistry& r) { r.WriteBinaryData("v", bytes); }, TRegDataType::rdBinary, {}, {}, bytes, {}},
      {"empty binary", [](TRegistry& r) { r.WriteBinaryData("v", QByteArray()); }, TRegDataType::rdBinary, {}, {},
       QByteArray(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TRegistry reg(file_);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Types\\") + c.label, true));
    // An empty std::function must not be called: it would throw std::bad_function_call.
    if (c.write) c.write(reg);
    EXPECT_EQ(reg.ValueExists("v"), c.type != TRegDataType::rdUnknown);
    EXPECT_EQ(reg.GetDataType("v"), c.type);
    if (c.asString) EXPECT_EQ(reg.ReadString("v"), *c.asString);
    else EXPECT_THROW(reg.ReadString("v"), ERegistryException);
    if (c.asInteger) EXPECT_EQ(reg.ReadInteger("v"), *c.asInteger);
    else EXPECT_THROW(reg.ReadInteger("v"), ERegistryException);
    if (c.asBinary) EXPECT_EQ(reg.ReadBinaryData("v"), *c.asBinary);
    else EXPECT_THROW(reg.ReadBinaryData("v"), ERegistryException);
    if (c.asBool) EXPECT_EQ(reg.ReadBool("v"), *c.asBool);
    else EXPECT_THROW(reg.ReadBool("v"), ERegistryException);
  }
}

TEST_F(RegistryTest, ValueNamesIgnoreCaseKeepCreationCaseAndOrder) {
  TRegistry reg(file_);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quillmarsh\\Velmorant\\Settings", true));
  reg.WriteString("zeta", "1");
  reg.WriteString("Skin", "Default");
  // The empty name is an ordinary value: it is listed in its place and can be read back.
  reg.WriteString("", "label");
  reg.WriteString("alpha", "2");
  reg.WriteInteger("ZETA", 5);  // overwrite: new type, same place, first spelling kept
  reg.WriteString("skin", "Blue");
  // The store remembers whether its last write inserted or updated, so this step covers the change
  // from overwriting back to inserting.
  reg.WriteString("Omega", "3");  // a new value right after overwrites
  EXPECT_EQ(reg.GetValueNames(), QStringList({"zeta", "Skin", "", "alpha", "Omega"}));
  EXPECT_EQ(reg.ReadInteger("Zeta"), 5);
  EXPECT_EQ(reg.ReadString("SKIN"), "Blue");
  EXPECT_EQ(reg.ReadString(""), "label");

  // The first call removes the value whatever the case; the second finds nothing and answers false
  // without throwing.
  EXPECT_TRUE(reg.DeleteValue("SKIN"));
  EXPECT_FALSE(reg.DeleteValue("Skin"));
  EXPECT_FALSE(reg.ValueExists("skin"));
  EXPECT_EQ(reg.GetValueNames(), QStringList({"zeta", "", "alpha", "Omega"}));
}

TEST_F(RegistryTest, KeyNamesListDirectChildrenInNameOrder) {
  TRegistry reg(file_);
  // Created out of name order, and "c" only as the missing parent of "deep".
  for (const char* key : {"\\Root\\b", "\\Root\\A", "\\Root\\c\\deep", "\\Root\\B2", "\\Other"})
    ASSERT_TRUE(reg.CreateKey(key)) << key;
  ASSERT_TRUE(reg.OpenKey("\\Root", false));
  // Sorting ignores case: a plain comparison of character codes would put "B2" before "b". "deep"
  // is absent because it is not a direct child.
  EXPECT_EQ(reg.GetKeyNames(), QStringList({"A", "b", "B2", "c"}));
  ASSERT_TRUE(reg.OpenKey("c", false));
  EXPECT_EQ(reg.GetKeyNames(), QStringList({"deep"}));
  ASSERT_TRUE(reg.OpenKey("deep", false));
  EXPECT_TRUE(reg.GetKeyNames().isEmpty());
  // With no key open, the listing shows the children of the root, again by name and not by
  // creation, as "Root" was made first.
  reg.CloseKey();
  EXPECT_EQ(reg.GetKeyNames(), QStringList({"Other", "Root"}));
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTreeAndNothingBeside) {
  TRegistry reg(file_);
  const QString base = "\\Software\\Quillmarsh\\Velmorant\\Settings";
  // The neighbours probe the edges of a deletion by path. "Profiles2" and "Profiles]x" begin with
  // the deleted name, and "]" is the character right after the backslash, so a range one character
  // too wide would take it along. "Profile" is one letter short.
  for (const QString& key : {base + "\\Profiles\\0000000001", base + "\\Profiles\\0000000002\\Sub",
                             base + "\\Profiles2", base + "\\Profiles]x", base + "\\Profile"}) {
    ASSERT_TRUE(reg.OpenKey(key, true));
    // Each key stores its own path, so a surviving value can be matched to its key later.
    reg.WriteString("v", key);
  }
  ASSERT_TRUE(reg.OpenKey(base + "\\Profiles", false));
  // Puts a value on the top key itself, so that the check after the key is made again covers more
  // than the keys below it.
  reg.WriteString("", "own value");

  EXPECT_TRUE(reg.DeleteKey(base + "\\PROFILES"));  // case does not matter
  EXPECT_FALSE(reg.KeyExists(base + "\\Profiles"));
  EXPECT_FALSE(reg.KeyExists(base + "\\Profiles\\0000000002\\Sub"));
  EXPECT_FALSE(reg.DeleteKey(base + "\\Profiles"));  // missing: nothing to do

  // Keys whose names merely start the same way stay, with their values.
  for (const QString& key : {base + "\\Profiles2", base + "\\Profiles]x", base + "\\Profile"}) {
    ASSERT_TRUE(reg.OpenKey(key, false)) << key.toStdString();
    EXPECT_EQ(reg.ReadString("v"), key);
  }
  // A key made again under the old name starts empty.
  ASSERT_TRUE(reg.OpenKey(base + "\\Profiles\\0000000001", true));
  EXPECT_TRUE(reg.GetValueNames().isEmpty());
  ASSERT_TRUE(reg.OpenKey(base + "\\Profiles", false));
  EXPECT_FALSE(reg.ValueExists(""));
  EXPECT_EQ(reg.GetKeyNames(), QStringList({"0000000001"}));

  EXPECT_FALSE(reg.DeleteKey("\\"));  // a root is never deleted
}

TEST_F(RegistryTest, OpenKeyRelativeAndAbsolute) {
  TRegistry reg(file_);
  EXPECT_EQ(reg.CurrentPath(), "");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quillmarsh", true));
  ASSERT_TRUE(reg.OpenKey("Velmorant\\Layout", true));  // relative to the open key
  // The path is shown without a leading backslash.
  EXPECT_EQ(reg.CurrentPath(), "Software\\Quillmarsh\\Velmorant\\Layout");
  reg.WriteString("left", "10");

  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\quillmarsh", false));  // absolute, any case
  EXPECT_EQ(reg.CurrentPath(), "Software\\Quillmarsh");     // shown as created
  EXPECT_TRUE(reg.KeyExists("Velmorant\\Layout"));
  // Relative names are looked up from the open key, and "Layout" lies one level deeper, under
  // "Velmorant".
  EXPECT_FALSE(reg.KeyExists("Layout"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\Quillmarsh\\Velmorant\\"));  // empty parts ignored

  EXPECT_FALSE(reg.OpenKey("Missing", false));  // fails and keeps the open key
  EXPECT_FALSE(reg.KeyExists("Missing"));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Quillmarsh");

  reg.CloseKey();  // with no key open a relative path starts at the root
  ASSERT_TRUE(reg.OpenKey("Software\\Quillmarsh\\Velmorant\\Layout", false));
  EXPECT_EQ(reg.ReadString("left"), "10");
}

TEST_F(RegistryTest, RootsAreSeparateAndChangingTheRootClosesTheKey) {
  TRegistry reg(file_);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quillmarsh\\Plovermede", true));
  reg.WriteString("exe", "user");

  // A plain assignment has a side effect here: the open key is closed, since it belongs to the
  // former root.
  reg.RootKey = TRegRoot::HKEY_LOCAL_MACHINE;
  EXPECT_EQ(reg.CurrentPath(), "");
  EXPECT_FALSE(reg.KeyExists("\\Software\\Quillmarsh\\Plovermede"));
  // The same path under another root is a different key, so it has to be created and starts
  // without "exe".
  ASSERT_TRUE(reg.OpenKey("Software\\Quillmarsh\\Plovermede", true));
  EXPECT_FALSE(reg.ValueExists("exe"));
  reg.WriteString("exe", "machine");

  reg.RootKey = TRegRoot::HKEY_CLASSES_ROOT;
  EXPECT_TRUE(reg.GetKeyNames().isEmpty());

  // Starts at the same root as reg did before the change, and shows that writing "machine" left
  // the first value alone.
  TRegistry user(file_);
  ASSERT_TRUE(user.OpenKey("\\Software\\Quillmarsh\\Plovermede", false));
  EXPECT_EQ(user.ReadString("exe"), "user");
}

TEST_F(RegistryTest, ReadOnlyKeyRefusesWrites) {
  {
    TRegistry reg(file_);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quillmarsh\\Velmorant", true));
    reg.WriteString("path", "/opt/velmorant");
  }
  TRegistry reg(file_);
  // Opening read-only does not create a missing key.
  EXPECT_FALSE(reg.OpenKeyReadOnly("\\Software\\Missing"));
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Quillmarsh\\Velmorant"));
  EXPECT_EQ(reg.ReadString("path"), "/opt/velmorant");
  EXPECT_THROW(reg.WriteString("path", "x"), ERegistryException);
  EXPECT_THROW(reg.WriteInteger("n", 1), ERegistryException);
  // Deleting is refused by answering false, whereas the writes above throw. The last read shows
  // that neither changed the value.
  EXPECT_FALSE(reg.DeleteValue("path"));
  EXPECT_EQ(reg.ReadString("path"), "/opt/velmorant");
}

TEST_F(RegistryTest, WritingIntoADeletedKeyFailsAndLeavesNothing) {
  TRegistry holder(file_);
  // The accessor keeps key "7" open while the other one deletes its parent and with it the whole
  // tree.
  ASSERT_TRUE(holder.OpenKey("\\Software\\Quillmarsh\\Velmorant\\LastTabs\\7", true));
  TRegistry other(file_);
  ASSERT_TRUE(other.DeleteKey("\\Software\\Quillmarsh\\Velmorant\\LastTabs"));
  // The write must neither make the key again nor leave a value belonging to no key; the two
  // checks below cover both.
  EXPECT_THROW(holder.WriteString("0", "http://example.test/"), ERegistryException);
  EXPECT_FALSE(holder.ValueExists("0"));
  EXPECT_FALSE(other.KeyExists("\\Software\\Quillmarsh\\Velmorant\\LastTabs\\7"));
}

TEST(RegistryDefaultStore, LivesInTheConfigFolderReadableByTheUserOnly) {
  // Comes first so that the temporary home is in place before the default path is worked out, and
  // outlasts the accessors declared below.
  velm::test::TempHome home;
  const QString expected = home.configFolder() + "/Quillmarsh/registry.sqlite";
  EXPECT_EQ(TRegistry::DefaultStoreFile(), expected);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quillmarsh\\Velmorant", true));
    reg.WriteString("starting", "1");
  }
  ASSERT_TRUE(QFile::exists(expected));
  // The mask keeps just the read and write bits of group and others, and none may be set. The
  // owner's bits are not compared.
  EXPECT_EQ(QFileInfo(expected).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                 QFile::WriteOther),
            QFile::Permissions());
  TRegistry again;
  ASSERT_TRUE(again.OpenKey("\\Software\\Quillmarsh\\Velmorant", false));
  EXPECT_EQ(again.ReadString("starting"), "1");
}

}  // namespace
