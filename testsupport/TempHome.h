#pragma once
#include <QByteArray>
#include "testsupport/QtPrinters.h"
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace velm::test {

// A fresh program folder (VELMORANT_HOME) and config folder (XDG_CONFIG_HOME)
// for the lifetime of the object; the previous values come back afterwards.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  QString root() const { return dir_.path(); }
  QString programFolder() const { return dir_.path() + "/home"; }
  QString configFolder() const { return dir_.path() + "/config"; }
  QString dataFolder() const { return programFolder() + "/data"; }

 private:
  QTemporaryDir dir_;
  QByteArray oldHome_, oldConfig_, oldDataHome_, oldCacheHome_;
  bool hadHome_, hadConfig_, hadDataHome_, hadCacheHome_;
};

// Folder for files a test leaves for people to look at (screenshots).
QString OutputFolder();

}  // namespace velm::test
