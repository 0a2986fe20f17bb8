#pragma once
#include "platform/registry/Registry.h"
#include "store/Constantsu.h"
#include "store/Kestsettings.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>
#include <optional>

namespace velm::test {

inline const QString kBaseKey = "Software\\Quillmarsh\\Velmorant\\Settings";

inline QString ProfileKey(const QString& name) { return kBaseKey + "\\Profiles\\" + name; }

// The text of a string value; nothing when the key or the value is missing
// or the value is not a string.
inline std::optional<QString> Stored(const QString& key, const QString& name) {
  TRegistry reg;
  if (!reg.OpenKey("\\" + key, false) || reg.GetDataType(name) != TRegDataType::rdString) return std::nullopt;
  return reg.ReadString(name);
}

inline TRegDataType StoredType(const QString& key, const QString& name) {
  TRegistry reg;
  if (!reg.OpenKey("\\" + key, false)) return TRegDataType::rdUnknown;
  return reg.GetDataType(name);
}

inline void PutString(const QString& key, const QString& name, const QString& value) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\" + key, true));
  reg.WriteString(name, value);
}

inline void PutDword(const QString& key, const QString& name, int value) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\" + key, true));
  reg.WriteInteger(name, value);
}

inline QStringList ValueNames(const QString& key) {
  TRegistry reg;
  if (!reg.OpenKey("\\" + key, false)) return {};
  return reg.GetValueNames();
}

// A fresh program folder and registry with the program's globals set.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitGlobals(); }
  void TearDown() override { FreeHelpTopicMap(); }
  TempHome home_;
};

// The field of a value as a number (booleans 0 or 1).
inline int FieldNumber(const TKestrovaSettings& s, const char* name) {
  const SettingDescriptor* d = FindSetting(QString::fromLatin1(name));
  if (d->kind == SettingKind::Bool) return (s.*d->boolField) ? 1 : 0;
  return s.*d->intField;
}

}  // namespace velm::test
