#pragma once
// The pop-up rules, asked before a pop-up page's first navigation. The
// blocking feature implements it.

#include "platform/core/Port.h"

#include <QString>

class QWidget;

namespace velm {

class PopupCheckPort {
 public:
  virtual ~PopupCheckPort() = default;
  // True when the pop-up is blocked. notice is set true on entry and false
  // only when the user refused the pop-up at the prompt: it tells the caller
  // whether to show the "blocked" notice or just close the page.
  virtual bool CheckPopupUrl(const QString& url, bool& notice, const QString& openerUrl,
                             const QString& openerTitle) = 0;
  // After a pop-up was closed with notice true: the "Popup blocked" notice,
  // when the user has not switched it off.
  virtual void ShowBlockedNotice(QWidget* owner, const QString& url) {
    (void)owner;
    (void)url;
  }
};

inline Port<PopupCheckPort> popupCheckPort{"CheckPopupUrl"};

}  // namespace velm
