#pragma once
// A shared library opened on its first use instead of at the start. The
// Paradox and dBase libraries serve only an export into such a table, yet
// linked to the program they made every start pay the dynamic loader's work
// for them and for what they bring (pxlib alone pulls libgsf and GLib's GIO).
// Their units open them here, bind each function they call through a typed
// pointer and keep the library for the rest of the process: it is never
// closed, so nothing runs for it at exit.
#include <QByteArray>
#include <QString>

namespace velm::research {

class LazyLibrary {
 public:
  // Opens `soname` (RTLD_NOW | RTLD_LOCAL), or the file the environment
  // variable `variable` names when it is set.
  LazyLibrary(const char* soname, const char* variable);
  // Points `to` at the library's function `symbol`; null when it is missing.
  template <class F>
  void Bind(F*& to, const char* symbol) {
    to = reinterpret_cast<F*>(Find(symbol));
  }
  // Empty when the library and every bound function were found; otherwise
  // the first fault, naming the library's file.
  const QString& Error() const { return error_; }

 private:
  void* Find(const char* symbol);
  QByteArray file_;
  void* handle_ = nullptr;
  QString error_;
};

}  // namespace velm::research
