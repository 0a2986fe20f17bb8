#include "shell/BrowserRegistration.h"

#include <QtGlobal>


// Inactive until the registration lands: every call is logged and fails.
namespace velm {

namespace {
bool Inactive(const char* what) {
  qWarning("%s: browser registration is not available in this build.", what);
  return false;
}
}  // namespace

bool RegisterProtocol(const QString&, bool) { return Inactive("RegisterProtocol"); }
bool RegisterFileType(const QString&, bool) { return Inactive("RegisterFileType"); }
bool RegisterHtmlExtensions() { return Inactive("RegisterHtmlExtensions"); }
bool IsProtocolRegistered(const QString&) { return Inactive("IsProtocolRegistered"); }
bool IsFileTypeRegistered(const QString&) { return Inactive("IsFileTypeRegistered"); }

}  // namespace velm
