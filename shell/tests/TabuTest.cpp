/*
 * Drives the page list behind the tabs directly and through NavigatePage, and checks the result as
 * a text picture of the tree, as signals and as the addresses that reached fake browsers. The list
 * hands out ids, picks the active page and moves children when a page goes; setters on a page
 * raise the list's signals. The fixture gives each of its tests a new list and host, so ids start
 * at 1 again. Icons, options and quick keys come through global ports, which tests fill with local
 * objects.
 */
#include "shell/Tabu.h"
#include "shell/tests/FakePages.h"
#include "shell/ShellPorts.h"
#include "shell/SiteIconPort.h"

#include "platform/core/ProgramFolder.h"
#include "store/Kestdm.h"
#include "testsupport/TempHome.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <stdexcept>

using velm::PageTreePicture;
using velm::test::FakePageHost;
using velm::test::ScopedTabList;

namespace {

// Declaration order matters: list refers into scoped and host takes the address of list, so scoped
// has to be built first and destroyed last.
class PageModelTest : public ::testing::Test {
 protected:
  ScopedTabList scoped;
  TjuTabList& list = scoped.list();
  FakePageHost host{&list};

  // The -1 asks for a new page and the false does not activate it, yet the first page of an empty
  // list becomes active anyway. The title is set afterwards, so the caption is worked out against
  // the parent's title at that moment.
  int Open(const QString& title, int parent = 0) {
    const int id = NavigatePage("http://" + title.toLower() + "/", -1, parent, 0, -1, false, 0);
    list.PageById(id)->SetPageTitle(title);
    return id;
  }
};

TEST_F(PageModelTest, IdsStartAtOneAndAreNeverReused) {
  const int a = Open("A");
  EXPECT_EQ(a, 1);
  const int b = Open("B");
  list.RemovePage(b);
  EXPECT_EQ(Open("C"), 3);
  list.RemovePage(a);
  EXPECT_EQ(PageTreePicture(list), "3 C *\n");
  EXPECT_EQ(Open("D"), 4);
}

TEST_F(PageModelTest, ChildrenMoveToTheGrandparentWhenTheirParentCloses) {
  const int root = Open("Root");
  const int mid = Open("Mid", root);
  Open("Leaf1", mid);
  Open("Leaf2", mid);
  Open("Other");
  EXPECT_EQ(PageTreePicture(list),
            "1 Root *\n"
            "  2 Mid\n"
            "    3 Leaf1\n"
            "    4 Leaf2\n"
            "5 Other\n");
  // The leaves take over Mid's parent and its place in the list, so they keep their order and stay
  // before Other.
  list.RemovePage(mid);
  EXPECT_EQ(PageTreePicture(list),
            "1 Root *\n"
            "  3 Leaf1\n"
            "  4 Leaf2\n"
            "5 Other\n");
  EXPECT_EQ(list.PageById(3)->ParentId, root);
}

TEST_F(PageModelTest, LastPageClosedIsReplacedByTheAboutPageWithoutHistory) {
  const int only = Open("Only");
  list.RemovePage(only);
  // The replacement is made within the same call, so an id read before it is stale: the page is
  // now 2, not 1.
  ASSERT_EQ(list.Count(), 1);
  const int fresh = list.PageByIndex(0)->Id;
  EXPECT_EQ(fresh, 2);
  EXPECT_EQ(list.ActiveId, fresh);
  auto* browser = host.browserOf(fresh);
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->navigations, QStringList{"http://velmorant/about"});
  EXPECT_EQ(browser->flags.value(0), velm::web::navNoHistory);
}

TEST_F(PageModelTest, RemovingTheActivePageActivatesARemainingOne) {
  const int a = Open("A");
  const int b = Open("B");
  const int c = Open("C");
  list.SetActivePage(b);
  list.RemovePage(b);
  EXPECT_EQ(list.ActiveId, c);  // the page that took its place
  list.RemovePage(c);
  EXPECT_EQ(list.ActiveId, a);  // none after it: the one before
  ASSERT_NE(list.ActivePage(), nullptr);
}

TEST_F(PageModelTest, LockedPageStaysAndTheLockMessageIsShown) {
  const int a = Open("A");
  list.SetLocked(a, true);
  list.RemovePage(a);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(host.lockedMessages, QList<int>{a});
}

TEST_F(PageModelTest, ClosePageTreeRemovesTheTreeAndCountsALockedChild) {
  const int root = Open("Root");
  const int child1 = Open("Child1", root);
  Open("Grandchild", child1);
  const int locked = Open("Locked", root);
  Open("Other");
  list.SetLocked(locked, true);
  // The result counts the pages tried, not the pages closed: Child1, Grandchild and Locked make 3
  // although Locked stays. The false leaves the root out.
  EXPECT_EQ(ClosePageTree(&list, root, false), 3);
  EXPECT_EQ(PageTreePicture(list),
            "1 Root *\n"
            "  4 Locked [L]\n"
            "5 Other\n");
  // Locked and Root are tried, which makes 2. When Root goes, Locked moves to the top level and
  // becomes active.
  EXPECT_EQ(ClosePageTree(&list, root, true), 2);  // the locked child refuses, the root goes
  EXPECT_EQ(PageTreePicture(list), "4 Locked [L] *\n5 Other\n");
}

// The start shared with the parent is replaced by two dots: "Weather Radar" and "Weather Today"
// share the 8 characters "Weather ", which leaves "..Radar". A title that is nothing but the
// shared start is kept, since only dots would remain of it.
TEST(ShortenChildTitle, Cases) {
  struct Case {
    const char* title;
    const char* parent;
    const char* caption;
  } cases[] = {
      {"Weather Radar", "Weather Today", "..Radar"},
      {"Weak signal", "Weather Today", "Weak signal"},  // three shared: kept
      {"Weat", "Weather", "Weat"},                      // the whole title shared: kept
      {"Weather", "Weather", "Weather"},
      {"weather radar", "Weather Today", "weather radar"},  // letter case counts
      {"", "Weather", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShortenChildTitle(c.title, c.parent), QString(c.caption)) << c.title << " / " << c.parent;
}

TEST_F(PageModelTest, CaptionsAreShortenedCutAndFollowTheParent) {
  QSignalSpy captions(&list, &TjuTabList::pageCaptionChanged);
  const int parent = Open("Weather Today");
  const int child = Open("Weather Radar", parent);
  const int grandchild = Open("Weather Radar Loop", child);
  EXPECT_EQ(list.PageById(child)->Caption, "..Radar");
  // The comparison uses the parent's full title, not its caption "..Radar": "Weather Radar" is
  // shared and the space after it stays.
  EXPECT_EQ(list.PageById(grandchild)->Caption, ".. Loop");
  EXPECT_EQ(captions.last().at(1).toString(), ".. Loop");

  // A new parent title re-captions the children and theirs.
  list.PageById(parent)->SetPageTitle("Sports");
  EXPECT_EQ(list.PageById(child)->Caption, "Weather Radar");
  EXPECT_EQ(list.PageById(grandchild)->Caption, ".. Loop");

  // The limit counts the characters kept and the dots come on top, so a cut at 12 gives 14
  // characters. A text of exactly 12 is left whole.
  EXPECT_EQ(velm::ShownCaption("A very long page title", 12), "A very long ..");
  EXPECT_EQ(velm::ShownCaption("Exactly12chr", 12), "Exactly12chr");
}

// The cut follows the data module's setting, read when the title arrives.
TEST_F(PageModelTest, ShownCaptionFollowsTheTabCharsSetting) {
  velm::test::TempHome home;
  TdmKestrova module;
  // This global points to a local object, so it is set back to null before the module is
  // destroyed.
  dmKestrova = &module;
  QSignalSpy captions(&list, &TjuTabList::pageCaptionChanged);
  const QString title = "Quarterly results of the northern region";
  for (int chars : {12, 20}) {
    module.tab_chars = chars;
    Open(title);
    EXPECT_EQ(captions.last().at(1).toString(), title.left(chars) + "..") << chars;
  }
  dmKestrova = nullptr;
  Open(title);
  EXPECT_EQ(captions.last().at(1).toString(), title.left(12) + "..");  // no module: the default
}

TEST_F(PageModelTest, StickyTitleKeepsTheLabelUntilCleared) {
  TjuTab* page = list.PageById(Open("Doc"));
  page->SetStickyTitle(false);
  page->SetPageTitle("Label");
  // While the flag is set, a new title reaches only RawTitle. Clearing it brings RawTitle back
  // into Title without another SetPageTitle.
  page->SetStickyTitle(true);
  page->SetPageTitle("Document title");
  EXPECT_EQ(page->Title, "Label");
  EXPECT_EQ(page->RawTitle, "Document title");
  page->SetStickyTitle(false);
  EXPECT_EQ(page->Title, "Document title");
}

TEST_F(PageModelTest, SettersClampAndPageUrlKeepsTheFailedAddress) {
  TjuTab* page = list.PageById(Open("P"));
  page->SetZone(7);
  page->SetProgress(-5);
  page->SetLoadState(-3);
  EXPECT_EQ(page->Zone, 4);
  EXPECT_EQ(page->Progress, 0);
  EXPECT_EQ(page->LoadState, -1);

  page->SetPageURL("http://velmorant/error/dns?http://gone.example/x");
  EXPECT_EQ(page->URL, "http://gone.example/x");
  page->SetPageURL("HTTPS://secure.example/");
  EXPECT_TRUE(page->Https);
  page->SetPageURL("http://velmorant/error/404");
  EXPECT_EQ(page->URL, "http://velmorant/error/404");
  // A command in the error page's address never becomes the page's (the address box would run it).
  page->SetPageURL("http://velmorant/error/404?zaziv://app/tools/settings/");
  EXPECT_EQ(page->URL, "http://velmorant/error/404?zaziv://app/tools/settings/");

  EXPECT_EQ(velm::AddressBoxText("http:///"), "");
  // Escapes already present are kept, so %20 does not become %2520; only the raw space and the
  // non-ASCII letter are encoded, the latter as UTF-8.
  EXPECT_EQ(velm::AddressBoxText("file:///home/u/a%20b.html"), "file:///home/u/a%20b.html");
  EXPECT_EQ(velm::AddressBoxText("file:///home/u/a b\u00e9.html"), "file:///home/u/a%20b%C3%A9.html");
}

TEST_F(PageModelTest, NavigatePageTargetsAndFailures) {
  // The second argument picks the target: 0 is the active page, -1 a new page, any other number a
  // page id. A result of 0 means that nothing was navigated.
  EXPECT_EQ(NavigatePage("http://a/", 0, 0, 0, -1, false, 0), 0);  // no active page
  const int a = Open("A");
  EXPECT_EQ(NavigatePage("http://b/", 0, 0, 0, -1, false, 0), a);  // the active page
  EXPECT_EQ(host.browserOf(a)->navigations.last(), "http://b/");
  EXPECT_EQ(NavigatePage("http://c/", 99, 0, 0, -1, false, 0), 0);  // unknown page
  const int b = NavigatePage("http://d/", -1, a, velm::kPageCommandLine, -1, false, 5);
  EXPECT_EQ(list.ActiveId, a);  // not activated
  EXPECT_EQ(list.PageById(b)->ParentId, a);
  EXPECT_EQ(list.PageById(b)->Kind, velm::kPageCommandLine);
  EXPECT_EQ(list.PageById(b)->FavoriteId, 5);
}

TEST_F(PageModelTest, QuickKeyIsExpandedForTheBrowserButStoredAsTyped) {
  struct Keys : velm::QuickKeyPort {
    QString ExpandQuickKey(const QString& u) override { return u == "wx" ? QString("http://weather.example/") : u; }
  } keys;
  int a = 0;
  {
    // The port is installed for this block only, so it no longer points to keys when that local
    // object is destroyed.
    velm::PortInstallation installed(velm::quickKeyPort, &keys);
    a = NavigatePage("wx", -1, 0, 0, -1, true, 0);
  }
  EXPECT_EQ(host.browserOf(a)->navigations.last(), "http://weather.example/");
  EXPECT_EQ(list.PageById(a)->URL, "wx");
}

TEST_F(PageModelTest, ParentLinksNeverFormACycle) {
  const int a = Open("A");
  const int b = Open("B", a);
  // Both calls are ignored without an error and ParentId stays 0. Re-captioning goes from a page
  // to its children and theirs, so a loop of A and B would keep it running.
  list.PageById(a)->SetParentPage(b);  // would make A its own ancestor
  list.PageById(a)->SetParentPage(a);
  EXPECT_EQ(list.PageById(a)->ParentId, 0);
  list.PageById(a)->SetPageTitle("A2");  // re-captioning ends
  EXPECT_EQ(list.PageById(b)->ParentId, a);
}

TEST_F(PageModelTest, ActivePageSignalsAndExternalIds) {
  const int a = Open("A");
  const int b = Open("B");
  QSignalSpy active(&list, &TjuTabList::activePageChanged);
  list.SetActivePage(b);
  list.SetActivePage(b);  // same page: nothing
  EXPECT_EQ(active.count(), 1);
  list.SetActivePage(0);
  EXPECT_EQ(list.ActiveId, 0);
  list.PageById(a)->ExternalId = 7;
  list.PageById(b)->ExternalId = 7;
  EXPECT_EQ(list.PageIdByExternalId(7), b);  // the last in list order
  EXPECT_EQ(list.PageIdByExternalId(8), 0);
}

}  // namespace

namespace {

class PageSignalsTest : public PageModelTest {};

TEST_F(PageSignalsTest, OnlyTheActivePageDrivesTheStatusBar) {
  const int a = Open("A");
  const int b = Open("B");
  QSignalSpy status(&list, &TjuTabList::statusTextChanged);
  QSignalSpy image(&list, &TjuTabList::statusImageChanged);
  QSignalSpy https(&list, &TjuTabList::httpsImageChanged);
  // A is active as the first page opened. B's setters only store their values, which are signalled
  // once B is activated below.
  list.PageById(b)->SetStatusText("background");
  list.PageById(b)->SetScriptError(true);
  EXPECT_EQ(status.count() + image.count(), 0);

  list.PageById(a)->SetStatusText("Fish & Chips");
  ASSERT_EQ(status.count(), 1);
  // The ampersand is doubled because Qt labels and similar widgets read a single one as a shortcut
  // mark.
  EXPECT_EQ(status.last().at(0).toString(), "Fish && Chips");
  list.PageById(a)->SetPageURL("https://bank.example/");
  ASSERT_EQ(https.count(), 1);
  EXPECT_EQ(https.last().at(0).toInt(), velm::kImageSecure);

  list.SetActivePage(b);  // the window takes the new page's states at once
  EXPECT_EQ(image.last().at(0).toInt(), velm::kImageScriptError);
  EXPECT_EQ(image.last().at(1).toString(), "Script error detected on this page");
  EXPECT_EQ(https.last().at(0).toInt(), -1);
  EXPECT_EQ(status.last().at(0).toString(), "background");
}

TEST_F(PageSignalsTest, IconIndexIsClampedToTheIconList) {
  struct Icons : velm::SiteIconPort {
    int DomainIconIndex(const QString&, bool) override { return -1; }
    int QueueDomainIcon(const QString&, const QString&) override { return -1; }
    int IconCount() const override { return 10; }
    velm::TabImageList* Images() override { return nullptr; }
  } iconStore;
  velm::PortInstallation installed(velm::siteIconPort, &iconStore);
  TjuTab* page = list.PageById(Open("A"));
  QSignalSpy icons(&list, &TjuTabList::pageIconChanged);
  page->SetIconIndex(3);
  page->SetIconIndex(42);  // past the list
  EXPECT_EQ(page->IconIndex, -1);
  ASSERT_EQ(icons.count(), 2);
  EXPECT_EQ(icons.last().at(1).toInt(), -1);
  page->FavoriteId = 5;
  page->SetIconIndex(4);
  page->SetIconIndex(-7);  // a favourite keeps its icons
  EXPECT_EQ(page->IconIndex, -1);
  // Indexes 3, 42 and 4 gave one signal each. For the favourite, -7 resets IconIndex but sends no
  // signal, so the icon on show is not replaced.
  EXPECT_EQ(icons.count(), 3);
}

TEST_F(PageSignalsTest, FailureIsLoggedAndGivesZero) {
  velm::test::TempHome home;
  struct Options : velm::PageOptionsPort {
    void ApplyPageDefaultsTo(TEmbeddedWB*) override {}
    void InitPageFlags(TjuTab&) override { throw std::runtime_error("no options"); }
    void ReadCookieMode() override {}
    void UpdateMediaActions() override {}
  } options;
  {
    velm::PortInstallation installed(velm::pageOptionsPort, &options);
    EXPECT_EQ(list.AddPage(0, "http://a/", "A", 0), 0);
  }
  EXPECT_EQ(list.Count(), 0);  // no half-made page
  // The failed attempt used up id 1, so this page gets 2. It succeeds because the throwing port
  // was removed at the end of the block.
  EXPECT_EQ(list.AddPage(0, "http://b/", "B", 0), 2);
  QFile log(velm::LogFilePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains(": uTab:: Exception:\nstd::runtime_error: no options"));
}

}  // namespace
