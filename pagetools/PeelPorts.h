#pragma once
// Peel and Peel & Iterate, which the context link actions start: the
// capture, peel and X-Ray tools implement them.
#include "platform/core/Port.h"

#include <QString>

class QWidget;

namespace velm {

class PeelUrlPort {
 public:
  virtual ~PeelUrlPort() = default;
  // Shortens the address by one level in place; false when nothing is left to peel.
  virtual bool PeelUrl(QString& url) = 0;
};
inline Port<PeelUrlPort> peelUrlPort{"PeelUrl"};

class FlipIteratePort {
 public:
  virtual ~FlipIteratePort() = default;
  // A new Peel & Iterate window owned by `owner`, started at `startUrl`, not modal.
  virtual void OpenFlipIterate(QWidget* owner, const QString& startUrl) = 0;
};
inline Port<FlipIteratePort> flipIteratePort{"OpenFlipIterate"};

}  // namespace velm
