#pragma once
// Told when the per-user tables have been pointed at another user (log-in,
// log-out, a forced log-out when the permitted hours end): what a feature
// shows of a user is read again for the new one. Each feature has a port of
// its own: the blocking rules replace the previous user's at once, and the
// favourites tree and menus of the main window read their rows again.
#include "platform/core/Port.h"

namespace velm {

class UserSwitchPort {
 public:
  virtual ~UserSwitchPort() = default;
  // userId 0: nobody is logged in now.
  virtual void UserSwitched(int userId) = 0;
};

inline Port<UserSwitchPort> userSwitchPort{"UserSwitched"};
inline Port<UserSwitchPort> favoritesUserSwitchPort{"FavoritesUserSwitched"};

}  // namespace velm
