/*
 * Drives TQENTrayIcon against a fake notification area and checks what reaches that area: tip
 * text, icons, and whether an entry is shown. Each fake writes into a Log that the test holds
 * outside the component, so the record can still be read once the component is gone. Icons are
 * compared by QIcon cache key rather than by pixels. Mouse input goes straight into TrayNotify as
 * message numbers, while the animation tests have to let the event loop run so that the timer can
 * tick.
 */
#include "components/Qentrayicon.h"
#include "components/tests/IconFixtures.h"
#include "testsupport/WaitUntil.h"

#include <QTest>
#include <gtest/gtest.h>


using namespace velm;

namespace {

// A notification area that records what it is told.
struct FakeArea : NotifyArea {
  struct Log {
    bool available = true;
    // Calls are counted, not successes: a refused Add still raises adds.
    int adds = 0, modifies = 0, deletes = 0;
    bool shown = false;
    TrayNotifyData last;
    QList<qint64> icons;  // cache keys of every icon added or modified
  };
  explicit FakeArea(Log* log) : log(log) {}
  bool Add(const TrayNotifyData& d) override {
    ++log->adds;
    // A refusal leaves last, icons and shown as they were, so the log holds only what the area
    // accepted.
    if (!log->available) return false;
    Record(d);
    // An assignment on purpose: it marks the entry as shown and returns true.
    return log->shown = true;
  }
  bool Modify(const TrayNotifyData& d) override {
    ++log->modifies;
    Record(d);
    return true;
  }
  bool Delete() override {
    ++log->deletes;
    log->shown = false;
    return true;
  }
  void Record(const TrayNotifyData& d) {
    log->last = d;
    // Copies of a QIcon share their cache key, so equal keys mean the same icon was passed on, not
    // one that merely looks alike.
    log->icons << d.icon.cacheKey();
  }
  Log* log;
};

// log is declared before tray, so it is destroyed after it; the area still writes through its Log
// pointer when the component removes its entry on destruction. The handlers capture this, so a
// Tray must stay where it was built.
struct Tray {
  FakeArea::Log log;
  std::unique_ptr<TQENTrayIcon> tray = std::make_unique<TQENTrayIcon>(nullptr, std::make_unique<FakeArea>(&log));
  QStringList events;

  Tray() {
    tray->OnClick = [this](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
      events << (b == Qt::LeftButton ? "click-left" : "click-right");
    };
    tray->OnDblClick = [this](QObject*) { events << "dblclick"; };
  }
  // The icon is a local that dies on return, so the tests rely on the tray keeping its own copy.
  void SetStaticIcon() {
    TIcon icon;
    icon.LoadFromBytes(test::MakeIconFile(4, 0x40));
    tray->SetIcon(&icon);
  }
  // Each frame is loaded from different bytes (10, 11, 12 for three frames) and so has its own
  // cache key, which lets a test check the order of the frames.
  void FillList(int list, int frames) {
    TqenIconList source;
    for (int i = 0; i < frames; ++i) {
      TIcon icon;
      icon.LoadFromBytes(test::MakeIconFile(8, quint8(10 + i)));
      source.Add(&icon);
    }
    tray->SetIconList(list, &source);
  }
  qint64 FrameKey(int list, int i) const { return tray->IconList(list)->Get(i)->ToQIcon().cacheKey(); }
  qint64 StaticKey() const { return tray->Icon()->ToQIcon().cacheKey(); }
};

}  // namespace

TEST(TrayIcon, TipIsTheShortPartCutTo63) {
  Tray t;
  t.SetStaticIcon();
  ASSERT_TRUE(t.tray->Added());
  t.tray->SetHint(QString(100, 'x'));
  EXPECT_EQ(t.log.last.tip, QString(63, 'x'));
  // Only the text before the bar becomes the tip; the 80 characters after it must not show up in
  // it.
  t.tray->SetHint("Velmorant|" + QString(80, 'y'));
  EXPECT_EQ(t.log.last.tip, "Velmorant");
}

TEST(TrayIcon, NoNotificationAreaIsNoError) {
  Tray t;
  // Has to be set before the icon, or the first add would already succeed.
  t.log.available = false;
  t.SetStaticIcon();
  t.tray->SetHint("still fine");
  EXPECT_FALSE(t.tray->Added());
  // Active is what was asked for, Added is what the area granted; a refusal must not reset the
  // first, or the later hint would not try again.
  EXPECT_TRUE(t.tray->Active());
  t.log.available = true;  // a later change finds the area
  t.tray->SetHint("now shown");
  EXPECT_TRUE(t.tray->Added());

  // The real area on a desktop without a tray host: absent, quietly.
  TQENTrayIcon real;
  TIcon icon;
  icon.LoadFromBytes(test::MakeIconFile(4, 1));
  real.SetIcon(&icon);
  real.SetHint("no tray here");
  EXPECT_FALSE(real.Added());
}

TEST(TrayIcon, MinimiseAnimationPlaysOnceAndEndsOnTheStaticIcon) {
  Tray t;
  // Kept inactive during setup, or the static icon would be added first and take the first place
  // in log.icons, which is expected to hold frame 0.
  t.tray->SetActive(false);
  t.SetStaticIcon();
  t.FillList(0, 3);
  t.tray->SetInterval(5);
  int ends = 0;
  t.tray->OnEndIndex = [&](QObject*) {
    ++ends;
    t.tray->SetAnimated(false);  // from within the timer's own tick
  };
  t.tray->SetAnimatedList(0);
  t.tray->SetAnimated(true);
  t.tray->SetActive(true);
  ASSERT_TRUE(t.tray->Added());
  // No event loop has run yet, so frame 0 must be shown by the activation itself, not by the first
  // tick.
  EXPECT_EQ(t.log.last.icon.cacheKey(), t.FrameKey(0, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 1 && !t.tray->Animated(); }, 60000));
  // Four intervals against three frames per pass, so a second pass would have raised ends to 2.
  ASSERT_TRUE(velm::test::LetTimersRun(5 * 4));  // room for a few more ticks, had the animation gone on
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(t.log.last.icon.cacheKey(), t.StaticKey());
  EXPECT_EQ(t.log.icons.mid(0, 3), QList<qint64>({t.FrameKey(0, 0), t.FrameKey(0, 1), t.FrameKey(0, 2)}));
}

TEST(TrayIcon, AnimationNeedsAListWithFrames) {
  Tray t;
  t.SetStaticIcon();
  t.FillList(0, 2);
  // The request is dropped, not remembered: choosing list 0 afterwards does not start the
  // animation until it is asked for again.
  t.tray->SetAnimated(true);  // list -1
  EXPECT_FALSE(t.tray->Animated());
  t.tray->SetAnimatedList(0);
  EXPECT_FALSE(t.tray->Animated());
  t.tray->SetAnimated(true);
  EXPECT_TRUE(t.tray->Animated());
  // The change is made on the list itself, so the tray has to notice it without one of its own
  // setters being called.
  t.tray->IconList(0)->Clear();  // emptied while animating
  EXPECT_FALSE(t.tray->Animated());
  EXPECT_EQ(t.log.last.icon.cacheKey(), t.StaticKey());
  // An index that is too high is not refused but ends up as 9.
  t.tray->SetAnimatedList(42);
  EXPECT_EQ(t.tray->AnimatedList(), 9);
}

TEST(TrayIcon, ClearingTheIconRemovesItAndANewOneAddsItAgain) {
  Tray t;
  t.SetStaticIcon();
  ASSERT_TRUE(t.log.shown);
  t.tray->Icon()->Clear();
  EXPECT_FALSE(t.tray->Added());
  EXPECT_FALSE(t.log.shown);
  t.SetStaticIcon();
  EXPECT_TRUE(t.log.shown);
  t.tray->Hide();
  EXPECT_FALSE(t.log.shown);
}

TEST(TrayIcon, MouseMessagesBecomeClicks) {
  // Messages are sent in order to a fresh tray. A click needs a press before its release, so the
  // second release of a double click adds none: it follows WM_LBUTTONDBLCLK, not WM_LBUTTONDOWN. A
  // menu that pops up by itself replaces the right click event.
  struct Case {
    const char* name;
    std::vector<unsigned> messages;
    bool menu, autoPopup;
    QStringList events;
    bool menuShown;
  } cases[] = {
      {"left click", {WM_LBUTTONDOWN, WM_LBUTTONUP}, false, true, {"click-left"}, false},
      {"double click",
       {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP},
       false,
       true,
       {"click-left", "dblclick"},
       false},
      {"release without press", {WM_LBUTTONUP, WM_RBUTTONUP}, false, true, {}, false},
      {"right click without menu", {WM_RBUTTONDOWN, WM_RBUTTONUP}, false, true, {"click-right"}, false},
      {"right click with menu", {WM_RBUTTONDOWN, WM_RBUTTONUP}, true, true, {}, true},
      {"menu without auto-popup", {WM_RBUTTONDOWN, WM_RBUTTONUP}, true, false, {"click-right"}, false},
  };
  for (const Case& c : cases) {
    Tray t;
    t.SetStaticIcon();
    TPopupMenu menu;
    menu.addAction("Restore");
    menu.AutoPopup = c.autoPopup;
    if (c.menu) t.tray->SetPopupMenu(&menu);
    for (unsigned m : c.messages) t.tray->TrayNotify(m);
    EXPECT_EQ(t.events, c.events) << c.name;
    // TrayNotify must return while the menu is still open, otherwise this would see it closed.
    EXPECT_EQ(menu.isVisible(), c.menuShown) << c.name;
    if (c.menuShown) {
      EXPECT_EQ(menu.PopupComponent, t.tray.get());
    }
    menu.close();
  }
}

TEST(TrayIcon, DisabledIgnoresTheMouseAndHandlerErrorsStayInside) {
  Tray t;
  t.SetStaticIcon();
  t.tray->SetEnabled(false);
  t.tray->TrayNotify(WM_LBUTTONDOWN);
  t.tray->SetEnabled(true);
  // The press came while disabled and was not kept, so this release counts as one without a press.
  t.tray->TrayNotify(WM_LBUTTONUP);
  EXPECT_TRUE(t.events.isEmpty());

  std::string caught;
  // The handler is global and refers to the local caught, so the old one is put back before the
  // test ends.
  auto old = SetComponentExceptionHandler([&](const std::exception& e) { caught = e.what(); });
  t.tray->OnDblClick = [](QObject*) { throw std::runtime_error("handler failed"); };
  t.tray->TrayNotify(WM_LBUTTONDBLCLK);
  EXPECT_EQ(caught, "handler failed");
  SetComponentExceptionHandler(old);
}

TEST(TrayIcon, DestroyedWhileAnimatingLeavesNothingBehind) {
  // Outlives the inner block, so the removal done by the destructor can be checked.
  FakeArea::Log log;
  {
    TQENTrayIcon tray(nullptr, std::make_unique<FakeArea>(&log));
    TqenIconList frames;
    TIcon icon;
    icon.LoadFromBytes(test::MakeIconFile(4, 3));
    frames.Add(&icon);
    frames.Add(&icon);
    tray.SetIconList(2, &frames);
    tray.SetIcon(&icon);
    tray.SetInterval(1);
    tray.SetAnimatedList(2);
    int passes = 0;
    tray.OnEndIndex = [&passes](QObject*) { ++passes; };
    tray.SetAnimated(true);
    ASSERT_TRUE(velm::test::WaitUntil([&] { return passes > 0; }));  // it went round its frames
  }
  EXPECT_FALSE(log.shown);
  ASSERT_TRUE(velm::test::LetTimersRun(5));  // room for a few ticks: none arrives for the dead component
}
