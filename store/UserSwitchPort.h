#pragma once
// Told when the per-user tables have been pointed at another user (log-in,
// log-out): the blocking rules of the new user replace the previous ones at
// once. The blocking feature implements it.
#include "platform/core/Port.h"

namespace velm {

class UserSwitchPort {
 public:
  virtual ~UserSwitchPort() = default;
  virtual void UserSwitched(int userId) = 0;
};

inline Port<UserSwitchPort> userSwitchPort{"UserSwitched"};

}  // namespace velm
