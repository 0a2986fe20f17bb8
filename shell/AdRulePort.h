#pragma once
// A rule added from the main window (an image dropped on its drop target,
// confirmed by the user): stored for the current user and in force at once.
// The blocking feature implements it.
#include "platform/core/Port.h"

#include <QString>

namespace velm {

class AdRulePort {
 public:
  virtual ~AdRulePort() = default;
  // Trimmed; nothing for an empty text or one the user already has. False
  // when the rule could not be stored (the reason is logged or shown).
  virtual bool AddAdRule(const QString& text) = 0;
};

inline Port<AdRulePort> adRulePort{"AddAdRule"};

}  // namespace velm
