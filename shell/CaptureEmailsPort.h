#pragma once
// The e-mail capture session, fed with the markup of every completed page
// while it runs. The capture feature implements it.
#include "platform/core/Port.h"

#include <QString>

namespace velm {

class CaptureEmailsPort {
 public:
  virtual ~CaptureEmailsPort() = default;
  // TdmKestrova::CaptureSessionActive.
  virtual bool CaptureSessionActive() const = 0;
  // TdmKestrova::CaptureEmailsFromText: adds the new addresses of the text.
  virtual void CaptureEmailsFromText(const QString& text) = 0;
};

inline Port<CaptureEmailsPort> captureEmailsPort{"CaptureEmailsFromText"};

}  // namespace velm
