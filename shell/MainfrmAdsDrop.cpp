// Ad rules from a drop on the tool bar: dropping anything on the ad button
// offers the active page's images, one input box each, as rules to block.
#include "components/Qendropurltarget.h"
#include "platform/web/WebBrowser.h"
#include "shell/AdRulePort.h"
#include "shell/Mainfrm.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

void TfrmMain::CreateAdsDrop() {
  bAdsDrop = new QToolButton(tbExp);
  bAdsDrop->setObjectName(QStringLiteral("bAdsDrop"));
  bAdsDrop->setDefaultAction(MenuAction("aAdsManager", "Ad blocking manager", velm::ActionOwner::Kestrova));
  bAdsDrop->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bAdsDrop->setAutoRaise(true);
  tbExp->addWidget(bAdsDrop);
  // The bar keeps room for both buttons rather than folding one away.
  tbExp->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  dropUrl->OnDragOver = [this](QObject*, Qt::KeyboardModifiers, const QPoint& point, int& effect) {
    Guard(__LINE__, [&] { dropUrlDragOver(point, effect); });
  };
  dropUrl->OnDrop = [this](QObject*, Qt::KeyboardModifiers, const QPoint&, int&) {
    Guard(__LINE__, [&] { dropUrlDrop(); });
  };
}

void TfrmMain::dropUrlDragOver(const QPoint& point, int& effect) {
  const QPoint p = bAdsDrop->mapFrom(tbExp, point);
  if (p.x() <= 0 || p.x() > bAdsDrop->width() || p.y() <= 0 || p.y() > bAdsDrop->height()) effect = 0;
}

void TfrmMain::dropUrlDrop() {
  velm::web::WebBrowser* browser = list_->ActiveBrowser();
  if (!browser || !browser->HasDocument()) return;
  const velm::web::Document document = browser->refreshDocument();
  if (!document) return;
  // The image that has the focus is offered alone; otherwise every image in document order.
  QList<velm::web::Element> images;
  const velm::web::Element focused = document.activeElement();
  if (focused && focused.tagName() == QLatin1String("IMG") && !focused.src().isEmpty()) {
    images << focused;
  } else {
    const velm::web::Collection all = document.all();
    const int count = all.length();
    for (int i = 0; i < count; ++i) {
      const velm::web::Element e = all.item(i);
      if (e && e.tagName() == QLatin1String("IMG")) images << e;
    }
  }
  for (const velm::web::Element& image : images) {
    QString answer = image.src();
    if (!UseDialogs().InputQuery(this, QStringLiteral("Ad blocking"), QStringLiteral("Full URL or URL part to block:"),
                                 answer))
      return;
    answer = answer.trimmed();
    if (answer.isEmpty()) return;
    // One image's failure is logged and the next one is offered.
    Guard(__LINE__, [&] {
      if (velm::AdRulePort* rules = velm::adRulePort.Get()) rules->AddAdRule(answer);
    });
  }
}
