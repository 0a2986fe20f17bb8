#include "checker/TableAccess.h"

#include "platform/ads/AdsTable.h"
#include "platform/ads/TableFile.h"
#include "platform/registry/Registry.h"

namespace {

struct PasswordSetting {
  const char* value;
  const char* fallback;
};
// The one place the default table passwords are written down.
constexpr PasswordSetting kLinkElementPassword{"link_element", "Qw8m;%"};
constexpr PasswordSetting kAdminPassword{"admin", "t7&2:P"};
constexpr PasswordSetting kCommonPassword{"common", "Nine2Ten"};
const QString kTablePasswordsKey = QStringLiteral("\\Software\\Quillmarsh\\Velmorant\\TablePasswords");

QString ReadPassword(const PasswordSetting& setting) {
  QString value;
  try {
    TRegistry registry;
    if (registry.OpenKeyReadOnly(kTablePasswordsKey) &&
        registry.GetDataType(QString::fromLatin1(setting.value)) == TRegDataType::rdString)
      value = registry.ReadString(QString::fromLatin1(setting.value));
  } catch (const ERegistryException&) {
    // An unusable settings store leaves the default in force.
  }
  return value.isEmpty() ? QString::fromLatin1(setting.fallback) : value;
}

}  // namespace

QString TablePassword(const QString& tableName) {
  const QString name = tableName.toLower();
  if (name == QLatin1String("link_element")) return ReadPassword(kLinkElementPassword);
  if (name == QLatin1String("admin")) return ReadPassword(kAdminPassword);
  return ReadPassword(kCommonPassword);
}

void PrepareTableKeys() {
  velm::ads::PrepareKeys({ReadPassword(kLinkElementPassword), ReadPassword(kAdminPassword),
                          ReadPassword(kCommonPassword)});
}

void EnableTableEncryption(TAdsTable* table) {
  if (table->AdsIsEncryptionEnabled()) return;
  const QString name = table->TableName().toLower().remove(QStringLiteral(".adt"));
  table->AdsEnableEncryption(TablePassword(name));
}

void OpenEncryptedTable(TAdsTable* table) {
  table->Open();
  EnableTableEncryption(table);
}

void CloseEncryptedTable(TAdsTable* table) {
  if (table->Active() && table->AdsIsEncryptionEnabled()) table->AdsDisableEncryption();
  table->Close();
}
