// The address box's rules, the shortcut table and the address flash.
#include <QApplication>
#include <QDir>
#include <QUrl>
#include <QHBoxLayout>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "shell/AddressFlash.h"
#include "shell/MainfrmAddressRules.h"
#include "shell/MainfrmShortcuts.h"
#include "store/tests/DataModuleSupport.h"

namespace velm::test {
namespace {

TEST(AddressRules, EnterOpensInThePageOrANewOneAndShiftCompletesBareNames) {
  const Qt::KeyboardModifiers none{}, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
  struct Case {
    QString text;
    Qt::KeyboardModifiers mods;
    QString opened;
    int target;
  } cases[] = {
      {"example", none, "example", 0},
      {"example", shift, "www.example.com", 0},
      {"example", shift | ctrl, "www.example.com", -1},
      {"example", ctrl, "example", -1},
      {"www.site.co.uk", shift, "www.site.co.uk.com", 0},
      {"www.a.com.com", shift, "www.a.com.com", 0},
      {"WWW.Example.COM", shift, "www.WWW.Example.COM.com", 0},
  };
  for (const Case& c : cases) {
    const AddressEntry e = AddressEnter(c.text, c.mods);
    EXPECT_EQ(e.text, c.opened) << c.text.toStdString();
    EXPECT_EQ(e.target, c.target) << c.text.toStdString();
  }
}

TEST(AddressRules, TypedTextIsCompletedAsAnAddressOrGivesTheErrorPage) {
  struct Case {
    QString typed, opened;
  } cases[] = {
      {"127.0.0.1:8765/x", "http://127.0.0.1:8765/x"},
      {"example.com/a", "http://example.com/a"},
      {"  http://h/p?q=1 ", "http://h/p?q=1"},
      {"about:blank", "about:blank"},
      {"velmorant:help", "velmorant:help"},
      {"not an address", "http://velmorant/error/dns?not%20an%20address"},
      {"", ""},
      {" /home/me/site/form.html ", "file:///home/me/site/form.html"},
      {"/tmp/a b/../c#1?.html", "file:///tmp/c%231%3F.html"},
      {"~/site/my page.html", QUrl::fromLocalFile(QDir::homePath() + "/site/my page.html").toString(QUrl::FullyEncoded)},
      {"~", QUrl::fromLocalFile(QDir::homePath()).toString(QUrl::FullyEncoded)},
      {"~other/x", "http://velmorant/error/dns?~other%2Fx"},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressToOpen(c.typed), c.opened) << c.typed.toStdString();
}

// File > Open: a whole path opens as its file: address, a relative one is
// refused (the dialog has no folder to start from), an address goes as typed.
TEST(AddressRules, FileOpenTakesWholePathsAndRefusesRelativeOnes) {
  struct Case {
    QString typed, address;
    bool refused;
  } cases[] = {
      {"/home/me/form.html", "file:///home/me/form.html", false},
      {" ~/form.html", QUrl::fromLocalFile(QDir::homePath() + "/form.html").toString(QUrl::FullyEncoded), false},
      {"./form.html", "", true},
      {" ../site/form.html", "", true},
      {"..", "", true},
      {" http://a.test/ ", " http://a.test/ ", false},
      {"example.com", "example.com", false},
  };
  for (const Case& c : cases) {
    const OpenAddress open = FileOpenAddress(c.typed);
    EXPECT_EQ(open.address, c.address) << c.typed.toStdString();
    // A refusal is told by a non-empty error, and its address is empty, so a caller can test
    // either one.
    EXPECT_EQ(!open.error.isEmpty(), c.refused) << c.typed.toStdString();
  }
}

// Keys that move the cursor are not treated alike: Left starts the completion as a letter does,
// while Home is ignored. Ignore differs from Cancel, which Backspace and Return give.
TEST(AddressRules, KeyUpsStartOrCancelTheCompletion) {
  const Qt::KeyboardModifiers none{}, ctrl = Qt::ControlModifier;
  EXPECT_EQ(CompletionKeyUp(Qt::Key_A, none, true).step, CompletionStep::Start);
  EXPECT_EQ(CompletionKeyUp(Qt::Key_Left, none, true).step, CompletionStep::Start);
  EXPECT_EQ(CompletionKeyUp(Qt::Key_Home, none, true).step, CompletionStep::Ignore);
  EXPECT_EQ(CompletionKeyUp(Qt::Key_Backspace, none, true).step, CompletionStep::Cancel);
  EXPECT_EQ(CompletionKeyUp(Qt::Key_Return, none, true).step, CompletionStep::Cancel);
  // Ctrl+V pastes without completing; releasing Ctrl neither; the next key does.
  const CompletionKey paste = CompletionKeyUp(Qt::Key_V, ctrl, false);
  EXPECT_EQ(paste.step, CompletionStep::Ignore);
  EXPECT_EQ(CompletionKeyUp(Qt::Key_Control, none, false).step, CompletionStep::Ignore);
  EXPECT_EQ(CompletionKeyUp(Qt::Key_B, none, true).step, CompletionStep::Start);
}

// A backslash goes before each "%", "_" and backslash of the typed text, and the one real wildcard
// is added at the end, so 50%_a\b matches only addresses that begin with exactly those characters.
TEST(AddressRules, CompletionPatternsMatchWildcardsOnlyLiterally) {
  EXPECT_EQ(LikePrefixPattern("50%_a\\b"), "50\\%\\_a\\\\b%");
  const CompletionQuery q = HistoryCompletionQuery(7, "it's");
  ASSERT_EQ(q.binds.size(), 4);
  EXPECT_EQ(q.binds[0].toInt(), 7);
  EXPECT_EQ(q.binds[1].toString(), "its%");
  EXPECT_EQ(q.binds[3].toString(), "http://www.its%");
  // Typed text reaches the query only through the bound values; were it pasted into the SQL, its
  // characters could change the statement.
  EXPECT_FALSE(q.sql.contains("its"));
}

// Runs the completion query against a real history table that holds rows of two users, of whom
// only ann is logged in.
class HistoryCompletionTest : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    userId = AddUser("ann", "secret");
    otherId = AddUser("bob", "secret");
    // The accounts and the login attempt have to be in place before Start(), because the login is
    // expected to be done when it returns.
    login.attempts = {{"ann", "secret"}};
    Start();
    ASSERT_TRUE(dm->LoggedIn);
  }
  void AddHistory(int user, const QString& url, int minutesAgo) {
    WithTable("history", [&](TAdsTable& t) {
      t.Append();
      t.FieldByName("USER_ID")->SetAsInteger(user);
      t.FieldByName("URL")->SetAsString(url);
      t.FieldByName("VISITED")->SetAsInteger(1);
      // A larger minutesAgo makes an older row: 30 puts the visit 1800 seconds before the test
      // clock's time. The tests rely on this for the order of the results.
      t.FieldByName("LAST_VISITED")->SetAsDateTime(DefaultClock().addSecs(-60 * minutesAgo));
      t.Post();
    });
  }
  QStringList Complete(const QString& typed) { return RunHistoryCompletion(*dm->qHistoryLast, userId, typed); }
  int userId = 0, otherId = 0;
};

// The two newest rows are the ones that must not appear: the https address matches none of the
// three forms, and the other belongs to bob. A query that forgot the scheme or the user would put
// them at the top.
TEST_F(HistoryCompletionTest, ThreeFormsNewestFirstForTheUserOnly) {
  AddHistory(userId, "http://www.example.com/old", 30);
  AddHistory(userId, "example.org/bare", 20);
  AddHistory(userId, "http://example.net/new", 10);
  AddHistory(userId, "https://example.com/other-scheme", 5);
  AddHistory(otherId, "http://example.com/bob", 1);
  EXPECT_EQ(Complete("exa"),
            QStringList({"http://example.net/new", "example.org/bare", "http://www.example.com/old"}));
  EXPECT_TRUE(Complete("zzz").isEmpty());
  // With its apostrophe dropped nothing is left to search for, and that must give an empty list,
  // not the whole history.
  EXPECT_TRUE(Complete("'").isEmpty());
}

TEST_F(HistoryCompletionTest, WildcardsMatchLiterallyAndTheListIsCapped) {
  AddHistory(userId, "http://50%_off.example/", 2);
  // This row is the bait: as a raw LIKE pattern "50%_" would match it too, and being newer it
  // would come first.
  AddHistory(userId, "http://50xyoff.example/", 1);
  EXPECT_EQ(Complete("50%_"), QStringList({"http://50%_off.example/"}));
  for (int i = 0; i < kHistoryListMax + 5; ++i) AddHistory(userId, QStringLiteral("http://many/%1").arg(i), 100 + i);
  const QStringList many = Complete("many");
  ASSERT_EQ(many.size(), kHistoryListMax);
  EXPECT_EQ(many.first(), "http://many/0");
}

TEST_F(HistoryCompletionTest, LockedPagesAreRefusedWithTheLockMessage) {
  window.pageLocked = [](int id) { return id == 4; };
  EXPECT_FALSE(dm->CheckPageLocked(3));
  EXPECT_FALSE(dm->CheckPageLocked(0));
  // Checked before the locked page is tried, so that a message from page 3 or 0 could not pass for
  // the one expected below.
  EXPECT_TRUE(window.messages.isEmpty());
  EXPECT_TRUE(dm->CheckPageLocked(4));
  EXPECT_EQ(window.messages, QStringList{"This page is locked! You can unlock it via context menu on the page."});
}

TEST(Shortcuts, EveryRowOfTheTable) {
  using C = ShortcutCommand;
  const Qt::KeyboardModifiers none{}, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier,
                              alt = Qt::AltModifier;
  // The other states are copies of this one with a single flag changed, so a different result for
  // the same key comes from that flag alone.
  ShortcutState page;
  page.pageActive = page.hasPreviousPage = page.hasNextPage = true;
  ShortcutState tree = page;
  tree.favoritesTreeFocused = true;
  ShortcutState list = page;
  // An open history list takes Down and PageUp for itself and silences F5 and Ctrl+Q, yet Ctrl+U
  // still reaches the address box.
  list.historyListVisible = true;
  ShortcutState first;  // no page before or after, none active
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    ShortcutState state;
    C command;
    bool handled;
  } cases[] = {
      {Qt::Key_Up, ctrl, tree, C::MoveFavoritesUp, true},
      {Qt::Key_Down, ctrl | shift, tree, C::MoveFavoritesDown, true},
      {Qt::Key_Up, ctrl, page, C::None, false},
      {Qt::Key_T, ctrl | alt, page, C::ResetToolbars, false},
      {Qt::Key_U, ctrl, list, C::FocusAddress, true},
      {Qt::Key_Down, none, list, C::HistoryListKey, true},
      {Qt::Key_PageUp, none, list, C::HistoryListKey, true},
      {Qt::Key_F5, none, list, C::None, false},
      {Qt::Key_Q, ctrl, list, C::None, false},
      {Qt::Key_F5, shift, page, C::RefreshComplete, false},
      {Qt::Key_F5, ctrl, page, C::Refresh, false},
      {Qt::Key_F5, none, first, C::None, false},
      {Qt::Key_Q, ctrl, page, C::QuickKeys, true},
      {Qt::Key_Q, ctrl | shift, page, C::QuickKeys, true},
      {Qt::Key_E, ctrl | shift, page, C::EventManager, true},
      {Qt::Key_P, ctrl, page, C::PopupManager, true},
      {Qt::Key_D, ctrl, page, C::DataBuilder, true},
      {Qt::Key_L, ctrl, page, C::ToggleLock, true},
      {Qt::Key_M, ctrl, page, C::ToggleMark, true},
      {Qt::Key_Left, ctrl | shift, page, C::PreviousPage, true},
      {Qt::Key_Right, ctrl | shift, page, C::NextPage, true},
      {Qt::Key_Left, ctrl | shift, first, C::None, false},
      {Qt::Key_N, ctrl | shift, page, C::NewWindow, true},
      {Qt::Key_P, ctrl | shift, page, C::Lookup, true},
      {Qt::Key_M, ctrl | shift, page, C::ToggleMark, true},
      {Qt::Key_L, ctrl | shift, page, C::ToggleLock, true},
      {Qt::Key_O, ctrl | shift, page, C::OpenFile, true},
      {Qt::Key_K, ctrl | shift, page, C::LaunchSelected, true},
      {Qt::Key_N, ctrl, page, C::None, false},
      {Qt::Key_Q, ctrl | alt, page, C::None, false},
  };
  // The command and the handled flag are checked apart because they vary independently: Ctrl+F5
  // yields Refresh with handled false, while Ctrl+Q yields QuickKeys with handled true.
  for (const Case& c : cases) {
    const ShortcutResult r = ResolveShortcut(c.key, c.mods, c.state);
    EXPECT_EQ(r.command, c.command) << "key " << c.key << " mods " << int(c.mods);
    EXPECT_EQ(r.handled, c.handled) << "key " << c.key << " mods " << int(c.mods);
  }
}

TEST(AddressFlash, FourteenFramesInAlternatingColoursThenTheBoxIsClean) {
  QWidget bar;
  auto* layout = new QHBoxLayout(&bar);
  auto* box = new QLineEdit(&bar);
  layout->addWidget(box);
  bar.resize(300, 40);
  bar.show();
  // Lets the layout place the box, so that the geometry read next is its final one.
  QApplication::processEvents();
  const QRect before = box->geometry();
  ManualControlClock clock;
  // The flash deletes itself at its end, and the QPointer turns null when that happens, which lets
  // the test watch for it without touching a dead object.
  QPointer<TAddressFlash> flash = TAddressFlash::Start(box, clock);
  ASSERT_TRUE(flash);
  EXPECT_EQ(flash->Frame(), -1);
  // The flash covers the box and one pixel more on each side, so it is two pixels wider and
  // higher. The frame is -1 until the first step of the clock.
  EXPECT_EQ(flash->geometry(), before.adjusted(-1, -1, 1, 1));
  for (int i = 0; i < kAddressFlashFrames; ++i) {
    clock.advance(kAddressFlashStepMs);
    ASSERT_TRUE(flash);
    EXPECT_EQ(flash->Frame(), i);
    // Even frames are light and odd ones dark, starting light at frame 0.
    EXPECT_EQ(AddressFlashColor(i), i % 2 ? QColor(112, 112, 20) : QColor(224, 224, 255));
  }
  clock.advance(kAddressFlashStepMs);
  // A deferred deletion waits for the event loop, which does not run here, so its event is
  // delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(flash);
  EXPECT_EQ(box->geometry(), before);
  box->hide();
  // A hidden box gets no flash, and the caller has to expect a null pointer.
  EXPECT_EQ(TAddressFlash::Start(box, clock), nullptr);
}

}  // namespace
}  // namespace velm::test
