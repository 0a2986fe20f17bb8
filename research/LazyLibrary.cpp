/*
 * Opens a shared library at run time and looks up its functions by name, keeping the first failure
 * as text for the caller instead of throwing.
 */
#include "research/LazyLibrary.h"

#include <dlfcn.h>

namespace velm::research {

LazyLibrary::LazyLibrary(const char* soname, const char* variable)
    : file_(qEnvironmentVariableIsEmpty(variable) ? QByteArray(soname) : qgetenv(variable)) {
  handle_ = dlopen(file_.constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = QStringLiteral("the library %1 cannot be loaded (%2)")
                 .arg(QString::fromLocal8Bit(file_), why ? QString::fromLocal8Bit(why) : QStringLiteral("not found"));
  }
}

void* LazyLibrary::Find(const char* symbol) {
  if (!handle_) return nullptr;
  dlerror();
  void* found = dlsym(handle_, symbol);
  // Only the first fault is kept, so a second missing function does not replace the first one's
  // message.
  if (!found && error_.isEmpty())
    error_ = QStringLiteral("the library %1 has no function %2")
                 .arg(QString::fromLocal8Bit(file_), QString::fromLatin1(symbol));
  return found;
}

}  // namespace velm::research
