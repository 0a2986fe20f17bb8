#pragma once
// The "Popup blocked" notice shown after the pop-up rules closed a page. The
// blocking feature implements it.
#include "platform/core/Port.h"

#include <QString>

namespace velm {

class PopupBlockedNoticePort {
 public:
  virtual ~PopupBlockedNoticePort() = default;
  // TfrmPopupBlockedMsg with the URL in its memo, modal; honours and updates
  // popups_block_message itself.
  virtual void ShowPopupBlockedNotice(const QString& url) = 0;
};

inline Port<PopupBlockedNoticePort> popupBlockedNoticePort{"TfrmPopupBlockedMsg"};

}  // namespace velm
