#pragma once
// The desktop's windows as the accessibility bus (AT-SPI) shows them: the
// windows of a process are the children of its application object, labels
// are accessible names, buttons are pressed through their first action and
// edit boxes filled through their editable text.
#include "pagetools/PhoneDiscDesktop.h"

#include <QHash>

typedef struct _AtspiAccessible AtspiAccessible;

namespace velm {

class AtspiDesktop : public PhoneDiscDesktop {
 public:
  AtspiDesktop() = default;
  ~AtspiDesktop() override;
  AtspiDesktop(const AtspiDesktop&) = delete;
  AtspiDesktop& operator=(const AtspiDesktop&) = delete;

  QList<DesktopWindow> TopLevelWindows(qint64 pid) override;
  QList<DesktopWindow> Children(DesktopHandle window) override;
  bool Press(DesktopHandle button) override;
  bool SetText(DesktopHandle edit, const QString& text) override;
  bool Exists(DesktopHandle window) override;
  void Forget() override;
  QString Problem() override;

 private:
  bool Connect();
  DesktopWindow Describe(AtspiAccessible* object);
  AtspiAccessible* Object(DesktopHandle handle) const { return objects_.value(handle); }

  QHash<DesktopHandle, AtspiAccessible*> objects_;
  // One handle per object of the bus (its application's bus name and path),
  // so a window keeps its handle between looks.
  QHash<QString, DesktopHandle> handles_;
  DesktopHandle next_ = 1;
  bool connected_ = false;
  QString problem_;
};

}  // namespace velm
