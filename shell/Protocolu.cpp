/*
 * Starts and stops the host for the program's internal pages, and carries out the command links
 * that pages contain. A command is split into host, path and query; the host picks the "app" or
 * "fav" branch, and the app branch peels the path one segment at a time until a handler knows what
 * to do. The handlers hold no state and act only through the ZazivCommandTarget they are given.
 * The page callbacks must be filled in before VelmorantNSInit, which hands them to the host.
 */
#include "shell/Protocolu.h"

#include "platform/web/CommandGate.h"

QString NameSpaceHost = QStringLiteral("velmorant");
velm::web::PageProvider NSGetData;
velm::web::PageProvider NSGetDataEmptyImage;
velm::web::AdCheck NSCheckAds;

// Assigning one of the callback variables after this call does not reach the host until it runs
// again. The callbacks are set before start, so the host does not run without them.
void VelmorantNSInit() {
  velm::web::InternalHost& host = velm::web::InternalHost::instance();
  // The host keeps its own copies: the callbacks run on its threads.
  host.setPageProvider(NSGetData);
  host.setEmptyImageProvider(NSGetDataEmptyImage);
  host.setAdCheck(NSCheckAds);
  host.start();
  host.activate(true);
}

// Only deactivates the host; a later VelmorantNSInit activates it again.
void VelmorantNSFin() { velm::web::InternalHost::instance().activate(false); }

namespace velm {

// Takes the text after the scheme. "//App/Menu/Main/File?X=1" gives host "app", path
// "/menu/main/file/" and query "X=1". Host and path are lowered so that the handlers can compare
// exactly; the query keeps its case because it may carry an address.
ZazivCommandLink ParseZazivCommand(const QString& command) {
  qsizetype start = 0;
  while (start < command.size() && command[start] == QLatin1Char('/')) ++start;
  const QString text = command.mid(start);
  qsizetype hostEnd = 0;
  while (hostEnd < text.size() && text[hostEnd] != QLatin1Char('/') && text[hostEnd] != QLatin1Char('?')) ++hostEnd;
  ZazivCommandLink link;
  link.host = text.left(hostEnd).toLower();
  const QString rest = text.mid(hostEnd);
  const qsizetype q = rest.indexOf(QLatin1Char('?'));
  // The added slash lets a last segment match keys such as "file/" whether or not the link ended
  // in one, and keeps "file" from matching a longer word like "files".
  link.path = (q < 0 ? rest : rest.left(q)).toLower() + QLatin1Char('/');
  if (q >= 0) link.query = rest.mid(q + 1);
  return link;
}

namespace {

// Cuts `key` off the front of `text`; false (text unchanged) when it does not begin with it.
bool Take(QString& text, const char* key) {
  if (!text.startsWith(QLatin1String(key))) return false;
  text = text.mid(qsizetype(qstrlen(key)));
  return true;
}

// Works on its own copy of the path, since Take shortens it. The names "search" and "spider" lead
// to the same panel, and an unknown name does nothing.
void RunView(QString rest, ZazivCommandTarget& target) {
  if (Take(rest, "panels/")) {
    if (rest.startsWith(QLatin1String("favorites/"))) target.ShowPanel(QStringLiteral("favorites"));
    else if (rest.startsWith(QLatin1String("search/")) || rest.startsWith(QLatin1String("spider/")))
      target.ShowPanel(QStringLiteral("spider"));
    else if (rest.startsWith(QLatin1String("pages/"))) target.ShowPanel(QStringLiteral("pages"));
    else if (rest.startsWith(QLatin1String("phonedisc/"))) target.ShowPanel(QStringLiteral("phonedisc"));
  } else if (rest.startsWith(QLatin1String("statusbar/"))) {
    target.SetStatusBarShown(true);
  }
}

void RunHide(const QString& rest, ZazivCommandTarget& target) {
  if (rest.startsWith(QLatin1String("panels/"))) target.HidePanels();
  else if (rest.startsWith(QLatin1String("statusbar/"))) target.SetStatusBarShown(false);
}

void RunTools(QString rest, ZazivCommandTarget& target) {
  static const std::pair<const char*, const char*> kSimple[] = {
      {"quick_keys/", "aAliases"},        {"events/", "aSchedule"},     {"browser_events/", "aSchedule"},
      {"settings/", "sSettings"},         {"ie_settings/", "aServiceInetProperties"},
      {"xray/", "aToolsXray"},            {"peel_iterate/", "aFlipIterate"}};
  // The first matching key ends the function; the groups below need a second segment and are tried
  // only after this table.
  for (const auto& [key, action] : kSimple)
    if (rest.startsWith(QLatin1String(key))) return target.RunAction(QLatin1String(action));
  if (Take(rest, "exclusions/")) {
    // For "exclusions/enable/" the rest is "enable/" and the exclusions go on; a bare
    // "exclusions/" leaves nothing and opens the list for editing.
    if (rest.startsWith(QLatin1String("enable/"))) target.SetUrlExclusions(true);
    else if (rest.startsWith(QLatin1String("disable/"))) target.SetUrlExclusions(false);
    else target.RunAction(QStringLiteral("aExcludeEditList"));
  } else if (Take(rest, "phonedisc/")) {
    // Anything but "close/" counts as a request to run, a bare "phonedisc/" included; sessions
    // below treat "stop/" the same way.
    target.RunAction(rest.startsWith(QLatin1String("close/")) ? QStringLiteral("aPhoneDiscClose")
                                                               : QStringLiteral("aPhoneDiscRun"));
  } else if (Take(rest, "session/")) {
    target.RunAction(rest.startsWith(QLatin1String("stop/")) ? QStringLiteral("aCaptureSessionStop")
                                                              : QStringLiteral("aCaptureSessionStart"));
  }
}

void RunActionCommand(const QString& rest, ZazivCommandTarget& target) {
  static const std::pair<const char*, const char*> kActions[] = {
      {"back/", "aWebBack"},          {"forward/", "aWebForward"},
      {"refresh/", "aWebRefresh"},    {"stop/", "aWebStop"},
      {"home/", "aWebHome"},          {"favorites/", "aKestrovaFavorites"},
      {"print/", "aFilePrint"},       {"advanced/", "aViewOutlook"},
      {"search/", "aKestrovaSearchPanel"}, {"graphics/", "aFileGraphics"},
      {"cookies/", "aFileCookies"},   {"popups/", "aSettingsPopups"},
      {"settings/", "sSettings"},     {"ie_settings/", "aServiceInetProperties"},
      {"new_page/", "aFileNewTab"}};
  for (const auto& [key, action] : kActions)
    if (rest.startsWith(QLatin1String(key))) return target.RunAction(QLatin1String(action));
  // Closing is a separate call on the target, not a named action, so it stands outside the table.
  if (rest.startsWith(QLatin1String("close_page/"))) target.CloseActivePageLater();
}

// Only menus under "main/" are known; other paths and names are ignored.
void RunMenu(QString rest, ZazivCommandTarget& target) {
  if (!Take(rest, "main/")) return;
  static const std::pair<const char*, const char*> kMenus[] = {
      {"file/", "miFile"},         {"edit/", "miEdit"},         {"view/", "miView"},
      {"favorites/", "miFav"},     {"tools/", "miTools"},       {"settings/", "miSettings"},
      {"pages/", "dxmiPages"},     {"help/", "miHelp"}};
  for (const auto& [key, menu] : kMenus)
    if (rest.startsWith(QLatin1String(key))) return target.DropMainMenu(QLatin1String(menu));
}

void RunApp(const ZazivCommandLink& link, ZazivCommandTarget& target) {
  QString rest = link.path;
  // A failed Take leaves the text whole for the next test, so the chain can try one prefix after
  // another. Flash receives the remaining path in lower case with its final slash: "/flash/abc/"
  // passes "abc/". A path with no known prefix is shown to the user in its parts.
  if (Take(rest, "/flash/")) target.Flash(rest);
  else if (Take(rest, "/view/")) RunView(rest, target);
  else if (Take(rest, "/hide/")) RunHide(rest, target);
  else if (Take(rest, "/tools/")) RunTools(rest, target);
  else if (Take(rest, "/action/")) RunActionCommand(rest, target);
  else if (Take(rest, "/menu/")) RunMenu(rest, target);
  else target.ShowMessage(link.host + QLatin1Char('\n') + link.path + QLatin1Char('\n') + link.query);
}

// The query holds a favorite's GUID and a fallback address, as in "G1:a:b", which splits into "G1"
// and "a:b". The favorite is tried first, and the address is used only when the favorite is
// unknown or does not launch.
void RunFav(const ZazivCommandLink& link, ZazivCommandTarget& target) {
  if (!link.path.startsWith(QLatin1String("/launch"))) return;
  // Only the first colon splits: the URL may hold more.
  const qsizetype colon = link.query.indexOf(QLatin1Char(':'));
  const QString guid = colon < 0 ? link.query : link.query.left(colon);
  const QString url = colon < 0 ? QString() : link.query.mid(colon + 1);
  const int id = guid.isEmpty() ? 0 : target.FavoriteOfGuid(guid);
  // The id is passed on negated: favorite 5 is launched as -5. Ids below 1 mean that none was
  // found.
  if (id >= 1 && target.LaunchFavorite(-id)) return;
  // A link names any address it likes: only web addresses open (never a
  // local file, a script, data or the program's own pages).
  if (!url.trimmed().isEmpty() && !web::IsWebAddress(url)) return target.RefuseAddress(url);
  // Reached with a web address or with a blank one, which skips the check above.
  target.OpenInActivePage(url);
}

}  // namespace

// The host was lowered while parsing, so these exact comparisons accept any spelling of its case.
// Commands for other hosts are dropped silently.
void RunZazivCommand(const QString& command, ZazivCommandTarget& target) {
  const ZazivCommandLink link = ParseZazivCommand(command);
  if (link.host == QLatin1String("app")) RunApp(link, target);
  else if (link.host == QLatin1String("fav")) RunFav(link, target);
}

}  // namespace velm
