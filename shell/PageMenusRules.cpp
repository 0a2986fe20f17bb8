/*
 * Derives menu contents from a page element or a travel list and shows no menu itself. The history
 * list, with its site entry first, is the input SiteJumpOffset expects. Its tags are signed
 * offsets, negative for back.
 */
#include "shell/PageMenusRules.h"

namespace velm {

LinkMenuTargets LinkMenuTargetsAt(const web::Element& element) {
  LinkMenuTargets targets;
  for (web::Element e = element; e; e = e.parentElement()) {
    const QString tag = e.tagName();
    // Only the nearest link counts: an outer one can't change the mail flag.
    if (tag == QLatin1String("A") && !targets.link) {
      targets.link = true;
      targets.mail = e.href().left(7).toLower() == QLatin1String("mailto:");
    }
    if (tag == QLatin1String("TABLE")) targets.table = true;
  }
  return targets;
}

QList<HistoryMenuEntry> HistoryMenuEntries(const QList<web::TravelEntry>& travel, bool back) {
  QList<HistoryMenuEntry> menu;
  int n = 0;
  for (const web::TravelEntry& t : travel) {
    ++n;
    HistoryMenuEntry e;
    e.caption = t.title.isEmpty() ? t.url : t.title;
    e.hint = t.url;
    e.tag = back ? -n : n;
    e.beginGroup = n == 1;
    menu << e;
    if (n >= kHistoryMenuMaxEntries) break;
  }
  if (n > 1) {
    HistoryMenuEntry site;
    site.caption = back ? QStringLiteral("Back 1 site") : QStringLiteral("Forward 1 site");
    site.hint = menu.last().hint;
    site.tag = back ? kSiteJumpBack : kSiteJumpForward;
    site.image = back ? 1 : 2;
    site.beginGroup = true;
    menu.prepend(site);
  }
  return menu;
}

int SiteJumpOffset(const QList<HistoryMenuEntry>& menu, const QString& currentUrl,
                   const std::function<QString(const QString&)>& registeredDomain) {
  const QString site = registeredDomain(currentUrl);
  // Index 0 is skipped as the site entry. With entries tagged -1, -2, -3 and only -2 on another
  // domain, -2 is returned.
  for (int i = 1; i < menu.size(); ++i)
    if (registeredDomain(menu[i].hint) != site || i == menu.size() - 1) return menu[i].tag;
  return 0;
}

}  // namespace velm
