// Commands of the started program as a user gives them: through the main
// window's menus, keys and page menus, on pages served from loopback.
#include "app/Composition.h"
#include "app/StartUp.h"
#include "app/tests/PreparedHome.h"
#include "components/Qenpagecontrol.h"
#include "favorites/Aliasesfrm.h"
#include "pagetools/FlipIteratefrm.h"
#include "pagetools/KestdmLaunch.h"
#include "pagetools/KestdmCapture.h"
#include "pagetools/Maindm.h"
#include "pagetools/XRayfrm.h"
#include "platform/shell/tests/FakeMail.h"
#include "platform/web/EmbeddedWB.h"
#include "platform/web/FindBox.h"
#include "platform/web/WebSetup.h"
#include "research/Exportgridfrm.h"
#include "research/ExportGridModel.h"
#include "shell/Bars.h"
#include "shell/Mainfrm.h"
#include "shell/MainfrmRules.h"
#include "shell/Tabu.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/TestMain.h"
#include "testsupport/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <algorithm>

namespace velm::test {
namespace {

// No page of these tests leaves the machine.
const bool kPrepared = AddBeforeApplicationHook([] {
  web::WebSetupOptions options;
  options.extraResolverRules << web::kOfflineResolverRules;
  web::PrepareBeforeApplication(options);
});

class PageCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(PrepareLoggedInHome(home.dataFolder()), 0);
    SetApplicationTitle("Velmorant");
    app::InstallFeatures();
    ASSERT_TRUE(CreateModules(StartModules(nullptr, &window)));
    ASSERT_NE(dmMain, nullptr);
    dmKestrova->Dialogs = &dialogs;
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
  }
  void TearDown() override {
    delete window;
    delete dmKestrova;
    SetApplicationTitle("Velmorant");
  }

  // The entry of a command in the main window's menu bar (the menus hold the
  // command itself, so triggering the entry is choosing it).
  QAction* MenuEntry(const char* name) {
    std::function<QAction*(QMenu*)> walk = [&](QMenu* menu) -> QAction* {
      for (QAction* a : menu->actions()) {
        if (a->objectName() == QLatin1String(name)) return a;
        if (a->menu())
          if (QAction* found = walk(a->menu())) return found;
      }
      return nullptr;
    };
    auto* bar = window->findChild<QMenuBar*>("mmMain");
    if (!bar) return nullptr;
    for (QAction* top : bar->actions())
      if (top->menu())
        if (QAction* found = walk(top->menu())) return found;
    return nullptr;
  }
  // Opens a page in a new tab and waits for its document.
  web::WebBrowser* Open(const QString& path) {
    const int id = ::NavigatePage(server.url(path), -1, 0, kPageOrdinary, -1, true, 0);
    TjuTab* page = TabList ? TabList->PageById(id) : nullptr;
    if (!page || !page->Browser) return nullptr;
    web::WebBrowser* browser = page->Browser;
    const bool loaded = WaitUntil([&] { return browser->HasDocument() && !browser->Busy(); }, 60000);
    return loaded ? browser : nullptr;
  }
  // Right-clicks `at` until `menu` shows: the engine drops a press that
  // comes before it routes input to a fresh page (a busy machine paints it
  // late). A repeat's late menu is one of the same spot.
  bool RightClickUntilShown(QWidget* view, Qt::KeyboardModifiers keys, QPoint at, QMenu* menu) {
    for (int attempt = 0; attempt < 9; ++attempt) {
      QTest::mouseClick(view, Qt::RightButton, keys, at);
      if (QTest::qWaitFor([&] { return menu->isVisible(); }, 10000)) return true;
    }
    return false;
  }

  TempHome home;
  LoopbackHttpServer server;
  RecordingDialogs dialogs;
  TfrmMain* window = nullptr;
};

// Ctrl+F in a page and Edit › Find open the page's own find box, which
// counts and walks the matches.
TEST_F(PageCommandsTest, FindOpensTheFindBoxFromTheKeyAndTheMenu) {
  server.setPage("/find", "<html><body><p>Zebra one</p><p>zebra two</p></body></html>");
  web::WebBrowser* browser = Open("/find");
  ASSERT_NE(browser, nullptr);
  browser->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
  auto* box = browser->findChild<web::FindBox*>("FindBox");
  ASSERT_NE(box, nullptr) << "Ctrl+F opened no find box";
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }, 60000));
  box->close();

  QAction* find = MenuEntry("aEditFind");
  ASSERT_NE(find, nullptr);
  find->trigger();
  EXPECT_TRUE(box->isVisible());
  QTest::keyClicks(box->eFind, "zebra");
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->lMatches->text() == "1 of 2 matches"; }, 60000))
      << box->lMatches->text().toStdString();
  box->bNext->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->lMatches->text() == "2 of 2 matches"; }, 60000));
}

// Once the find box was closed with its Close button, Ctrl+F and Enter find
// the next match; they do not close the box again.
TEST_F(PageCommandsTest, EnterFindsTheNextMatchAfterTheFindBoxWasClosed) {
  server.setPage("/find", "<html><body><p>Zebra one</p><p>zebra two</p><p>zebra three</p></body></html>");
  web::WebBrowser* browser = Open("/find");
  ASSERT_NE(browser, nullptr);
  // Ctrl+F in the page; the box gets the keyboard as a desktop gives it to a new window.
  const auto find = [&] {
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window, 60000));
    browser->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    auto* box = browser->findChild<web::FindBox*>("FindBox");
    if (!box || !QTest::qWaitFor([&] { return box->isVisible(); }, 60000)) return static_cast<web::FindBox*>(nullptr);
    // (The offscreen platform activates no tool window of its own.)
    QApplication::setActiveWindow(box);
    EXPECT_TRUE(box->isActiveWindow());
    return box;
  };
  web::FindBox* box = find();
  ASSERT_NE(box, nullptr);
  QTest::keyClicks(QApplication::focusWidget(), "zebra");
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->lMatches->text() == "1 of 3 matches"; }, 60000));
  QTest::mouseClick(box->bClose, Qt::LeftButton);
  ASSERT_FALSE(box->isVisible());

  ASSERT_EQ(find(), box);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(box->isVisible()) << "Enter closed the find box";
  EXPECT_TRUE(QTest::qWaitFor([&] { return box->lMatches->text() == "2 of 3 matches"; }, 60000))
      << box->lMatches->text().toStdString();
}

// Ctrl + right click over a link and Shift + right click over a table cell
// while a load has begun but the page still shows (it goes on showing until
// the load answers): the first click's menu describes the element under the
// pointer.
TEST_F(PageCommandsTest, PageMenusDescribeTheElementUnderThePointerAtTheFirstClick) {
  server.setPage("/menu", "<html><body style='margin:0'>"
                          "<a href='/next' style='display:block;height:100px'>next</a>"
                          "<table style='height:100px'><tr><td style='width:300px'>c1</td><td>c2</td></tr></table>"
                          "</body></html>");
  LoopbackHttpServer::Response slow;
  slow.body = "<html><body>slow</body></html>";
  slow.delayMs = 120000;
  server.setRoute("/slow", slow);
  auto* browser = static_cast<TEmbeddedWB*>(Open("/menu"));
  ASSERT_NE(browser, nullptr);
  ASSERT_FALSE(browser->document().isNull());  // the page has been read
  browser->Navigate(server.url("/slow"));
  ASSERT_TRUE(WaitUntil([&] { return browser->Busy(); }));

  QWidget* view = browser->view()->focusProxy() ? browser->view()->focusProxy() : browser->view();
  const auto visible = [&](const char* name) {
    QAction* a = window->FindAction(QLatin1String(name));
    return a && a->isVisible();
  };
  window->ContextMenuKeys = [] { return Qt::KeyboardModifiers(Qt::ControlModifier); };
  ASSERT_TRUE(RightClickUntilShown(view, Qt::ControlModifier, QPoint(40, 50), window->pmMain));
  EXPECT_TRUE(window->miContextLinkOpenInNewTab->isVisible());
  for (const char* name : {"aContextPeel", "aContextPeelAll", "aContextPeelIterate"}) EXPECT_TRUE(visible(name)) << name;
  window->pmMain->close();

  window->ContextMenuKeys = [] { return Qt::KeyboardModifiers(Qt::ShiftModifier); };
  ASSERT_TRUE(RightClickUntilShown(view, Qt::ShiftModifier, QPoint(40, 150), window->pmMain2));
  for (const char* name : {"aExportGridTableCopy", "aExportGridTableAppend"}) {
    QAction* a = window->FindAction(QLatin1String(name));
    ASSERT_NE(a, nullptr) << name;
    EXPECT_TRUE(a->isEnabled()) << name;
  }
  window->pmMain2->close();
}

// Shift + right click over a cell: "Copy table" takes that cell's table,
// though nothing is selected and the focus is elsewhere.
TEST_F(PageCommandsTest, CopyTableTakesTheTableUnderThePointer) {
  server.setPage("/tables",
                 "<html><body style='margin:0'>"
                 "<table id='a' style='height:100px'><tr><td>a1</td><td>a2</td></tr></table>"
                 "<table id='b' style='height:100px'><tr><td id='cell' style='width:300px'>b1</td><td>b2</td></tr>"
                 "<tr><td>b3</td><td>b4</td></tr></table></body></html>");
  auto* browser = static_cast<TEmbeddedWB*>(Open("/tables"));
  ASSERT_NE(browser, nullptr);
  window->ContextMenuKeys = [] { return Qt::KeyboardModifiers(Qt::ShiftModifier); };
  QWidget* view = browser->view()->focusProxy() ? browser->view()->focusProxy() : browser->view();
  ASSERT_TRUE(RightClickUntilShown(view, Qt::ShiftModifier, QPoint(40, 150), window->pmMain2));
  QAction* copy = nullptr;
  for (QAction* a : window->pmMain2->actions())
    if (a->objectName() == "aExportGridTableCopy") copy = a;
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(copy->isEnabled());
  QTest::mouseClick(window->pmMain2, Qt::LeftButton, {}, window->pmMain2->actionGeometry(copy).center());
  ASSERT_NE(research::frmExportGrid, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return research::frmExportGrid->Model()->RowCount() == 2; }, 60000));
  EXPECT_EQ(research::frmExportGrid->Model()->Value(0, 0), "b1");
  EXPECT_EQ(research::frmExportGrid->Model()->Value(1, 1), "b4");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !browser->ContextElement; }, 60000)) << "the menu's element is let go";
}

// File › Send › Send Link, Tools › Mail and News › New Message and
// Tools › Links › Launch all links over a mail link, with no mail program:
// each says so; the launch opens the page link only.
TEST_F(PageCommandsTest, MailCommandsWithoutAMailProgramSaySo) {
  server.setPage("/mail", "<html><body><a href='mailto:ann@example.com'>ann</a> <a href='/next'>next</a></body></html>");
  server.setPage("/next", "<html><body>next</body></html>");
  ASSERT_NE(Open("/mail"), nullptr);
  FakeMail mail(false);
  QStringList notices;
  dmMain->ShowNotice = [&](const QString& text) { notices << text; };
  ASSERT_NE(dmKestrovaLinks, nullptr);
  dmKestrovaLinks->ShowMessage = [&](const QString& text) { notices << text; };
  dmKestrova->links_autoaunch_all_prompt = false;
  const int pages = TabList->Count();
  for (const char* name : {"aToolsMailSendLink", "aToolsMailNewMessage", "aAutolaunch"}) {
    QAction* entry = MenuEntry(name);
    ASSERT_NE(entry, nullptr) << name;
    entry->trigger();
  }
  ASSERT_EQ(notices.size(), 3) << notices.join("\n").toStdString();
  for (const QString& notice : notices)
    EXPECT_TRUE(notice.startsWith("No mail program answered")) << notice.toStdString();
  EXPECT_TRUE(mail.sent.isEmpty());
  EXPECT_EQ(TabList->Count(), pages + 1);
}

// The status bar shows the blocked advertisements and pop-ups counters, the
// captions of its two counter items, as numbers beside their pictures.
TEST_F(PageCommandsTest, TheStatusBarShowsTheBlockedCountersBesideTheirPictures) {
  velm::Bar* status = window->bmMain->Bars(4);
  ASSERT_NE(status, nullptr);
  const auto button = [&](QAction* counter) { return qobject_cast<QToolButton*>(status->widgetForAction(counter)); };
  for (QAction* counter : {dmKestrova->aStatusAdsBlocked, dmKestrova->aStatusPopupsBlocked}) {
    ASSERT_NE(button(counter), nullptr) << counter->objectName().toStdString();
    EXPECT_EQ(button(counter)->toolButtonStyle(), Qt::ToolButtonTextBesideIcon) << counter->objectName().toStdString();
    EXPECT_EQ(button(counter)->text(), counter->text());
  }
  // An advertisement blocked (as the request filter counts it): the number shows at once.
  dmKestrova->CountAdBlocked();
  QToolButton* ads = button(dmKestrova->aStatusAdsBlocked);
  EXPECT_EQ(ads->text(), "1");
  EXPECT_GE(ads->sizeHint().width(), ads->iconSize().width() + ads->fontMetrics().horizontalAdvance("1"));
}

// The Quick Keys window's Help button opens its help page in a page.
TEST_F(PageCommandsTest, QuickKeysHelpOpensItsHelpPage) {
  QAction* quickKeys = MenuEntry("aAliases");
  ASSERT_NE(quickKeys, nullptr);
  bool pressed = false;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<favorites::TfrmAliases*>(QApplication::activeModalWidget());
    if (!form) return;
    form->bHelp->click();
    pressed = true;
    form->close();
  });
  quickKeys->trigger();
  ASSERT_TRUE(pressed) << "no Quick Keys window";
  QStringList urls;
  const bool help = WaitUntil([&] {
    urls.clear();
    for (TjuTab* page : TabList->Items) urls << page->URL;
    return std::any_of(urls.begin(), urls.end(),
                       [](const QString& url) { return IsHelpPage(url); });
  });
  EXPECT_TRUE(help) << urls.join(" ").toStdString();
}

// Tools › Capture session › Start: "Yes" asks for the label of a new tab;
// "No" collects into the active tab, or makes one when it has no list; the
// session collects the addresses of each page that completes.
TEST_F(PageCommandsTest, CaptureStartMakesItsTabAndCollectsFromCompletedPages) {
  auto* capture = pagetools::dmKestrovaCapture;
  ASSERT_NE(capture, nullptr);
  dmKestrova->session_reminder = false;
  QStringList asked;
  bool yes = true;
  capture->ConfirmYesNo = [&](const QString& text) {
    asked << text;
    return yes;
  };
  capture->InputQuery = [&](const QString&, const QString& prompt, QString& value) {
    asked << prompt + " [" + value + "]";
    value = "Leads";
    return true;
  };
  QAction* start = MenuEntry("aCaptureSessionStart");
  QAction* stop = MenuEntry("aCaptureSessionStop");
  ASSERT_NE(start, nullptr);
  ASSERT_NE(stop, nullptr);
  const int tabs = window->pcSpider->PageCount();
  start->trigger();
  ASSERT_TRUE(capture->CaptureSessionActive());
  EXPECT_EQ(asked.value(0), "Do you want open new tab for session?");
  EXPECT_TRUE(asked.value(1).startsWith("Please specify label for session tab: [session ")) << asked.value(1).toStdString();
  EXPECT_EQ(window->pcSpider->PageCount(), tabs + 1);
  EXPECT_EQ(window->pcSpider->ActivePage()->Caption(), "Leads");
  EXPECT_EQ(capture->CaptureSessionTab, window->pcSpider->ActivePage());

  server.setPage("/contacts", "<html><body>Write to sales@fixture.test or ann@fixture.test</body></html>");
  ASSERT_NE(Open("/contacts"), nullptr);
  QTreeWidget* list = capture->CaptureSessionList;
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return list->topLevelItemCount() == 2; }, 60000));
  QStringList found{list->topLevelItem(0)->text(0), list->topLevelItem(1)->text(0)};
  found.sort();
  EXPECT_EQ(found, QStringList({"ann@fixture.test", "sales@fixture.test"}));
  stop->trigger();
  EXPECT_FALSE(capture->CaptureSessionActive());

  // "No" over a tab without a result list: a tab is made as for "Yes".
  auto* bare = new TqenTabSheet(window->pcSpider);
  bare->SetCaption("bare");
  bare->SetPageControl(window->pcSpider);
  window->pcSpider->SetActivePage(bare);
  yes = false;
  asked.clear();
  start->trigger();
  ASSERT_TRUE(capture->CaptureSessionActive()) << "nothing started";
  EXPECT_NE(capture->CaptureSessionTab, bare);
  EXPECT_NE(capture->CaptureSessionList, nullptr);
  EXPECT_TRUE(capture->CaptureSessionTab->Caption().startsWith("session ")) << capture->CaptureSessionTab->Caption().toStdString();
  stop->trigger();
}

// Tools › X-Ray: the domain's pages open as peeled pages (kind 9) with the
// X-Ray mark.
TEST_F(PageCommandsTest, XRayOpensMarkedPeeledPages) {
  QAction* xray = MenuEntry("aToolsXray");
  ASSERT_NE(xray, nullptr);
  ASSERT_TRUE(xray->isEnabled());
  const int before = TabList->Count();
  bool answered = false;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<pagetools::TfrmXRay*>(QApplication::activeModalWidget());
    if (!form) return;
    form->eDomain->setText("http://Fixture.Test/path");
    form->bXRay->click();
    answered = true;
  });
  xray->trigger();
  ASSERT_TRUE(answered) << "no X-Ray window";
  ASSERT_EQ(TabList->Count(), before + 2);  // the domain and its "www" prefix
  QStringList urls;
  for (TjuTab* page : TabList->Items) {
    if (page->Kind != kPagePeel) continue;
    EXPECT_TRUE(TabList->GetXRayMark(page->Id)) << page->URL.toStdString();
    urls << page->URL;
  }
  urls.sort();
  EXPECT_EQ(urls.size(), 2);
  EXPECT_TRUE(urls.join(" ").contains("fixture.test")) << urls.join(" ").toStdString();
}

// Tools › Peel & Iterate: the window steps the marked number of the address
// (the last one, marked when it opens) and loads each address.
TEST_F(PageCommandsTest, PeelAndIterateOpensEachSteppedAddress) {
  for (int i = 1; i <= 3; ++i)
    server.setPage(QString("/item/%1").arg(i).toUtf8(), QString("<html><body>item %1</body></html>").arg(i).toUtf8());
  ASSERT_NE(Open("/item/1"), nullptr);
  QAction* iterate = MenuEntry("aFlipIterate");
  ASSERT_NE(iterate, nullptr);
  iterate->trigger();
  pagetools::TfrmFlipIterate* form = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    form = window->findChild<pagetools::TfrmFlipIterate*>();
    return form && form->isVisible();
  }, 60000));
  const QString url = form->eUrl->text();
  ASSERT_TRUE(url.endsWith("/item/1")) << url.toStdString();
  form->eStart->setText("2");
  form->eEnd->setText("3");
  form->bStart->click();
  ASSERT_TRUE(WaitUntil([&] { return server.requestCount("/item/2") > 0 && server.requestCount("/item/3") > 0; }, 60000));
  ASSERT_TRUE(WaitUntil([&] { return !form->Running(); }, 60000));
  EXPECT_EQ(server.requestCount("/item/4"), 0) << "the end is kept";
  form->close();
}

// The address box opens what the user typed, also where an earlier visit's
// longer address begins with it: Enter, the Go button and Ctrl+Enter each ask
// the server for the typed address, and nothing for the visited one.
TEST_F(PageCommandsTest, TheAddressBoxOpensTheAddressAsTyped) {
  enum class Press { Enter, Go, CtrlEnter };
  struct Case {
    Press press;
    QByteArray typed, visited;
  };
  const Case cases[] = {{Press::Enter, "/b", "/b.html?t6=5"},
                        {Press::Go, "/page", "/page?newtab=1"},
                        {Press::CtrlEnter, "/c", "/c.html"}};
  for (const Case& c : cases) {
    server.setPage(c.typed, "<html><body>typed</body></html>");
    server.setPage(c.visited, "<html><body>visited</body></html>");
    ASSERT_NE(Open(QString::fromLatin1(c.visited)), nullptr);
  }
  QComboBox* box = window->cbAddress;
  // The visits are in the box's own list.
  ASSERT_TRUE(WaitUntil([&] {
    return std::all_of(std::begin(cases), std::end(cases),
                       [&](const Case& c) { return box->findText(server.url(QString::fromLatin1(c.visited))) >= 0; });
  }, 60000));
  auto* go = qobject_cast<QToolButton*>(window->bmMain->Bars(3)->widgetForAction(dmMain->aWebGo));
  ASSERT_NE(go, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    const QString typed = server.url(QString::fromLatin1(c.typed));
    box->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == box; }));
    box->lineEdit()->selectAll();
    QTest::keyClicks(box, typed);
    EXPECT_EQ(box->currentText(), typed);
    const auto asked = [&] { return server.requestCount(c.typed) + server.requestCount(c.visited); };
    const int before = asked();
    switch (c.press) {
      case Press::Enter: QTest::keyClick(box, Qt::Key_Return); break;
      case Press::Go: QTest::mouseClick(go, Qt::LeftButton); break;
      case Press::CtrlEnter: QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier); break;
    }
    // Loaded, so that the page's address no longer reaches the box.
    ASSERT_TRUE(WaitUntil([&] {
      web::WebBrowser* b = TabList->ActiveBrowser();
      return asked() > before && b && b->HasDocument() && !b->Busy();
    }, 60000));
    EXPECT_EQ(server.requestCount(c.typed), 1);
    EXPECT_EQ(server.requestCount(c.visited), 1);
  }
}

}  // namespace
}  // namespace velm::test
