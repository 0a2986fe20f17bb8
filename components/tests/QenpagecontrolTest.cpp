/*
 * Exercises a page control, its sheets and the tab strip behind them in windows shown for real.
 * Form builds a control with n sheets and logs their show, hide and change events, so a test can
 * check the order as well as the final state. Page index and tab index are kept apart throughout,
 * because a sheet without a tab still counts as a page. The later tests cover the tab control
 * itself: properties that constrain each other, window styles, recreation of the window, drawing,
 * hit tests and scrolling.
 */
#include "components/Qenpagecontrol.h"

#include "components/ImageList.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using velm::EInvalidOperation;
using velm::EListError;

// Must stand in the global namespace, where QString lives: GoogleTest finds PrintTo by
// argument-dependent lookup and would miss it inside the unnamed namespace below.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A shown form with one page control and n sheets named "s0", "s1", …
struct Form {
  QStringList log;  // OnShow / OnHide / OnChange in order; outlives the window
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  TqenPageControl* pc = new TqenPageControl(window.get());
  QList<TqenTabSheet*> sheets;

  // Tab visibility is set before the sheet joins the control, so a sheet without a tab joins
  // without one. The event handlers hold this, so a Form must stay where it was built. The window
  // is shown at the end, since isVisible is false for children of a hidden window.
  explicit Form(int n, bool tabs = true) {
    window->resize(400, 300);
    pc->setGeometry(0, 0, 400, 300);
    for (int i = 0; i < n; ++i) {
      auto* s = new TqenTabSheet;
      s->SetCaption(QString("s%1").arg(i));
      s->SetTabVisible(tabs);
      s->SetPageControl(pc);
      s->OnShow = [this, i](QObject*) { log << QString("show%1").arg(i); };
      s->OnHide = [this, i](QObject*) { log << QString("hide%1").arg(i); };
      sheets << s;
    }
    pc->OnChange = [this](QObject*) { log << "change"; };
    window->show();
  }
  QPoint TabCenter(int tab) const { return pc->TabRect(tab).center(); }
};

}  // namespace

TEST(PageControl, RemovingSheets) {
  {  // Without tabs, the second active: removing another keeps it active.
    Form f(3, false);
    f.pc->SetActivePage(f.sheets[1]);
    f.sheets[0]->SetPageControl(nullptr);
    EXPECT_EQ(f.pc->ActivePage(), f.sheets[1]);
    EXPECT_TRUE(f.sheets[1]->isVisible());
    f.sheets[1]->SetPageControl(nullptr);  // the active one: nothing else is visible
    EXPECT_EQ(f.pc->ActivePage(), nullptr);
    EXPECT_EQ(f.pc->TabIndex(), -1);
    EXPECT_EQ(f.pc->PageCount(), 1);
  }
  {  // With tabs: the neighbour is shown for a moment, then hidden again.
    Form f(3);
    f.pc->SetActivePage(f.sheets[1]);
    f.log.clear();
    f.sheets[1]->SetPageControl(nullptr);
    // The neighbour is shown before the removed sheet is hidden, and then hidden itself, which
    // leaves no active page. No change is logged, as the user did not choose a tab.
    EXPECT_EQ(f.log, QStringList({"show2", "hide1", "hide2"}));
    EXPECT_EQ(f.pc->ActivePage(), nullptr);
    EXPECT_EQ(f.pc->TabIndex(), -1);
    EXPECT_EQ(f.pc->Tabs()->ToStringList(), QStringList({"s0", "s2"}));
  }
  {  // In design mode the next sheet in page order takes over, wrapping.
    Form f(3);
    f.pc->SetDesigning(true);
    f.pc->SetActivePage(f.sheets[2]);
    f.sheets[2]->SetPageControl(nullptr);
    EXPECT_EQ(f.pc->ActivePage(), f.sheets[0]);
    EXPECT_EQ(f.pc->TabIndex(), 0);
  }
}

TEST(PageControl, SheetWithoutTabIsReachedOnlyByActivePage) {
  Form f(2);
  auto* hidden = new TqenTabSheet;
  hidden->SetTabVisible(false);
  hidden->SetPageControl(f.pc);
  EXPECT_EQ(hidden->TabIndex(), -1);
  EXPECT_EQ(f.pc->Tabs()->GetCount(), 2);
  // Activating a sheet without a tab works, but no tab can be selected for it, so TabIndex is -1
  // while a page is active.
  f.pc->SetActivePage(hidden);
  EXPECT_EQ(f.pc->ActivePage(), hidden);
  EXPECT_TRUE(hidden->isVisible());
  EXPECT_EQ(f.pc->TabIndex(), -1);
  f.pc->SetActivePageIndex(0);
  EXPECT_FALSE(hidden->isVisible());
  f.pc->ShowControl(hidden);
  EXPECT_EQ(f.pc->ActivePage(), hidden);
  // An index one past the last page does not throw; it clears the active page.
  f.pc->SetActivePageIndex(f.pc->PageCount());
  EXPECT_EQ(f.pc->ActivePage(), nullptr);
  EXPECT_EQ(f.pc->ActivePageIndex(), -1);
}

TEST(PageControl, ForeignSheetIsIgnored) {
  Form f(1), g(1);
  f.pc->SetActivePage(f.sheets[0]);
  f.pc->SetActivePage(g.sheets[0]);
  EXPECT_EQ(f.pc->ActivePage(), f.sheets[0]);
}

TEST(PageControl, ClickSelectsAndOnChangingCanRefuse) {
  Form f(3);
  f.pc->SetActivePage(f.sheets[0]);
  f.log.clear();
  QTest::mouseClick(f.pc, Qt::LeftButton, {}, f.TabCenter(2));
  EXPECT_EQ(f.pc->ActivePage(), f.sheets[2]);
  EXPECT_EQ(f.log, QStringList({"show2", "hide0", "change"}));

  f.log.clear();
  // Refusing through the reference stops the switch before a sheet is shown or hidden, so page,
  // selected tab and log all stay as they were.
  f.pc->OnChanging = [](QObject*, bool& allow) { allow = false; };
  QTest::mouseClick(f.pc, Qt::LeftButton, {}, f.TabCenter(1));
  EXPECT_EQ(f.pc->ActivePage(), f.sheets[2]);
  EXPECT_EQ(f.pc->TabIndex(), 2);
  EXPECT_TRUE(f.log.isEmpty());
}

TEST(PageControl, TabIndexInCodeAsksNothingAndReportsNothing) {
  Form f(3);
  int asked = 0;
  f.pc->OnChanging = [&](QObject*, bool&) { ++asked; };
  f.log.clear();
  f.pc->SetTabIndex(1);
  EXPECT_EQ(f.pc->TabIndex(), 1);
  EXPECT_EQ(asked, 0);
  // Looks only for the change entry, since showing and hiding sheets may still be logged.
  EXPECT_FALSE(f.log.contains("change"));
}

TEST(PageControl, CtrlTabWalksVisibleSheetsOnly) {
  Form f(3);
  f.pc->SetActivePage(f.sheets[0]);
  f.pc->setFocus();
  // Only the active sheet is visible, so there is nowhere to go.
  EXPECT_TRUE(f.pc->DialogKey(Qt::Key_Tab, Qt::ControlModifier));
  EXPECT_EQ(f.pc->ActivePage(), f.sheets[0]);
  // Makes a second sheet visible without activating it. Going backwards from sheet 0 then wraps
  // round to sheet 2, skipping the hidden sheet 1.
  f.sheets[2]->show();
  EXPECT_TRUE(f.pc->DialogKey(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(f.pc->ActivePage(), f.sheets[2]);
  EXPECT_FALSE(f.pc->DialogKey(Qt::Key_Tab, Qt::NoModifier));

  // From a control inside the active sheet the key reaches the page control.
  auto* edit = new QLineEdit(f.sheets[2]);
  edit->show();
  edit->setFocus();
  f.sheets[0]->show();
  QTest::keyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(f.pc->ActivePage(), f.sheets[0]);
}

TEST(PageControl, FindNextPageWrapsAndReturnsItselfWhenAlone) {
  Form f(3, false);
  f.pc->SetActivePage(f.sheets[1]);
  // The second argument is the direction and the third asks for sheets with a tab. No sheet here
  // has one, so the search goes all the way round and ends at its start. Without that condition it
  // wraps at both ends, and null starts at the first or last page.
  EXPECT_EQ(f.pc->FindNextPage(f.sheets[1], true, true), f.sheets[1]);
  EXPECT_EQ(f.pc->FindNextPage(f.sheets[2], true, false), f.sheets[0]);
  EXPECT_EQ(f.pc->FindNextPage(f.sheets[0], false, false), f.sheets[2]);
  EXPECT_EQ(f.pc->FindNextPage(nullptr, true, false), f.sheets[0]);
  EXPECT_EQ(f.pc->FindNextPage(nullptr, false, false), f.sheets[2]);
  TqenPageControl empty;
  EXPECT_EQ(empty.FindNextPage(nullptr, true, false), nullptr);
}

TEST(PageControl, PicturesSkipSheetsWithoutTabs) {
  Form f(3);
  for (int i = 0; i < 3; ++i) f.sheets[i]->SetImageIndex(5 + i);
  f.sheets[0]->SetTabVisible(false);
  f.sheets[1]->SetTabVisible(false);
  ASSERT_EQ(f.pc->Tabs()->GetCount(), 1);
  // Tab 0 now belongs to sheet 2, so its picture is 5 + 2 = 7. Using the tab number as a page
  // number would give 5.
  EXPECT_EQ(f.pc->Handle()->Item(0)->image, 7);
  f.sheets[1]->SetTabVisible(true);
  EXPECT_EQ(f.pc->Handle()->Item(0)->image, 6);
  EXPECT_EQ(f.pc->Handle()->Item(1)->image, 7);
  f.pc->OnGetImageIndex = [](QObject*, int tab, int& image) { image = 100 + tab; };
  // The event has the last word over the sheet's own 0. It is given the tab number 0, not the page
  // number 1, hence 100 and not 101.
  f.sheets[1]->SetImageIndex(0);  // re-writes its tab through the event
  EXPECT_EQ(f.pc->Handle()->Item(0)->image, 100);
}

TEST(PageControl, PageIndexMovesTheTabWithTheSheet) {
  Form f(4);
  f.sheets[1]->SetTabVisible(false);
  f.pc->SetActivePage(f.sheets[3]);
  // The pages become s3, s0, s1, s2; s1 has no tab, so the tabs read s3, s0, s2.
  f.sheets[3]->SetPageIndex(0);
  EXPECT_EQ(f.pc->Pages(0), f.sheets[3]);
  EXPECT_EQ(f.pc->Tabs()->ToStringList(), QStringList({"s3", "s0", "s2"}));
  EXPECT_EQ(f.pc->Tabs()->GetObject(0), f.sheets[3]);
  EXPECT_EQ(f.pc->TabIndex(), 0);  // the moved active tab stays selected
  // Moving a sheet without a tab changes the page order only.
  f.sheets[1]->SetPageIndex(3);
  EXPECT_EQ(f.pc->Tabs()->ToStringList(), QStringList({"s3", "s0", "s2"}));
  try {
    f.sheets[0]->SetPageIndex(4);
    FAIL() << "no error";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "4 is an invalid PageIndex value.  PageIndex must be between 0 and 3");
  }
  EXPECT_THROW(f.sheets[0]->SetPageIndex(-1), EListError);
  TqenTabSheet loose;
  loose.SetPageIndex(5);  // without a control nothing happens
  EXPECT_EQ(loose.PageIndex(), -1);
}

TEST(PageControl, HighlightSurvivesWindowRecreation) {
  Form f(2);
  f.sheets[1]->SetHighlighted(true);
  EXPECT_TRUE(f.pc->Handle()->Item(1)->highlighted);
  // This switch creates the window anew, so the highlight must be carried over to the new item.
  f.pc->SetOwnerDraw(true);
  EXPECT_TRUE(f.pc->Handle()->Item(1)->highlighted);
  EXPECT_FALSE(f.pc->Handle()->Item(0)->highlighted);
}

TEST(PageControl, AcceleratorSelectsTab) {
  Form f(2);
  f.sheets[1]->SetCaption("&Pages");
  f.pc->SetActivePage(f.sheets[0]);
  // The ampersand marks P as the key, and a small p matches it. A key that no caption marks
  // returns false, which leaves it unhandled.
  EXPECT_TRUE(f.pc->DialogChar('p'));
  EXPECT_EQ(f.pc->ActivePage(), f.sheets[1]);
  EXPECT_FALSE(f.pc->DialogChar('q'));
}

TEST(PageControl, FocusMovesIntoTheNewPage) {
  Form f(2);
  auto* edit0 = new QLineEdit(f.sheets[0]);
  auto* edit1 = new QLineEdit(f.sheets[1]);
  f.pc->SetActivePage(f.sheets[0]);
  f.window->activateWindow();
  edit0->setFocus();
  // Asks the window rather than the application, because a window remembers its focus widget even
  // when it is not the active one.
  ASSERT_EQ(f.window->focusWidget(), edit0);
  f.pc->SetActivePage(f.sheets[1]);
  EXPECT_EQ(f.window->focusWidget(), edit1);
  EXPECT_FALSE(edit0->isVisible());
}

TEST(PageControl, ShowAndHideHandlerErrorsDoNotEscape) {
  Form f(2);
  std::string caught;
  // The handler is set for the components as a whole, not for one control, and this one refers to
  // a local string. The old handler must therefore be put back before the test ends.
  auto old = velm::SetComponentExceptionHandler([&](const std::exception& e) { caught = e.what(); });
  f.sheets[1]->OnShow = [](QObject*) { throw std::runtime_error("boom"); };
  f.pc->SetActivePage(f.sheets[1]);
  EXPECT_EQ(caught, "boom");
  EXPECT_EQ(f.pc->ActivePage(), f.sheets[1]);
  velm::SetComponentExceptionHandler(old);
}

// --- the tab control's own rules ------------------------------------------

TEST(TabControl, PropertyInterlocks) {
  TqenPageControl pc;
  pc.SetTabPosition(tpLeft);
  EXPECT_TRUE(pc.MultiLine());
  EXPECT_THROW(pc.SetMultiLine(false), EListError);
  EXPECT_TRUE(pc.MultiLine());
  EXPECT_THROW(pc.SetStyle(tsButtons), EInvalidOperation);
  pc.SetTabPosition(tpTop);
  pc.SetStyle(tsButtons);
  try {
    pc.SetTabPosition(tpBottom);
    FAIL() << "no error";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Tab position incompatible with current tab style");
  }
  EXPECT_EQ(pc.TabPosition(), tpTop);
  try {
    pc.SetTabHeight(-1);
    FAIL() << "no error";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "TqenPageControl property out of range");
  }
  EXPECT_THROW(pc.SetTabWidth(-5), EInvalidOperation);
  pc.SetScrollOpposite(true);
  EXPECT_TRUE(pc.MultiLine());
  // Here switching off several rows also switches off ScrollOpposite, whereas with tabs on the
  // left the same call is refused and changes nothing.
  pc.SetMultiLine(false);
  EXPECT_FALSE(pc.ScrollOpposite());
}

TEST(TabControl, StyleBitsOfTheWindow) {
  // Each case starts from a fresh control so that bits do not add up, and the computed style must
  // match that of the live window. tpRight is tpLeft plus the 0x2 that tpBottom sets. 0x200 comes
  // with the settings that force several rows: left, right and ScrollOpposite.
  struct Case {
    std::function<void(TqenPageControl&)> set;
    unsigned bits;
  } cases[] = {
      {[](TqenPageControl&) {}, 0},
      {[](TqenPageControl& c) { c.SetTabPosition(tpBottom); }, 0x2},
      {[](TqenPageControl& c) { c.SetTabPosition(tpLeft); }, 0x80 | 0x200},
      {[](TqenPageControl& c) { c.SetTabPosition(tpRight); }, 0x82 | 0x200},
      {[](TqenPageControl& c) { c.SetStyle(tsFlatButtons); }, 0x108},
      {[](TqenPageControl& c) { c.SetTabStop(false); c.SetRaggedRight(true); }, 0x8000 | 0x800},
      {[](TqenPageControl& c) { c.SetOwnerDraw(true); c.SetHotTrack(true); }, 0x2000 | 0x40},
      {[](TqenPageControl& c) { c.SetTabWidth(32); c.SetMultiSelect(true); }, 0x400 | 0x4},
      {[](TqenPageControl& c) { c.SetScrollOpposite(true); }, 0x1 | 0x200},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    TqenPageControl pc;
    cases[i].set(pc);
    EXPECT_EQ(pc.CreateParams(), cases[i].bits) << i;
    EXPECT_EQ(pc.Handle()->Style(), cases[i].bits) << i;
  }
}

TEST(TabControl, RecreationKeepsTabsObjectsAndSelection) {
  Form f(3);
  f.pc->SetActivePage(f.sheets[2]);
  // The counter is compared with this starting value, since only the number of recreations from
  // here on matters.
  const int generation = f.pc->HandleGeneration();
  f.pc->SetOwnerDraw(true);
  EXPECT_EQ(f.pc->HandleGeneration(), generation + 1);
  EXPECT_EQ(f.pc->Tabs()->ToStringList(), QStringList({"s0", "s1", "s2"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.pc->Tabs()->GetObject(i), f.sheets[i]);
  EXPECT_EQ(f.pc->TabIndex(), 2);

  // A fixed width is a window style; changing a fixed width only resizes.
  f.pc->SetTabWidth(80);
  EXPECT_EQ(f.pc->HandleGeneration(), generation + 2);
  f.pc->SetTabWidth(60);
  EXPECT_EQ(f.pc->HandleGeneration(), generation + 2);
  EXPECT_EQ(f.pc->TabRect(1).width(), 60);
  f.pc->SetRaggedRight(true);  // switched on the live window
  EXPECT_EQ(f.pc->HandleGeneration(), generation + 2);
}

TEST(TabControl, OwnerDrawGetsEveryTabWithItsState) {
  Form f(2);
  f.pc->SetActivePage(f.sheets[1]);
  f.pc->SetOwnerDraw(true);
  QStringList drawn;
  f.pc->OnDrawTab = [&](TqenCustomTabControl* c, int tab, const QRect& r, bool active) {
    EXPECT_NE(c->Canvas(), nullptr);
    EXPECT_EQ(r, c->TabRect(tab));
    drawn << QString("%1:%2").arg(tab).arg(active);
  };
  // Paints the control at once, so the handler has run for both tabs when this returns. The canvas
  // exists only during that painting.
  f.pc->grab();
  EXPECT_EQ(drawn, QStringList({"0:0", "1:1"}));
  EXPECT_EQ(f.pc->Canvas(), nullptr);
}

TEST(TabControl, TabStringsReportRefusedIndexes) {
  TqenPageControl pc;
  TqenTabStrings* tabs = pc.Tabs();
  tabs->Add("one");
  // The calls share one list holding a single tab, so if a refused call changed anything, the
  // check after the loop would show it. Insert reports its failure with the same words as Put.
  struct Case {
    std::function<void()> call;
    QString message;
  } cases[] = {
      {[&] { tabs->Get(3); }, "Failed to retrieve tab at index 3"},
      {[&] { tabs->GetObject(3); }, "Failed to get object at index 3"},
      {[&] { tabs->Put(3, "x"); }, "Failed to set tab \"x\" at index 3"},
      {[&] { tabs->PutObject(3, nullptr); }, "Failed to set object at index 3"},
      {[&] { tabs->Insert(-1, "y"); }, "Failed to set tab \"y\" at index -1"},
      {[&] { tabs->Delete(3); }, "Failed to delete tab at index 3"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no error for " << c.message.toStdString();
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  EXPECT_EQ(tabs->ToStringList(), QStringList({"one"}));
}

TEST(TabControl, HitTestsStayInsideTheClientArea) {
  Form f(2);
  const QPoint inside = f.TabCenter(0);
  EXPECT_EQ(f.pc->IndexOfTabAt(inside.x(), inside.y()), 0);
  EXPECT_EQ(f.pc->IndexOfTabAt(-3, inside.y()), -1);
  // Left of the client area the result is 0, with no flag at all. A point inside it but beyond the
  // tabs gives htNowhere instead.
  EXPECT_EQ(f.pc->GetHitTestInfoAt(-3, inside.y()), 0);
  EXPECT_EQ(f.pc->GetHitTestInfoAt(inside.x(), inside.y()), velm::htOnItem | velm::htOnLabel);
  EXPECT_EQ(f.pc->GetHitTestInfoAt(390, 5), velm::htNowhere);
}

TEST(TabControl, ScrollTabsClicksTheArrows) {
  Form f(12);
  f.pc->setFixedWidth(200);
  // Without arrows there is nothing for ScrollTabs to click, so 12 tabs must not fit into 200 px.
  ASSERT_TRUE(f.pc->Handle()->ArrowsNeeded());
  f.pc->ScrollTabs(5);
  EXPECT_EQ(f.pc->Handle()->FirstVisible(), 5);
  f.pc->ScrollTabs(-3);
  EXPECT_EQ(f.pc->Handle()->FirstVisible(), 2);
  f.pc->SetMultiLine(true);  // no arrows on several rows
  f.pc->ScrollTabs(-3);
  EXPECT_EQ(f.pc->Handle()->FirstVisible(), 0);
  EXPECT_GT(f.pc->RowCount(), 1);
}

TEST(TabControl, ImagesSizeTheTabsUntilTheListGoes) {
  Form f(1);
  const int plain = f.pc->TabRect(0).width();
  auto images = std::make_unique<velm::TCustomImageList>(16, 16);
  f.pc->SetImages(images.get());
  f.sheets[0]->SetImageIndex(0);
  // A tab with an image index grows by the picture's 16 px and 3 more, although no picture was
  // added to the list. Destroying the list must clear the control's pointer and take the width
  // back.
  EXPECT_EQ(f.pc->TabRect(0).width(), plain + 16 + 3);
  images.reset();
  EXPECT_EQ(f.pc->Images(), nullptr);
  EXPECT_EQ(f.pc->TabRect(0).width(), plain);
}

TEST(TabControl, SheetsFillTheDisplayArea) {
  Form f(2);
  f.pc->SetActivePage(f.sheets[0]);
  EXPECT_EQ(f.sheets[0]->geometry(), f.pc->DisplayRect());
  f.pc->resize(300, 200);
  // The hidden sheet is resized along with the active one, so it already fits when it is shown.
  EXPECT_EQ(f.sheets[1]->geometry(), f.pc->DisplayRect());
  EXPECT_LT(f.pc->DisplayRect().bottom(), 200);
}
