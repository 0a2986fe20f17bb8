// The command links: parsing, the commands they run, the favourite launch
// and the element flash on a test clock.
#include "shell/KestrovaFlash.h"
#include "shell/Protocolu.h"

#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using velm::ZazivCommandLink;

// Writes each call as one line of text, in order. Tests compare the whole list, so a call too many
// or in the wrong order fails as surely as a missing one.
class RecordingTarget : public velm::ZazivCommandTarget {
 public:
  QStringList calls;
  QMap<QString, int> favorites;  // GUID -> DBID
  bool launcherConnected = true;
  void Flash(const QString& element) override { calls << "flash " + element; }
  void RunAction(const QString& name) override { calls << name; }
  void ShowPanel(const QString& sheet) override { calls << "panel " + sheet; }
  void HidePanels() override { calls << "hide panels"; }
  void SetStatusBarShown(bool shown) override { calls << QString("status bar %1").arg(shown); }
  void SetUrlExclusions(bool on) override { calls << QString("exclusions %1").arg(on); }
  void DropMainMenu(const QString& menu) override { calls << "menu " + menu; }
  void CloseActivePageLater() override { calls << "close later"; }
  int FavoriteOfGuid(const QString& guid) override {
    calls << "lookup " + guid;
    // An unknown GUID gives the map's default 0, which the command takes as no favourite.
    return favorites.value(guid);
  }
  bool LaunchFavorite(int favorite) override {
    calls << QString("launch %1").arg(favorite);
    // False tells the command that nobody took the launch, and it then goes on to the link's
    // address.
    return launcherConnected;
  }
  void OpenInActivePage(const QString& url) override { calls << "open " + url; }
  void RefuseAddress(const QString& url) override { calls << "refuse " + url; }
  void ShowMessage(const QString& text) override { calls << "message " + text; }
};

// Takes the target as an rvalue so that a test can prepare favourites and move it in, while plain
// rows get a fresh one. The list is returned by value because a default target dies with the call.
QStringList Commands(const QString& command, RecordingTarget&& target = RecordingTarget()) {
  velm::RunZazivCommand(command, target);
  return target.calls;
}

TEST(CommandLinkParse, HostAndPathLowerCasedQueryKept) {
  struct Row {
    const char* command;
    const char* host;
    const char* path;
    const char* query;
  } rows[] = {
      {"app/flash/address", "app", "/flash/address/", ""},
      {"//app/flash/address", "app", "/flash/address/", ""},
      {"///APP/Flash/Address", "app", "/flash/address/", ""},
      {"app", "app", "/", ""},
      {"app?X=1", "app", "/", "X=1"},
      {"FAV/Launch?AbC:http://Host/P?q=A", "fav", "/launch/", "AbC:http://Host/P?q=A"},
      {"", "", "/", ""},
      {"app/unknown?x=1", "app", "/unknown/", "x=1"},
  };
  for (const Row& r : rows) {
    const ZazivCommandLink link = velm::ParseZazivCommand(r.command);
    EXPECT_EQ(link.host, r.host) << r.command;
    EXPECT_EQ(link.path, r.path) << r.command;
    EXPECT_EQ(link.query, r.query) << r.command;
  }
}

// A key may be followed by further segments: phonedisc/other still runs aPhoneDiscRun. The longer
// keys phonedisc/close, session/stop and exclusions/enable must therefore win over the shorter
// ones they begin with. What follows flash/ is handed on with its closing slash.
TEST(CommandLinkRun, EachAppCommandReachesItsTarget) {
  const std::pair<const char*, QStringList> rows[] = {
      {"//app/flash/browser", {"flash browser/"}},
      {"app/flash/statusbar/zone", {"flash statusbar/zone/"}},
      {"app/view/panels/favorites", {"panel favorites"}},
      {"app/view/panels/search", {"panel spider"}},
      {"app/view/panels/spider", {"panel spider"}},
      {"app/view/panels/pages", {"panel pages"}},
      {"app/view/panels/phonedisc", {"panel phonedisc"}},
      {"app/view/statusbar", {"status bar 1"}},
      {"app/hide/panels", {"hide panels"}},
      {"app/hide/statusbar", {"status bar 0"}},
      {"app/tools/quick_keys", {"aAliases"}},
      {"app/tools/events", {"aSchedule"}},
      {"app/tools/browser_events", {"aSchedule"}},
      {"app/tools/settings", {"sSettings"}},
      {"app/tools/ie_settings", {"aServiceInetProperties"}},
      {"app/tools/xray", {"aToolsXray"}},
      {"app/tools/peel_iterate", {"aFlipIterate"}},
      {"app/tools/exclusions/enable", {"exclusions 1"}},
      {"app/tools/exclusions/disable", {"exclusions 0"}},
      {"app/tools/exclusions", {"aExcludeEditList"}},
      {"app/tools/phonedisc/close", {"aPhoneDiscClose"}},
      {"app/tools/phonedisc", {"aPhoneDiscRun"}},
      {"app/tools/phonedisc/other", {"aPhoneDiscRun"}},
      {"app/tools/session/stop", {"aCaptureSessionStop"}},
      {"app/tools/session", {"aCaptureSessionStart"}},
      {"app/action/back", {"aWebBack"}},
      {"app/action/forward", {"aWebForward"}},
      {"app/action/refresh", {"aWebRefresh"}},
      {"app/action/stop", {"aWebStop"}},
      {"app/action/home", {"aWebHome"}},
      {"app/action/favorites", {"aKestrovaFavorites"}},
      {"app/action/print", {"aFilePrint"}},
      {"app/action/advanced", {"aViewOutlook"}},
      {"app/action/search", {"aKestrovaSearchPanel"}},
      {"app/action/graphics", {"aFileGraphics"}},
      {"app/action/cookies", {"aFileCookies"}},
      {"app/action/popups", {"aSettingsPopups"}},
      {"app/action/settings", {"sSettings"}},
      {"app/action/ie_settings", {"aServiceInetProperties"}},
      {"app/action/new_page", {"aFileNewTab"}},
      {"app/action/close_page", {"close later"}},
      {"app/menu/main/file", {"menu miFile"}},
      {"app/menu/main/edit", {"menu miEdit"}},
      {"app/menu/main/view", {"menu miView"}},
      {"app/menu/main/favorites", {"menu miFav"}},
      {"app/menu/main/tools", {"menu miTools"}},
      {"app/menu/main/settings", {"menu miSettings"}},
      {"app/menu/main/pages", {"menu dxmiPages"}},
      {"app/menu/main/help", {"menu miHelp"}},
      // Keys match whole segments; a known group with an unknown remainder does nothing.
      {"app/action/backward", {}},
      {"app/menu/main/filex", {}},
      {"app/menu/other/file", {}},
      {"app/view/panels/unknown", {}},
      {"app/tools/unknown", {}},
      {"other/action/back", {}},
      // An unknown first segment shows host, path and query.
      {"app/unknown?x=1", {"message app\n/unknown/\nx=1"}},
      {"app", {"message app\n/\n"}},
      {"app/actionx/back", {"message app\n/actionx/back/\n"}},
  };
  for (const auto& [command, expected] : rows) EXPECT_EQ(Commands(command), expected) << command;
}

TEST(CommandLinkRun, FavouriteLaunchSplitsAtTheFirstColonAndFallsBackToTheUrl) {
  RecordingTarget known;
  known.favorites["G1"] = 7;
  // The DBID 7 is launched as -7, and since the launcher takes it, the address is not opened.
  EXPECT_EQ(Commands("fav/launch?G1:http://a/", std::move(known)), QStringList({"lookup G1", "launch -7"}));

  const std::pair<const char*, QStringList> rows[] = {
      {"fav/launch?x:http://a/b:c", {"lookup x", "open http://a/b:c"}},
      {"fav/launch?unknown:http://h:8080/p?a=B", {"lookup unknown", "open http://h:8080/p?a=B"}},
      {"fav/launch?:http://a/", {"open http://a/"}},
      {"fav/launch?onlyguid", {"lookup onlyguid", "open "}},
      {"fav/launch", {"open "}},
      {"fav/launchnow?x:http://a/", {"lookup x", "open http://a/"}},
      {"fav/other?x:http://a/", {}},
      // Only web addresses open: never a local file, a script, data, the
      // program's own host (on any port) or an address that does not parse.
      {"fav/launch?:file:///etc/passwd", {"refuse file:///etc/passwd"}},
      {"fav/launch?x:FILE:/etc/passwd", {"lookup x", "refuse FILE:/etc/passwd"}},
      {"fav/launch?:javascript:alert(1)", {"refuse javascript:alert(1)"}},
      {"fav/launch?: JavaScript:alert(1)", {"refuse  JavaScript:alert(1)"}},
      {"fav/launch?:data:text/html,<b>x</b>", {"refuse data:text/html,<b>x</b>"}},
      {"fav/launch?:http://velmorant/about", {"refuse http://velmorant/about"}},
      {"fav/launch?:http://VELMORANT:8080/about", {"refuse http://VELMORANT:8080/about"}},
      {"fav/launch?:zaziv://app/tools/settings", {"refuse zaziv://app/tools/settings"}},
      {"fav/launch?x:http://a:b", {"lookup x", "refuse http://a:b"}},
  };
  for (const auto& [command, expected] : rows) EXPECT_EQ(Commands(command), expected) << command;

  // Without the launcher the link's own address opens.
  RecordingTarget unconnected;
  // The favourite is found here, so the launch is tried first; only its false result leads to the
  // address.
  unconnected.favorites["G1"] = 7;
  unconnected.launcherConnected = false;
  EXPECT_EQ(Commands("fav/launch?G1:http://a/", std::move(unconnected)),
            QStringList({"lookup G1", "launch -7", "open http://a/"}));
}

// ---- The flash --------------------------------------------------------------------------------

class FakeElements : public velm::FlashElements {
 public:
  QWidget form;
  // An empty rectangle stands for an element that cannot be found.
  QRect rect{10, 10, 50, 50};
  bool closing = false;
  QStringList measured;
  FakeElements() { form.resize(800, 600); }
  // A null form is the sign that the program is closing.
  QWidget* FlashForm() override { return closing ? nullptr : &form; }
  bool MeasureFlashElement(const QString& key, QRect* formRect) override {
    // Recorded before the check, so tests also see attempts that found nothing.
    measured << key;
    if (rect.isEmpty()) return false;
    *formRect = rect;
    return true;
  }
};

// The steps last seen while the flash existed, and the clock time until its end was noticed.
struct FlashRun {
  int steps = 0;
  qint64 elapsedMs = 0;
};

// Runs one flash to its end on the manual clock.
FlashRun RunFlash(FakeElements& elements, int style, const QString& element = "browser/") {
  velm::ManualControlClock clock;
  // Raising the counter makes this flash the newest; one with an older number would stop at its
  // first step.
  const int id = ++velm::FlashCounter;
  // The flash may be deleted while the clock advances; the QPointer then turns null instead of
  // dangling, which is why the loop tests it before reading the steps.
  QPointer<velm::TKestrovaFlash> flash =
      velm::TKestrovaFlash::Start(id, element, velm::kFlashStartDuration, style, Qt::cyan, elements, clock);
  bool finished = false;
  QObject::connect(flash, &velm::TKestrovaFlash::finished, [&] { finished = true; });
  FlashRun run;
  const qint64 start = clock.nowMs();
  // The limit of ten seconds of clock time makes a flash that never ends fail the test instead of
  // hanging it.
  while (!finished && clock.nowMs() - start < 10000) {
    // 50 ms divides both step lengths, 150 and 200 ms, so no step falls between two advances.
    clock.advance(50);
    if (flash) run.steps = flash->Steps();
  }
  run.elapsedMs = clock.nowMs() - start;
  EXPECT_TRUE(finished);
  return run;
}

// The area decides, with both limits inclusive: 100x100 is 10000 and gives 20 steps, 100x101 is
// 10100 and gives 13, 150x200 is 30000 and still gives 13, 150x201 is 30150 and gives 6.
TEST(ElementFlash, BlinksFewerTimesTheLargerTheElement) {
  FakeElements elements;
  elements.form.show();
  struct Row {
    QSize size;
    int steps;
  } rows[] = {{{100, 100}, 20}, {{100, 101}, 13}, {{150, 200}, 13}, {{150, 201}, 6}, {{800, 500}, 6}};
  for (const Row& r : rows) {
    elements.rect = QRect(QPoint(5, 5), r.size);
    for (int style : {0, 2}) {
      const FlashRun run = RunFlash(elements, style);
      // For 20 steps the time checked below is 21 * 150 = 3150 ms.
      EXPECT_EQ(run.steps, r.steps) << r.size.width() << "x" << r.size.height() << " style " << style;
      // A step is 150 ms; the end is seen at the next tick.
      EXPECT_EQ(run.elapsedMs, (r.steps + 1) * 150) << r.size.width() << "x" << r.size.height();
    }
    // The overlay style takes 200 ms a step.
    const FlashRun overlay = RunFlash(elements, 1);
    EXPECT_EQ(overlay.steps, r.steps);
    // For 20 steps this is 4100 ms: the end comes 100 ms after the last step, not a whole step
    // later as in the other styles.
    EXPECT_EQ(overlay.elapsedMs, r.steps * 200 + 100);
  }
}

TEST(ElementFlash, OnlyTheNewestFlashDrawsAndClosingEndsIt) {
  FakeElements elements;
  elements.form.show();
  velm::ManualControlClock clock;
  QPointer<velm::TKestrovaFlash> first =
      velm::TKestrovaFlash::Start(++velm::FlashCounter, "browser/", 3000, 0, Qt::cyan, elements, clock);
  // 300 ms are two steps of 150 ms.
  clock.advance(300);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Steps(), 2);
  EXPECT_TRUE(first->Drawing());
  // Nothing tells the first flash to stop. The raised counter makes its number outdated, and it
  // finds that out by itself when its next step is due.
  QPointer<velm::TKestrovaFlash> second =
      velm::TKestrovaFlash::Start(++velm::FlashCounter, "address/", 3000, 0, Qt::cyan, elements, clock);
  // At 450 ms the first flash would take its third step but stays at 2, while the second, started
  // at 300 ms, takes its first.
  clock.advance(150);
  EXPECT_EQ(first->Steps(), 2);  // stopped at its next step
  EXPECT_FALSE(first->Drawing());
  EXPECT_EQ(second->Steps(), 1);
  EXPECT_TRUE(second->Drawing());

  // The program closes: the next measurement ends the flash without touching the form.
  elements.closing = true;
  // An unchanged count after the advance shows that the flash looked at the form first and gave up
  // before it measured anything.
  const int measured = elements.measured.size();
  clock.advance(150);
  EXPECT_TRUE(second->Aborted);
  EXPECT_EQ(elements.measured.size(), measured);
}

TEST(ElementFlash, ElementNamesAndMissingElements) {
  // An unknown part falls back to its group, search/x// to search/, and an unknown group gives an
  // empty key. Some keys, such as statusbar/zone, have no closing slash, and the comparison is
  // exact.
  const std::pair<const char*, const char*> keys[] = {
      {"statusbar/zone//", "statusbar/zone"}, {"statusbar//", "statusbar/"},  {"browser//", "browser/"},
      {"search/results//", "search/results/"}, {"search/x//", "search/"},   {"favorites/tree//", "favorites/tree"},
      {"favorites//", "favorites/"},          {"pages/status//", "pages/status"}, {"unknown//", ""},
      {"nav_bar//", "nav_bar/"}};
  for (const auto& [element, key] : keys) EXPECT_EQ(velm::FlashElementKey(element), key) << element;

  // No element (an unknown name, no visible bar): nothing is drawn, the steps still run.
  FakeElements elements;
  elements.form.show();
  // With this rectangle MeasureFlashElement returns false and leaves the caller's rectangle
  // untouched.
  elements.rect = QRect();
  const FlashRun run = RunFlash(elements, 0, "nav_bar/");
  // Without a measured size the flash runs as long as one for the smallest elements.
  EXPECT_EQ(run.steps, 20);
  // The bar was asked for by its key, so the missing element comes from the measurement and not
  // from the name.
  EXPECT_EQ(elements.measured.first(), "nav_bar/");
  EXPECT_EQ(RunFlash(elements, 0, "nowhere/").steps, 20);
  velm::ManualControlClock clock;
  // The styles run above are 0, 1 and 2. For 7 no flash is made, so a caller must be ready for a
  // null pointer from Start.
  EXPECT_EQ(velm::TKestrovaFlash::Start(1, "browser/", 3000, 7, Qt::cyan, elements, clock), nullptr);
}

}  // namespace
