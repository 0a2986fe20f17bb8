/*
 * Opens the console's database connection during construction, choosing between the network alias
 * and the local data folder by the first program argument. The object owns the connection, and
 * AdsConnection1 is a plain pointer to it.
 */
#include "admin/Admin_conndm.h"

#include "platform/core/ProgramFolder.h"

namespace velm::admin {

TdmConnection* dmConnection = nullptr;

bool UsesNetAlias(const QStringList& arguments) {
  return arguments.size() > 1 && arguments.at(1).toLower() == QLatin1String("net");
}

TdmConnection::TdmConnection(const QStringList& arguments)
    : connection_(std::make_unique<TAdsConnection>()) {
  AdsConnection1 = connection_.get();
  AdsConnection1->Name = QStringLiteral("AdsConnection1");
  AdsConnection1->AdsServerTypes = stADS_LOCAL | stADS_REMOTE;
  AdsConnection1->Disconnect();
  // Alias and path are both cleared first, so that just one of them is set when connecting.
  AdsConnection1->SetAliasName(QString());
  AdsConnection1->SetConnectPath(QString());
  if (UsesNetAlias(arguments)) {
    AdsConnection1->SetAliasName(QLatin1String(kNetAlias));
  } else {
    AdsConnection1->SetConnectPath(velm::DataFolder());
  }
  AdsConnection1->Connect();
}

TdmConnection::~TdmConnection() = default;

}  // namespace velm::admin
