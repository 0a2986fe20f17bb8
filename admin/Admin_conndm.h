#pragma once
// The console's connection module: the data folder of the program, or the
// network alias when the console is started with "net".
#include "platform/ads/AdsConnection.h"

#include <QStringList>
#include <memory>

namespace velm::admin {

inline constexpr const char* kNetAlias = "ZEDiruZuz";

// True when the first argument after the program's name, lower-cased, is "net".
bool UsesNetAlias(const QStringList& arguments);

class TdmConnection {
 public:
  // Connects at once; a folder or alias that cannot be reached throws EADSDatabaseError.
  explicit TdmConnection(const QStringList& arguments);
  ~TdmConnection();
  TdmConnection(const TdmConnection&) = delete;
  TdmConnection& operator=(const TdmConnection&) = delete;

  TAdsConnection* AdsConnection1 = nullptr;

 private:
  std::unique_ptr<TAdsConnection> connection_;
};

extern TdmConnection* dmConnection;

}  // namespace velm::admin
