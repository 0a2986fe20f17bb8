// The address box and the program's shortcuts in the main window, with a
// logged-in user's history and real pages served over loopback. Keys go
// where a user's keys go: to the widget that has the focus.
#include <gtest/gtest.h>

#include "shell/Mainfrm.h"

#include "components/LookupSource.h"
#include "components/Qenpopuplookupcontrol.h"
#include "platform/web/EmbeddedWB.h"
#include "platform/web/WebSetup.h"
#include "shell/MainfrmAddressRules.h"
#include "shell/PopupBlockedNoticePort.h"
#include "shell/ProgramMessages.h"
#include "shell/Protocolu.h"
#include "shell/Protocolvqu.h"
#include "shell/tests/FakePages.h"
#include "store/tests/DataModuleSupport.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/TestMain.h"
#include "testsupport/WaitUntil.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QUrl>
#include <QLineEdit>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <unistd.h>

namespace velm::test {
namespace {

const bool kPrepared = AddBeforeApplicationHook([] {
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") && geteuid() == 0)
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (!qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains("--disable-gpu"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            (qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS") + " --disable-gpu").toLocal8Bit());
  web::WebSetupOptions options;
  options.extraResolverRules << web::kOfflineResolverRules;
  web::PrepareBeforeApplication(options);
});

class RecordingNotice : public PopupBlockedNoticePort {
 public:
  QStringList urls;
  void ShowPopupBlockedNotice(const QString& url) override { urls << url; }
};

class WindowMessages : public MainWindowDialogs {
 public:
  QStringList shown;
  void ShowMessage(QWidget*, const QString& text) override { shown << text; }
};

class AddressBoxTest : public DataModuleTest {
 protected:
  void SetUp() override {
    Q_UNUSED(kPrepared);
    DataModuleTest::SetUp();
    NSGetData = ProvidePage;
    for (const char* name : {"a", "b", "c"})
      server.setPage(QByteArray("/") + name,
                     QByteArray("<html><head><title>") + name + "</title></head><body><input id=f></body></html>");
    userId = AddUser("ann", "secret");
    login.attempts = {{"ann", "secret"}};
    Start();
    ASSERT_TRUE(dm->LoggedIn);
    window.pageLocked = [this](int id) { return list().GetLocked(id); };
    frm = std::make_unique<TfrmMain>(&tabs.list());
    frm->Dialogs = &messages;
    frm->resize(1000, 700);
    frm->show();
    frm->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == frm.get(); }));
  }
  void TearDown() override {
    frm.reset();
    DataModuleTest::TearDown();
  }
  TjuTabList& list() { return tabs.list(); }
  QString url(const char* path) const { return server.url(path); }
  QString Title(int id) { return list().PageById(id) ? list().PageById(id)->Title : QString(); }
  int OpenPage(const char* path) {
    const int id = NavigatePage(url(path), -1, 0, kPageOrdinary, -1, true, 0);
    EXPECT_TRUE(WaitUntil([&] { return Title(id) == QString(path).mid(1); }));
    return id;
  }
  void FocusBox() {
    frm->cbAddress->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == frm->cbAddress; }));
  }
  void FocusPage(int id) {
    auto* browser = static_cast<TEmbeddedWB*>(list().BrowserById(id));
    browser->view()->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() && frm->cbAddress != QApplication::focusWidget(); }));
  }
  static void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
  }
  static void Type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
  void AddHistory(const QString& address, int minutesAgo) {
    WithTable("history", [&](TAdsTable& t) {
      t.Append();
      t.FieldByName("USER_ID")->SetAsInteger(userId);
      t.FieldByName("URL")->SetAsString(address);
      t.FieldByName("VISITED")->SetAsInteger(1);
      t.FieldByName("LAST_VISITED")->SetAsDateTime(DefaultClock().addSecs(-60 * minutesAgo));
      t.Post();
    });
  }
  QStringList ListRows() {
    QStringList rows;
    LookupSource* source = frm->HistorySource();
    for (int i = 0; i < source->RecordCount(); ++i) rows << source->DisplayText(i, 0);
    return rows;
  }

  LoopbackHttpServer server;
  ScopedTabList tabs;
  WindowMessages messages;
  std::unique_ptr<TfrmMain> frm;
  int userId = 0;
};

TEST_F(AddressBoxTest, EnterOnALockedPageAndItsOwnCloseRequestLeaveItWhereItIs) {
  const int first = OpenPage("/a");
  list().SetLocked(first, true);
  FocusBox();
  frm->cbAddress->setEditText(url("/b"));
  Key(Qt::Key_Return);
  EXPECT_EQ(window.messages, QStringList{kPageLockedMessage});
  // Ctrl+Enter opens a new page, which the lock does not concern.
  const int pages = list().Count();
  Key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(list().Count(), pages + 1);
  const int second = list().ActiveId;
  EXPECT_TRUE(WaitUntil([&] { return Title(second) == "b"; }));
  EXPECT_EQ(Title(first), "a");
  // The page asks to close itself (while its document may still be read):
  // the locked one stays, the other goes.
  for (int id : {first, second})
    static_cast<TEmbeddedWB*>(list().BrowserById(id))->page()->runJavaScript("window.close()");
  EXPECT_TRUE(WaitUntil([&] { return !list().PageById(second) && !messages.shown.isEmpty(); }));
  EXPECT_TRUE(list().PageById(first));
  EXPECT_EQ(messages.shown, QStringList{kPageLockedMessage});
}

TEST_F(AddressBoxTest, TypedTextBecomesAnAddressAndTheBoxFollowsTheActivePage) {
  const int first = OpenPage("/a");
  const int second = OpenPage("/b");
  FocusBox();
  // Without a scheme the address is completed as a browser does.
  frm->cbAddress->setEditText(url("/c").mid(QStringLiteral("http://").size()));
  Key(Qt::Key_Return);
  EXPECT_TRUE(WaitUntil([&] { return Title(second) == "c"; }));
  // Focused but not typed in, the box shows the page switched to.
  list().SetActivePage(first);
  EXPECT_EQ(frm->cbAddress->currentText(), url("/a"));
  // Typed-in text stays when pages switch.
  frm->cbAddress->lineEdit()->selectAll();
  Type("typed");
  list().SetActivePage(second);
  EXPECT_EQ(frm->cbAddress->currentText(), "typed");
}

// A local file shows as its file: address, with slashes, which opens the
// same file again.
TEST_F(AddressBoxTest, ALocalFileShowsItsFileAddress) {
  const int page = OpenPage("/a");
  const QString path = home.root() + "/local page.html";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<html><head><title>local</title></head><body>local</body></html>");
  file.close();
  const QString address = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
  list().BrowserById(page)->Navigate(address);
  ASSERT_TRUE(WaitUntil([&] { return Title(page) == "local"; }));
  EXPECT_TRUE(WaitUntil([&] { return frm->cbAddress->currentText() == address; }))
      << frm->cbAddress->currentText().toStdString();
  // Enter on what the box shows opens it again.
  list().BrowserById(page)->Navigate(url("/b"));
  ASSERT_TRUE(WaitUntil([&] { return Title(page) == "b"; }));
  FocusBox();
  frm->cbAddress->setEditText(address);
  Key(Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return Title(page) == "local"; }));
  EXPECT_EQ(frm->cbAddress->currentText().toStdString(), address.toStdString());
}

// A host whose letters pass for another's ("аррӏе" in Cyrillic reads as
// "apple", "paypa丨" with a Han stroke as "paypal") shows in its ASCII form
// on the page of a failed load too, which the engine gives in the host's
// own letters; a plain international name keeps its letters there.
TEST_F(AddressBoxTest, ALookAlikeHostShowsInAsciiWhenItsLoadFails) {
  const int page = OpenPage("/a");
  const struct {
    QString typed, shown;
  } cases[] = {
      {u"\u0430\u0440\u0440\u04CF\u0435.com/sign-in"_qs, "http://xn--80ak6aa92e.com/sign-in"},
      {u"b\u00FCcher.de/"_qs, u"http://b\u00FCcher.de/"_qs},
      {u"paypa\u4E28.com/sign-in"_qs, "http://xn--paypa-fn1h.com/sign-in"},
      {u"\u30BD\u30CB\u30FCstore.jp/"_qs, u"http://\u30BD\u30CB\u30FCstore.jp/"_qs},
  };
  auto* browser = list().BrowserById(page);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    ASSERT_EQ(browser->LocationURL(), url("/a"));
    FocusBox();
    frm->cbAddress->setEditText(c.typed);
    Key(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return browser->LocationURL().startsWith("http://velmorant/error/dns?") && !browser->Busy(); }));
    EXPECT_TRUE(WaitUntil([&] { return frm->cbAddress->currentText() == c.shown; }))
        << frm->cbAddress->currentText().toStdString();
    browser->Navigate(url("/a"));
    ASSERT_TRUE(WaitUntil([&] { return browser->LocationURL() == url("/a") && !browser->Busy(); }));
  }
}

// One Enter is one load: the click that takes the focus from the box into
// the page loads nothing again, though the address is in the box's list by
// then.
TEST_F(AddressBoxTest, EnterLoadsOnceAndLeavingTheBoxLoadsNothing) {
  server.setPage("/pressed", "<html><head><title>pressed</title></head><body style='margin:0'>"
                             "<div style='width:600px;height:400px'>area</div><script>"
                             "addEventListener('mousedown', function () { document.title = 'seen'; }, true);"
                             "</script></body></html>");
  const int page = OpenPage("/a");
  // Both addresses are in the list, as after earlier visits.
  AddHistory(url("/a"), 2);
  AddHistory(url("/pressed"), 1);
  frm->FillAddressItems();
  ASSERT_GE(frm->cbAddress->findText(url("/pressed")), 0);
  FocusBox();
  // Set, not typed: typed keys would start the history list after a pause.
  frm->cbAddress->setEditText(url("/pressed"));
  Key(Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return Title(page) == "pressed"; }));
  // The page is clicked until it has seen the press (a fresh page's first
  // input may come before the engine routes input to it); a load of the
  // address again would reach the server first.
  auto* browser = static_cast<TEmbeddedWB*>(list().BrowserById(page));
  bool seen = false;
  for (int attempt = 0; attempt < 4 && !seen && server.requestCount("/pressed") == 1; ++attempt) {
    QWidget* target = browser->view()->focusProxy() ? browser->view()->focusProxy() : browser->view();
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    seen = WaitUntil([&] { return Title(page) == "seen" || server.requestCount("/pressed") > 1; });
  }
  EXPECT_NE(QApplication::focusWidget(), frm->cbAddress);
  EXPECT_EQ(Title(page), "seen");
  EXPECT_EQ(server.requestCount("/pressed"), 1);
}

TEST_F(AddressBoxTest, HistoryListAfterThePauseMovesWithTheArrowsAndHidesOnBackspace) {
  OpenPage("/a");
  AddHistory("http://www.example.com/old", 30);
  AddHistory("example.org/bare", 20);
  AddHistory("http://example.net/new", 10);
  AddHistory("http://other.net/", 5);
  FocusBox();
  frm->cbAddress->lineEdit()->clear();
  Type("exa");
  EXPECT_EQ(frm->CompletionState, 1);
  EXPECT_FALSE(frm->HistoryLookup->isVisible());
  ASSERT_TRUE(WaitUntil([&] { return frm->HistoryLookup->isVisible(); }, 60000));
  // The test platform activates every window shown: the keys go back to the box.
  frm->activateWindow();
  FocusBox();
  EXPECT_EQ(ListRows(), QStringList({"http://example.net/new", "example.org/bare", "http://www.example.com/old"}));
  EXPECT_LE(frm->HistoryLookup->height(), kHistoryListHeight);
  EXPECT_EQ(frm->HistoryLookup->geometry().top(), frm->cbAddress->mapToGlobal(QPoint(0, frm->cbAddress->height())).y());
  // The open list takes the arrows and writes the row into the box; F5 does nothing.
  Key(Qt::Key_Down);
  EXPECT_EQ(frm->cbAddress->currentText(), "http://example.net/new");
  Key(Qt::Key_Down);
  EXPECT_EQ(frm->cbAddress->currentText(), "example.org/bare");
  // Typing on re-queries at once.
  frm->cbAddress->lineEdit()->setText("http://oth");
  Type("e");
  EXPECT_EQ(ListRows(), QStringList{"http://other.net/"});
  Key(Qt::Key_Backspace);
  EXPECT_FALSE(frm->HistoryLookup->isVisible());
}

TEST_F(AddressBoxTest, NoHistoryListForAUserWithoutHistory) {
  FocusBox();
  frm->cbAddress->lineEdit()->clear();
  Type("exa");
  EXPECT_EQ(frm->CompletionState, 1);
  ASSERT_TRUE(WaitUntil([&] { return frm->CompletionState == 0; }, 60000));
  EXPECT_FALSE(frm->HistoryLookup->isVisible());
}

TEST_F(AddressBoxTest, ShortcutsWorkFromInsideAWebPageAndTheActionsDoNotRunTwice) {
  const int first = OpenPage("/a");
  const int second = OpenPage("/b");
  const int third = OpenPage("/c");
  int quickKeys = 0;
  dm->aAliases->setEnabled(true);
  QObject::connect(dm->aAliases, &QAction::triggered, [&] { ++quickKeys; });
  frm->addAction(dm->aAliases);  // its own Ctrl+Q shortcut is live in the window
  FocusPage(third);
  Key(Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(list().GetLocked(third));
  Key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(list().GetLocked(third));
  Key(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(list().GetMarked(third));
  Key(Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
  Key(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quickKeys, 2);
  // Through the pages in the tab tree's order, and no further than the first.
  Key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(list().ActiveId, second);
  Key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(list().ActiveId, first);
  Key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(list().ActiveId, second);
  list().SetActivePage(first);
  // Ctrl+U takes the focus to the box with its text selected.
  FocusPage(first);
  Key(Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), frm->cbAddress);
  EXPECT_EQ(frm->cbAddress->lineEdit()->selectedText(), url("/a"));
}

TEST_F(AddressBoxTest, ProgramMessagesClosePopupsWithOrWithoutTheNotice) {
  RecordingNotice notice;
  popupBlockedNoticePort.Install(&notice);
  dm->popups_block_message = true;
  OpenPage("/a");
  const int blocked = OpenPage("/b");
  const int closed = OpenPage("/c");
  PostProgramMessage(frm.get(), WM_POPUPCLOSED, closed);
  PostProgramMessage(frm.get(), WM_POPUPBLOCKED, blocked);
  PostProgramMessage(frm.get(), WM_POPUPBLOCKED, 999);  // no such page: nothing
  EXPECT_TRUE(WaitUntil([&] { return !list().PageById(blocked) && !list().PageById(closed); }));
  EXPECT_EQ(notice.urls, QStringList{url("/b")});
  popupBlockedNoticePort.Uninstall(&notice);
}

}  // namespace
}  // namespace velm::test
