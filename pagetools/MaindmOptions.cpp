// Per-page browser options (images, multimedia, scripts, plug-ins, dialogs,
// fresh pages, script-error dialogs) and the cookie mode of the program's
// own web profile.
#include "pagetools/Maindm.h"

#include "platform/core/Guard.h"
#include "platform/registry/Registry.h"
#include "platform/web/BrowserServices.h"
#include "platform/web/WebBrowser.h"
#include "shell/Mainfrm.h"
#include "shell/SecurityActionsPort.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"

#include <QAction>

using namespace velm::web;

namespace {

// The program keeps its cookie mode under the zone key it always used, in
// its own registry: nothing outside the program changes.
constexpr const char* kZoneKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\3";
// Holds 0, 1 or 3 for the cookie modes 0, 1 and 2; SetCookieMode and ReadCookieMode translate.
constexpr const char* kZoneCookies = "1A02";

// Indexed by sound (1) plus video (2), as ShowMediaState adds them up; the order must stay in step
// with that sum.
const char* const kMediaHints[] = {"Video OFF, Audio OFF", "Video OFF, Audio ON", "Video ON, Audio OFF",
                                   "Video ON, Audio ON"};
// Indexed by CookieMode, 0 to 2.
const char* const kCookieHints[] = {"Cookies ON", "Prompt Before Allowing Cookie", "Cookies OFF"};

void SetHint(QAction* a, const QString& hint) {
  a->setToolTip(hint);
  a->setStatusTip(hint);
}

}  // namespace

// Must run before the other methods here that set marks, images or hints, as they use the action
// pointers without a test.
void TdmMain::CreateOptionActions() {
  const QString file = QStringLiteral("File");
  aFileGraphics = Make("aFileGraphics", QStringLiteral("Graphics"), file, 50,
                       QStringLiteral("Switch images loading for current page"));
  aFileGraphics->setCheckable(true);
  aFileMultimedia = Make("aFileMultimedia", QStringLiteral("Multimedia"), file, 100,
                         QStringLiteral("Video and background sound settings fr current page"));
  // What the engine here lacks keeps its place, disabled, with the reason as its hint.
  const auto missing = [](int option) { return QString::fromUtf8(MissingDownloadOptionHint(option)); };
  // The reason comes from MissingDownloadOptionHint, the same function aFileSecurityToggle asks,
  // so an option shown as lacking is also one that does not switch.
  aFileSecurityAXRun =
      Unavailable("aFileSecurityAXRun", QStringLiteral("Run ActiveX"), file, missing(DLCTL_NO_RUNACTIVEXCTLS));
  aFileSecurityAXDownload = Unavailable("aFileSecurityAXDownload", QStringLiteral("Download ActiveX"), file,
                                        missing(DLCTL_NO_DLACTIVEXCTLS));
  aFileSecurityScript = Make("aFileSecurityScript", QStringLiteral("Run scripts on the page"), file);
  aFileSecurityJava = Unavailable("aFileSecurityJava", QStringLiteral("Java applets"), file, missing(DLCTL_NO_JAVA));
  aFileSecuritySilent = Make("aFileSecuritySilent", QStringLiteral("Do not show dialogs (login,error,etc)"), file, -1,
                             QStringLiteral("Do not show dialogs (login,error,etc) for current page"));
  aFileSecurityNoCache = Make("aFileSecurityNoCache", QStringLiteral("Get fresh pages"), file, -1,
                              QStringLiteral("Always get fresh pages on current page"));
  aFileSecurityScriptErrorDialog = Make("aFileSecurityScriptErrorDialog", QStringLiteral("Allow script error dialogs"),
                                        file, -1, QStringLiteral("Allow script error dialogs for current page"));
  aFileCookies = Make("aFileCookies", QStringLiteral("Cookies"), file, 69);
  for (QAction* a : {aFileSecurityAXRun, aFileSecurityAXDownload, aFileSecurityScript, aFileSecurityJava,
                     aFileSecuritySilent, aFileSecurityNoCache, aFileSecurityScriptErrorDialog})
    a->setCheckable(true);
  // The options the engine lacks are kept per page and change nothing.
  On(aFileGraphics, [this] { aFileGraphicsExecute(); });
  On(aFileMultimedia, [this] { aFileMultimediaExecute(); });
  On(aFileSecurityAXRun, [this] { aFileSecurityToggle(DLCTL_NO_RUNACTIVEXCTLS); });
  On(aFileSecurityAXDownload, [this] { aFileSecurityToggle(DLCTL_NO_DLACTIVEXCTLS); });
  // The action speaks of running scripts but the option bit forbids them, so a set bit means
  // scripts are off.
  On(aFileSecurityScript, [this] { aFileSecurityToggle(DLCTL_NO_SCRIPTS); });
  On(aFileSecurityJava, [this] { aFileSecurityToggle(DLCTL_NO_JAVA); });
  On(aFileSecuritySilent, [this] { aFileSecurityToggle(DLCTL_SILENT); });
  On(aFileSecurityNoCache, [this] { aFileSecurityToggle(DLCTL_PRAGMA_NO_CACHE); });
  On(aFileSecurityScriptErrorDialog, [this] { aFileSecurityScriptErrorDialogExecute(); });
  On(aFileCookies, [this] { aFileCookiesExecute(); });
  aFileCookies->setVisible(!dmKestrova || dmKestrova->IEVersionNot6);
}

// This flag lives in the page and not in the browser's option bits, so ApplyPageDefaults does not
// cover it.
void TdmMain::InitPageFlags(TjuTab& page) {
  page.ScriptErrorDialog = dmKestrova ? dmKestrova->def_script_error_dialogs : true;
}

// Brings the listed option bits of a browser to the user's defaults. Bits not listed, such as
// those for sound and video, keep the value the browser already had.
void TdmMain::ApplyPageDefaults(WebBrowser* browser) {
  if (!browser || !dmKestrova) return;
  int o = browser->DownloadOptions();
  const auto set = [&o](int member, bool on) { o = on ? (o | member) : (o & ~member); };
  set(DLCTL_DLIMAGES, dmKestrova->def_images);
  set(DLCTL_NO_RUNACTIVEXCTLS, dmKestrova->def_no_runactivexctls);
  set(DLCTL_NO_DLACTIVEXCTLS, dmKestrova->def_no_dlactivexctls);
  set(DLCTL_NO_SCRIPTS, dmKestrova->def_no_scripts);
  set(DLCTL_NO_JAVA, dmKestrova->def_no_java);
  set(DLCTL_SILENT, dmKestrova->def_silent);
  set(DLCTL_PRAGMA_NO_CACHE, dmKestrova->def_no_cache);
  browser->setDownloadOptions(o);
  // Added to the existing options with OR, so the others stay set.
  browser->setUserInterfaceOptions(browser->UserInterfaceOptions() | DOCHOSTUIFLAG_ENABLE_FORMS_AUTOCOMPLETE);
}

// Shows the given option bits in the graphics and multimedia actions; it changes nothing in the
// browser, so callers set the options themselves.
void TdmMain::ShowMediaState(int o) {
  const bool images = o & DLCTL_DLIMAGES;
  aFileGraphics->setChecked(images);
  SetHint(aFileGraphics, images ? QStringLiteral("Display Graphics ON") : QStringLiteral("Display Graphics OFF"));
  velm::SetActionImageIndex(aFileGraphics, images ? 50 : 49);
  // Two independent bits make one number from 0 to 3. Video without sound gives 2, hence image 102
  // and the hint "Video ON, Audio OFF".
  const int media = (o & DLCTL_BGSOUNDS ? 1 : 0) + (o & DLCTL_VIDEOS ? 2 : 0);
  velm::SetActionImageIndex(aFileMultimedia, 100 + media);
  SetHint(aFileMultimedia, QLatin1String(kMediaHints[media]));
}

void TdmMain::UpdateMediaActions() {
  WebBrowser* browser = ActiveBrowser ? ActiveBrowser() : nullptr;
  if (browser) {
    ShowMediaState(browser->DownloadOptions());
  } else if (dmKestrova) {
    // Without an active browser the graphics action shows the default a page would start with; the
    // multimedia action keeps what it last showed.
    const bool images = dmKestrova->def_images;
    SetHint(aFileGraphics, images ? QStringLiteral("Display Graphics ON") : QStringLiteral("Display Graphics OFF"));
    velm::SetActionImageIndex(aFileGraphics, images ? 50 : 49);
  }
}

void TdmMain::aFileGraphicsExecute() {
  WebBrowser* browser = ActiveBrowser ? ActiveBrowser() : nullptr;
  if (!browser || !dmKestrova) return;
  // Flips the one bit and leaves the rest; the state shown next is read back from the browser.
  browser->setDownloadOptions(browser->DownloadOptions() ^ DLCTL_DLIMAGES);
  ShowMediaState(browser->DownloadOptions());
}

void TdmMain::aFileMultimediaExecute() {
  WebBrowser* browser = ActiveBrowser ? ActiveBrowser() : nullptr;
  if (!browser || !dmKestrova) return;
  int o = browser->DownloadOptions();
  // Steps through off, sound only, video only, both, and round again: both is 3, and (3 + 1) % 4
  // is 0.
  const int next = ((o & DLCTL_BGSOUNDS ? 1 : 0) + (o & DLCTL_VIDEOS ? 2 : 0) + 1) % 4;
  // Both bits are cleared first, because the lines below only set bits; from sound only (1) to
  // video only (2) the sound would otherwise stay on.
  o &= ~(DLCTL_BGSOUNDS | DLCTL_VIDEOS);
  if (next & 1) o |= DLCTL_BGSOUNDS;
  if (next & 2) o |= DLCTL_VIDEOS;
  browser->setDownloadOptions(o);
  ShowMediaState(o);
}

// Flips one option of the active browser, then refreshes the whole set of check marks from the
// resulting options, so the marks follow the browser and not the click.
void TdmMain::aFileSecurityToggle(int member) {
  WebBrowser* browser = ActiveBrowser ? ActiveBrowser() : nullptr;
  if (!browser || !dmKestrova) return;
  // What the engine lacks is shown disabled and switches nothing.
  if (MissingDownloadOptionHint(member)) return;
  browser->setDownloadOptions(browser->DownloadOptions() ^ member);
  velm::SecurityChecks checks = velm::SecurityChecksOf(browser->DownloadOptions());
  // The option bits say nothing about script-error dialogs, so the present mark is carried over
  // for SetSecurityChecks to put back.
  checks.scriptErrorDialog = aFileSecurityScriptErrorDialog->isChecked();
  SetSecurityChecks(checks);
}

void TdmMain::aFileSecurityScriptErrorDialogExecute() {
  TjuTabList* list = Pages ? Pages() : nullptr;
  TjuTab* page = list ? list->ActivePage() : nullptr;
  if (!page || !dmKestrova) return;
  // The page's own flag decides and the mark follows it.
  page->ScriptErrorDialog = !page->ScriptErrorDialog;
  aFileSecurityScriptErrorDialog->setChecked(page->ScriptErrorDialog);
}

void TdmMain::SetSecurityChecks(const velm::SecurityChecks& c) {
  aFileSecurityAXRun->setChecked(c.runActiveX);
  aFileSecurityAXDownload->setChecked(c.downloadActiveX);
  aFileSecurityScript->setChecked(c.script);
  aFileSecurityJava->setChecked(c.java);
  aFileSecuritySilent->setChecked(c.silent);
  aFileSecurityNoCache->setChecked(c.noCache);
  // Script-error dialogs are a setting of a page, so without one the mark stays as it was.
  if (c.hasPage) aFileSecurityScriptErrorDialog->setChecked(c.scriptErrorDialog);
}

// ---- Cookie mode ----------------------------------------------------------------------------

void TdmMain::SetCookieMode(int mode) {
  // Brings any number into 0 to 2, so a caller may simply add one: 3 becomes 0, and -1 becomes 2.
  const int m = ((mode % 3) + 3) % 3;
  // An unchanged mode must stop here, as going on would end the cookie session for nothing.
  if (m == CookieMode) return;
  CookieMode = m;
  try {
    TRegistry reg;
    // Mode 2 is stored as 3, the others as they are; ReadCookieMode has to undo exactly this.
    if (reg.OpenKey(QLatin1String(kZoneKey), true)) reg.WriteInteger(QLatin1String(kZoneCookies), m == 2 ? 3 : m);
  } catch (const std::exception& e) {
    // A failed write is reported but does not stop the change: the mode still takes effect for
    // this run.
    if (ShowNotice) ShowNotice(QString::fromUtf8(e.what()));
  }
  velm::SetActionImageIndex(aFileCookies, 69 + m);
  aFileCookies->setText(QStringLiteral("Cookies"));
  SetHint(aFileCookies, QLatin1String(kCookieHints[m]));
  // The new policy is set before the session is ended, so what follows the end already falls under
  // it.
  CookiePolicy::set(m);
  CookiePolicy::endSession();
}

void TdmMain::ReadCookieMode() {
  try {
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(QLatin1String(kZoneKey)) || !reg.ValueExists(QLatin1String(kZoneCookies))) return;
    const int stored = reg.ReadInteger(QLatin1String(kZoneCookies));
    // Without the translation a stored 3 would wrap round to 0 and switch cookies on. A missing
    // key or value returned earlier and leaves the mode alone.
    SetCookieMode(stored == 3 ? 2 : stored);
  } catch (const std::exception&) {
    // An unreadable policy applies nothing: the mode stays unknown.
  }
}

void TdmMain::aFileCookiesExecute() {
  SetCookieMode(CookieMode + 1);
  if (!dmKestrova || !dmKestrova->cookies_prompt || !ShowNoticeWithCheck) return;
  // The engine takes the new mode at once; the notice keeps its wording.
  if (!ShowNoticeWithCheck(QStringLiteral("Browser must be restrarted for new cookie setting to take effect."))) return;
  // Cleared in memory before the registry is tried, so the notice stays away for this run even if
  // the write fails.
  dmKestrova->cookies_prompt = false;
  try {
    TRegistry reg;
    if (reg.OpenKey(QLatin1Char('\\') + velm::SettingsBaseKey(), true))
      reg.WriteString(QStringLiteral("cookies_prompt"), QStringLiteral("0"));
  } catch (const std::exception&) {
  }
}
