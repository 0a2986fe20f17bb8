// The program's modules started as the program starts them, through the
// composition root: every port that has a provider today is installed and
// answers from the real modules.
#include "app/Composition.h"
#include "app/StartUp.h"
#include "app/tests/PreparedHome.h"
#include "components/Qenpagecontrol.h"
#include "components/Tabtree.h"
#include "components/TabtreeNode.h"
#include "pagetools/KestdmEmailExclusions.h"
#include "pagetools/KestdmPhoneDisc.h"
#include "pagetools/Maindm.h"
#include "pagetools/PhoneDisc.h"
#include "prefs/Adsfrm.h"
#include "prefs/Popupsfrm.h"
#include "prefs/Settingsfrm.h"
#include "platform/ads/PreparedTables.h"
#include "platform/registry/Registry.h"
#include "store/Kestsettings.h"
#include "research/Exportgridfrm.h"
#include "research/Keensightfr.h"
#include "research/KeensightTables.h"
#include "research/KestdmExportGrid.h"
#include "research/Emailtargetsfrm.h"
#include "research/Ksightkeywordsfrm.h"
#include "research/ResearchPorts.h"
#include "research/Searchexprfrm.h"
#include "research/SpiderResultStore.h"
#include "components/DBLookupComboBox.h"
#include "components/DBNavigator.h"
#include "shell/AdRulePort.h"
#include "shell/CommandLineText.h"
#include "shell/BrowsingEventPort.h"
#include "shell/FirstIdlePorts.h"
#include "shell/Mainfrm.h"
#include "shell/MainfrmLastPagesRules.h"
#include "shell/MainfrmPageManager.h"
#include "shell/Messagehandlerfrm.h"
#include "shell/PopupCheckPort.h"
#include "shell/Protocolu.h"
#include "shell/ShellPorts.h"
#include "shell/ZazivCommandPort.h"
#include "shell/Tabu.h"
#include "platform/web/StartLoadOrder.h"
#include "platform/web/WebBrowser.h"
#include "store/DataModulePorts.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QSet>
#include <QComboBox>
#include <QTreeWidget>
#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWebEnginePage>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace velm::test {
namespace {

class WiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PreparedUser user;
    user.advancedAudit = true;
    ASSERT_GT(PrepareLoggedInHome(home.dataFolder(), user), 0);
    SetApplicationTitle("Velmorant");
    app::InstallFeatures();
    // The modules as the program makes them, after what it runs ahead of the
    // splash; the ones not built yet are skipped.
    StartEngineAndTables();
    // The modules come once the files are ready, as on an idle machine: which
    // of them a start on a busy one finds ready is the machine's, not the
    // start's (a file not ready yet is opened by its module itself).
    ASSERT_TRUE(WaitUntil([] { return ads::PreparedHandlesInProgress() == 0; }, kWaitLimitMs, 1));
    ASSERT_TRUE(CreateModules(StartModules(nullptr, &window)));
    ASSERT_NE(dmKestrova, nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    delete window;
    delete dmKestrova;
    SetApplicationTitle("Velmorant");
    // A page gone with the window ends its hold on the others (a queued turn).
    EXPECT_TRUE(WaitUntil([] { return !web::startload::Active(); }));
  }
  std::vector<int> Events() {
    std::vector<int> ids;
    TAdsConnection conn;
    conn.SetConnectPath(home.dataFolder());
    conn.Connect();
    TAdsTable t(&conn);
    t.SetTableName("event");
    OpenEncryptedTable(t);
    for (t.First(); !t.Eof(); t.Next()) ids.push_back(t.FieldByName("EVENT_ID")->AsInteger());
    CloseEncryptedTable(t);
    return ids;
  }

  TempHome home;
  TfrmMain* window = nullptr;
};

TEST_F(WiringTest, EveryPortWithAProviderIsInstalledAndAnswersFromTheRealModules) {
  EXPECT_EQ(app::MissingPorts(), QStringList{});
  EXPECT_TRUE(dmKestrova->LoggedIn);

  MainWindowPort* mainWindow = mainWindowPort.Get();
  ASSERT_NE(mainWindow, nullptr);
  EXPECT_TRUE(mainWindow->MainWindowExists());
  EXPECT_FALSE(mainWindow->MainWindowVisible());  // shown by the first idle
  ASSERT_NE(browserDataPort.Get(), nullptr);
  EXPECT_TRUE(browserDataPort.Get()->WebEngineVersion().startsWith("6.")) << browserDataPort.Get()->WebEngineVersion().toStdString();

  // The page model answers for its pages: URL and the audit row of a page's browser.
  const int id = ::NavigatePage("about:blank", -1, 0, kPageOrdinary, -1, true, 0);
  ASSERT_GT(id, 0);
  TjuTab* page = TabList->PageById(id);
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->Browser, nullptr);
  QObject stranger;
  EXPECT_EQ(mainWindow->PageAuditRowId(&stranger), nullptr);
  EXPECT_EQ(mainWindow->PageAuditRowId(page->Browser), &page->AuditRowId);
  QString url;
  EXPECT_TRUE(mainWindow->PageURL(id, &url));
  EXPECT_EQ(mainWindow->ActiveURL(), TabList->GetActiveURL());

  // The access timer runs once the window is shown: the "ok" event is written.
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
  dmKestrova->timerOkTimer(dmKestrova->timerOk);
  const std::vector<int> events = Events();
  EXPECT_NE(std::find(events.begin(), events.end(), int(eiOk)), events.end());
}

// The blocking features in the started program: both forms exist, their
// commands are enabled, the pages' pop-up check answers, and the request
// filter's check and empty image are set and follow a dropped rule at once.
TEST_F(WiringTest, TheStartTakesEveryTableFileOpenedAheadOfIt) {
  // Each file opened while the engine started was taken by the module that
  // opens it (the data module's, the icon store's, the log-in's with the ad
  // rules), none was opened for nothing, and the rest were closed.
  const ads::PreparedHandleCounts use = ads::PreparedHandlesUse();
  EXPECT_EQ(use.taken, 24);
  EXPECT_EQ(use.unused, 0);
  EXPECT_EQ(ads::PreparedHandlesInProgress(), 0);
}

TEST_F(WiringTest, BlockingIsLiveInTheStartedProgram) {
  ASSERT_NE(frmPopups, nullptr);
  ASSERT_NE(frmAds, nullptr);
  for (QAction* a : {dmKestrova->aPopupManager, dmKestrova->aPagesTreePopups, dmKestrova->aPopupLog,
                     dmKestrova->aAdsManager, dmKestrova->aAdsLog})
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  bool notice = false;
  ASSERT_NE(popupCheckPort.Get(), nullptr);
  EXPECT_TRUE(popupCheckPort.Get()->CheckPopupUrl("about:blank", notice, "http://a.test/", "A"));
  EXPECT_EQ(dmKestrova->PopupsBlockedCount, 1);

  // The ad rules are built by the start, before the first request, and are
  // those of the user who logged in.
  const auto rules = prefs::TheAdBlocker().Rules();
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(rules->userId, dmKestrova->UserId);

  ASSERT_TRUE(bool(NSCheckAds));
  ASSERT_TRUE(bool(NSGetDataEmptyImage));
  bool complete = false;
  QByteArray image;
  QString header;
  NSGetDataEmptyImage(QString(), complete, image, header);
  EXPECT_EQ(image.size(), 44);
  EXPECT_FALSE(NSCheckAds("http://a.test/banner.gif"));
  ASSERT_NE(adRulePort.Get(), nullptr);
  EXPECT_TRUE(adRulePort.Get()->AddAdRule("banner.gif"));
  EXPECT_TRUE(NSCheckAds("http://a.test/banner.gif"));
}

// The main window's bars carry the action module's and the data module's
// own commands, and the commands' shortcuts work with the focus in a page.
TEST_F(WiringTest, BarsCarryTheModulesCommandsAndShortcutsWorkFromThePage) {
  ASSERT_NE(dmMain, nullptr);
  EXPECT_EQ(window->FindAction("aWebBack"), dmMain->aWebBack);
  EXPECT_EQ(window->aFileCloseTab, dmMain->aFileCloseTab);
  EXPECT_EQ(window->FindAction("sSettings", ActionOwner::Kestrova), dmKestrova->sSettings);
  EXPECT_EQ(window->FindAction("aSettingsTollbarReset", ActionOwner::Kestrova), dmKestrova->aSettingsTollbarReset);
  EXPECT_TRUE(dmMain->aHelpTips->isEnabled());  // the tip window is there

  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 60000));
  const int id = ::NavigatePage("about:blank", 0, 0, kPageOrdinary, -1, true, 0);
  ASSERT_GT(id, 0);
  TabList->PageById(id)->Browser->setFocus();
  QWidget* inPage = QApplication::focusWidget();
  ASSERT_NE(inPage, nullptr);
  const int before = TabList->Count();
  QTest::keyClick(inPage, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(TabList->Count(), before + 1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
  EXPECT_EQ(TabList->Count(), before);
}

// The look-ups and table tools in the started program: the PhoneDisc module
// and the data module's actions exist, the bars and the side panel carry
// them, and Ctrl+Shift+P in a page runs Lookup while Ctrl+P stays the Popup
// Manager's.
TEST_F(WiringTest, LookupsAndTableToolsAreLiveInTheStartedProgram) {
  ASSERT_NE(dmPhoneDisc, nullptr);
  ASSERT_NE(dmKestrovaPhoneDisc, nullptr);
  EXPECT_EQ(window->FindAction("aPhoneDiscRun", ActionOwner::Kestrova), dmKestrovaPhoneDisc->aPhoneDiscRun);
  EXPECT_TRUE(dmKestrovaPhoneDisc->aPhoneDiscRun->isEnabled());
  EXPECT_FALSE(dmKestrovaPhoneDisc->aPhoneDiscClose->isEnabled());
  for (const char* name : {"aKestrovaLookup", "aSelectCell", "aSelectRow", "aSelectTable"}) {
    QAction* a = window->FindAction(name);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_EQ(a, dmMain->Action(name)) << name;
    EXPECT_TRUE(a->isEnabled()) << name;
  }
  bool inPanel = false;
  for (QToolButton* b : window->tshPhoneDisc->findChildren<QToolButton*>())
    inPanel = inPanel || b->defaultAction() == dmKestrovaPhoneDisc->aPhoneDiscLookupZip;
  EXPECT_TRUE(inPanel);

  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 60000));
  const int id = ::NavigatePage("about:blank", 0, 0, kPageOrdinary, -1, true, 0);
  ASSERT_GT(id, 0);
  TabList->PageById(id)->Browser->setFocus();
  int lookups = 0, popupManagers = 0;
  QObject::connect(dmMain->aKestrovaLookup, &QAction::triggered, [&] { ++lookups; });
  QObject::connect(dmKestrova->aPopupManager, &QAction::triggered, [&] { ++popupManagers; });
  // The manager's window would wait for an answer: only its trigger counts here.
  BlockingFormsPort* forms = blockingFormsPort.Get();
  blockingFormsPort.Uninstall(forms);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(popupManagers, 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(popupManagers, 1);
  blockingFormsPort.Install(forms);
}

// The Data Builder in the started program: its commands sit on the bars
// under their names, and Ctrl+D from a page opens the window.
TEST_F(WiringTest, DataBuilderOpensWithCtrlDFromThePage) {
  ASSERT_NE(dmKestrovaExportGrid, nullptr);
  QAction* show = window->FindAction("aExportGrigShow", ActionOwner::Kestrova);
  ASSERT_EQ(show, dmKestrovaExportGrid->aExportGrigShow);
  EXPECT_EQ(show->shortcut(), QKeySequence("Ctrl+D"));
  EXPECT_TRUE(show->isEnabled());
  EXPECT_EQ(window->FindAction("aExportGridTableAppend", ActionOwner::Kestrova),
            dmKestrovaExportGrid->aExportGridTableAppend);
  // The Shift + right-click table menu carries the same commands.
  ASSERT_NE(window->pmMain2, nullptr);
  for (QAction* capture : {dmKestrovaExportGrid->aExportGridTableCopy, dmKestrovaExportGrid->aExportGridTableAppend,
                           dmKestrovaExportGrid->aExportGridSelectedLinks})
    EXPECT_TRUE(window->pmMain2->actions().contains(capture)) << capture->objectName().toStdString();

  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 60000));
  const int id = ::NavigatePage("about:blank", 0, 0, kPageOrdinary, -1, true, 0);
  ASSERT_GT(id, 0);
  TabList->PageById(id)->Browser->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);
  ASSERT_NE(velm::research::frmExportGrid, nullptr);
  EXPECT_TRUE(velm::research::frmExportGrid->isVisible());
  EXPECT_EQ(velm::research::frmExportGrid->parent(), window);
  EXPECT_FALSE(show->isVisible());
  velm::research::frmExportGrid->Button4Click();
  EXPECT_TRUE(show->isVisible());
}

// The list editors open modally from their ports over the main window, and
// the spider panel's target box lists what the targets editor adds.
TEST_F(WiringTest, ListEditorsOpenOverTheMainWindowAndTheTargetBoxFollows) {
  auto* box = qobject_cast<TDBLookupComboBox*>(window->chbEmailsTarget);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->count(), 1);
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<research::TfrmEmailTargets*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    seen = form->parent() == window && form->windowTitle() == "ENX - Email + Name Extractor";
    form->navigator->BtnClick(TDBNavigator::nbInsert);
    dmKestrova->tblEmailsTarget->FieldByName("LABEL")->SetAsString("Staff");
    form->mmStart->setPlainText("name:");
    form->mmEnd->setPlainText("<br>");
    form->bDone->click();
  });
  ASSERT_NE(emailTargetsPort.Get(), nullptr);
  emailTargetsPort.Get()->ShowEmailTargets(window);
  EXPECT_TRUE(seen);
  ASSERT_EQ(box->count(), 2);
  EXPECT_EQ(box->itemText(1), "Staff");
  EXPECT_EQ(dmKestrova->tblEmailsTarget->FieldByName("DELIM_START")->AsString(), "NAME:");

  seen = false;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<research::TfrmKSightKeywords*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    seen = form->parent() == window && form->windowTitle() == "Keensight trees";
    form->bClose->click();
  });
  ASSERT_NE(keywordTreesEditorPort.Get(), nullptr);
  keywordTreesEditorPort.Get()->ShowKeywordTreesEditor(window);
  EXPECT_TRUE(seen);
}

// The trees editor opened by the Keensight sheet's Edit button, with the main
// window against the screen's top left corner: the editor opens over the
// window and wholly inside the screen.
TEST_F(WiringTest, TheKeensightTreesEditorOpensInsideTheScreen) {
  ASSERT_NE(frKeensight1, nullptr);
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect available = screen->availableGeometry();
  window->setGeometry(QRect(available.topLeft(), QSize(640, 480)));
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_TRUE(frKeensight1->bEdit->isEnabled());
  QRect placed;
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<research::TfrmKSightKeywords*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    seen = true;
    placed = form->frameGeometry();
    form->bClose->click();
  });
  frKeensight1->bEdit->click();
  ASSERT_TRUE(seen);
  EXPECT_TRUE(available.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                          << placed.height();
  EXPECT_TRUE(placed.intersects(window->frameGeometry()));
}

// The Keensight sheet in the started program: the frame fills the side
// panel's sheet, the first showing of the sheet chooses the stored tree, and
// with "Keensight Autorefresh" on a completed page is analysed; the spider's
// criteria test answers from the frame.
TEST_F(WiringTest, KeensightAnalysesTheCompletedPageOnItsSheet) {
  ASSERT_NE(frKeensight1, nullptr);
  EXPECT_TRUE(window->tshKeensight->isAncestorOf(frKeensight1));
  TAdsTable* trees = dmKestrova->tblKSTreeKeywords;
  trees->Append();
  trees->FieldByName("LABEL")->SetAsString("Business");
  trees->Post();
  const int tree = trees->FieldByName("DBID")->AsInteger();
  for (const char* text : {"merger", "bank account"}) {
    dmKestrova->KeywordParentId = 0;
    dmKestrova->tblKSKeywords->Append();
    dmKestrova->tblKSKeywords->FieldByName("TEXT")->SetAsString(QString::fromLatin1(text));
    dmKestrova->tblKSKeywords->Post();
  }
  trees->First();
  dmKestrova->keensight_tree = tree;
  frKeensight1->LoadTreeList();
  ASSERT_EQ(frKeensight1->CurrentTreeId, 0);

  window->FindAction("aKestrovaKeensight")->trigger();
  EXPECT_EQ(window->pcPanels->ActivePage(), window->tshKeensight);
  EXPECT_EQ(frKeensight1->CurrentTreeId, tree);

  LoopbackHttpServer server;
  server.setPage("/news", "<html><body><p>The merger lifts every bank account holder; merger talks go on.</p>"
                          "</body></html>");
  frKeensight1->chbKeensight->click();
  EXPECT_TRUE(dmKestrova->KeensightEnabled);
  window->show();
  const int id = ::NavigatePage(server.url("/news"), 0, 0, kPageOrdinary, -1, true, 0);
  ASSERT_GT(id, 0);
  QTreeWidget* results = frKeensight1->treeKeywords;
  ASSERT_TRUE(WaitUntil([&] { return results->topLevelItemCount() == 2; }, 60000));
  EXPECT_EQ(results->topLevelItem(0)->text(0), "merger");
  EXPECT_EQ(results->topLevelItem(0)->text(3), "2");

  KeensightCriteriaPort* criteria = keensightCriteriaPort.Get();
  ASSERT_NE(criteria, nullptr);
  EXPECT_FALSE(criteria->MatchCriteria("merger"));  // no criteria loaded
  EXPECT_EQ(criteria->CurrentTreeId(), tree);

  // Saved criteria of the tree reach the spider panel's list, and choosing
  // them there makes them the frame's current ones.
  const int saved = velm::research::KeensightTables(dmKestrova).AddCriteria(tree, "Deals", QString());
  ASSERT_GT(saved, 0);
  spiderPort.Get()->FillFilterLists();
  QComboBox* list = window->cbSpiderKeensight;
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->itemText(0), "- disabled -");
  EXPECT_EQ(list->currentIndex(), 0);
  EXPECT_EQ(list->itemText(1), "Deals");
  list->setCurrentIndex(1);
  EXPECT_EQ(criteria->CurrentCriteriaId(), saved);
}

// The browsing events in the started program: the Event Manager command is
// enabled and reachable by Ctrl+E, and the timer the first idle starts opens
// a due event in a page of its own, marked with the event.
TEST_F(WiringTest, ScheduleIsLiveInTheStartedProgram) {
  ASSERT_NE(dmKestrova->aSchedule, nullptr);
  EXPECT_TRUE(dmKestrova->aSchedule->isEnabled());
  EXPECT_EQ(dmKestrova->aSchedule->shortcut(), QKeySequence("Ctrl+E"));
  EXPECT_TRUE(window->actions().contains(dmKestrova->aSchedule));
  ASSERT_NE(browsingEventPort.Get(), nullptr);

  TAdsTable& t = *dmKestrova->tblSchedule;
  ASSERT_TRUE(t.Active());
  t.Append();
  t.FieldByName("USER_ID")->SetAsInteger(dmKestrova->UserId);
  t.FieldByName("IS_GROUP")->SetAsBoolean(false);
  t.FieldByName("ENABLED")->SetAsBoolean(true);
  t.FieldByName("URL")->SetAsString("about:blank");
  t.FieldByName("DATETIME_NEXT")->SetAsDateTime(QDateTime::currentDateTime().addSecs(-5));
  t.Post();
  const int event = t.FieldByName("DBID")->AsInteger();
  ASSERT_NE(scheduleTimerPort.Get(), nullptr);
  scheduleTimerPort.Get()->StartScheduleTimer(QDateTime::currentDateTime(), 10);
  const auto opened = [&] {
    for (TjuTab* p : TabList->Items)
      if (p && p->EventId == event) return p;
    return static_cast<TjuTab*>(nullptr);
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened() != nullptr; }, 60000));
  EXPECT_EQ(opened()->Kind, kPageScheduled);
  EXPECT_TRUE(dmKestrova->timerSchedule->isActive());
  dmKestrova->timerSchedule->stop();
}

// The settings command opens the dialog on the page shown last; a change
// applied there reaches the field and the main window, and the command saves
// it with the page when the dialog closes.
TEST_F(WiringTest, SettingsCommandOpensTheDialogAndSavesWhatWasApplied) {
  ASSERT_TRUE(dmKestrova->sSettings->isEnabled());
  dmKestrova->settings_page = 4;
  dmKestrova->SetTabPos(0);
  bool seen = false;
  std::function<void()> drive = [&] {
    auto* form = qobject_cast<prefs::TfrmSettings*>(QApplication::activeModalWidget());
    if (!form) {
      QTimer::singleShot(20, drive);
      return;
    }
    seen = true;
    EXPECT_EQ(form->notebook->currentIndex(), 4);
    form->Buttons("rgTabPosition")->button(1)->click();
    form->bApply->click();
    form->bClose->click();
  };
  QTimer::singleShot(0, drive);
  dmKestrova->sSettings->trigger();
  ASSERT_TRUE(seen);
  EXPECT_EQ(dmKestrova->tab_pos, 1);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\" + SettingsBaseKey(), false));
  EXPECT_EQ(reg.ReadString("tab_pos"), "1");
  ASSERT_TRUE(reg.OpenKey("\\" + StateKey(), false));
  EXPECT_EQ(reg.ReadString("settings_page"), "4");
}

// An end before the first idle has read the user's lists back (an end early
// in the start) writes none of them over what is stored.
TEST_F(WiringTest, AnEndBeforeTheFirstIdleKeepsThePagesResultTabsAndExclusions) {
  const int user = dmKestrova->UserId;
  const research::ResultTab tab{"kept", {research::ResultRow{"a@b.test", "http://b.test/", "b", 1}}};
  research::SaveResultTabs(*dmKestrova, user, {tab});
  SaveEmailExclusionsText(*dmKestrova, user, "keep@b.test");
  LastTab page;
  page.url = "http://b.test/kept";
  ASSERT_TRUE(WriteLastTabs(user, {page}));
  window->FormClose();
  const QList<research::ResultTab> tabs = research::LoadResultTabs(*dmKestrova, user);
  ASSERT_EQ(tabs.size(), 1);
  EXPECT_EQ(tabs[0].label, "kept");
  EXPECT_EQ(tabs[0].rows, tab.rows);
  EXPECT_EQ(LoadEmailExclusionsText(*dmKestrova, user), "keep@b.test");
  EXPECT_EQ(ReadLastTabs(user), QStringList{EncodeLastTab(page)});
}

// "Save layout before exit": closing the window saves the layout only when it is on.
TEST_F(WiringTest, ClosingSavesTheLayoutOnlyWhenTheSettingSaysSo) {
  TRegistry reg;
  reg.DeleteKey("\\" + LayoutKey());
  dmKestrova->layout_autosave = false;
  window->FormClose();
  EXPECT_FALSE(reg.KeyExists("\\" + LayoutKey()));
  dmKestrova->layout_autosave = true;
  window->FormClose();
  ASSERT_TRUE(reg.OpenKey("\\" + LayoutKey(), false));
  EXPECT_TRUE(reg.GetValueNames().contains("width"));
}

// Command links run on the started program's window, and the page menus
// carry the action module's context actions.
TEST_F(WiringTest, CommandLinksAndPageMenusAreLiveInTheStartedProgram) {
  ASSERT_NE(zazivCommandPort.Get(), nullptr);
  window->show();
  Bar* status = window->bmMain->Bars(4);
  zazivCommandPort.Get()->RunZazivCommand("//app/hide/statusbar");
  EXPECT_TRUE(status->Shown());  // after the page's event has returned
  EXPECT_TRUE(QTest::qWaitFor([&] { return !status->Shown(); }, 60000));
  EXPECT_FALSE(window->aViewStatusBar->isChecked());
  zazivCommandPort.Get()->RunZazivCommand("//APP/View/StatusBar");
  EXPECT_TRUE(QTest::qWaitFor([&] { return status->Shown(); }, 60000));

  // The shortcut keys page's link opens the Quick Keys window (modal: closed here).
  QString modal;
  QTimer closer;  // until the window is there, however late it comes
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      closer.stop();
      modal = w->metaObject()->className();
      w->close();
    }
  });
  closer.start(20);
  zazivCommandPort.Get()->RunZazivCommand("//app/tools/quick_keys");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !modal.isEmpty(); }, 60000));
  EXPECT_TRUE(modal.contains("TfrmAliases")) << modal.toStdString();

  ASSERT_NE(dmMain, nullptr);
  for (QAction* a : {dmMain->aContextLinkLike, dmMain->aContextLinksTableColumn, dmMain->aContextLinkExclude,
                     dmMain->aContextPeel})
    EXPECT_TRUE(window->pmMain->actions().contains(a)) << a->objectName().toStdString();
  EXPECT_EQ(window->bAdsDrop->defaultAction(), dmKestrova->aAdsManager);
  bool backMenu = false;
  for (QToolButton* b : window->bmMain->Bars(2)->findChildren<QToolButton*>())
    backMenu = backMenu || (b->defaultAction() == dmMain->aWebBack && b->menu() == window->pmWebBack);
  EXPECT_TRUE(backMenu);
}

// The spider's page filter is the expression chosen in the spider panel and
// held by the search-expression dialog; its question before a run is the
// spider settings dialog.
TEST_F(WiringTest, SearchExpressionsAndSpiderSettingsAreLiveInTheStartedProgram) {
  using research::frmSearchExpr;
  ASSERT_NE(frmSearchExpr, nullptr);
  EXPECT_EQ(frmSearchExpr->parent(), window);
  research::SearchExpression needles;
  needles.lines[0] = "needle";
  ASSERT_TRUE(research::SaveSearchExpression("Needles", needles));
  // Showing and hiding the dialog refills the spider panel's list.
  frmSearchExpr->show();
  frmSearchExpr->hide();
  QComboBox* list = window->cbSpiderBoolean;
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->itemText(0), "- disabled -");
  list->setCurrentIndex(1);
  emit list->activated(1);
  EXPECT_EQ(frmSearchExpr->eKW[0]->text(), "needle");
  SearchExpressionPort* filter = searchExpressionPort.Get();
  ASSERT_NE(filter, nullptr);
  EXPECT_TRUE(filter->MatchSearchExpression("a Needle in the hay"));
  EXPECT_FALSE(filter->MatchSearchExpression("only hay"));

  QString shown;
  QTimer::singleShot(0, [&shown] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      shown = dialog->windowTitle();
      dialog->reject();
    }
  });
  dmKestrova->spiders_dialog = true;
  EXPECT_FALSE(dmKestrova->ConfirmSpiderSettings());
  EXPECT_EQ(shown, "Spiders settings");
}

// The side panel as the started program shows it at its default width: every
// tab is on the strip with its picture (and its caption, where it has one),
// a click on it brings its page, and the spider page's rows are not cut.
TEST_F(WiringTest, SidePanelTabsShowTheirPicturesAndNothingOnThePanelIsCut) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
  TTabTreeController* strip = window->TabControlPanels;
  velm::TabImageList* pictures = strip->IconImages();
  ASSERT_NE(pictures, nullptr);
  ASSERT_GT(pictures->Width(), 0);
  const struct {
    const char* key;
    QString caption;
    QWidget* sheet;
    QString title;
  } tabs[] = {{"favorites", "Favorites", window->tshFavorites, "Favorites"},
              {"pages", "Pages", window->tshPages, "Page manager"},
              {"spider", "Spider", window->tshSpider, "Spider"},
              {"keensight", "Keensight", window->tshKeensight, "Keensight"},
              {"phonedisc", QString(), window->tshPhoneDisc, "Custom Apps"}};
  for (const auto& tab : tabs) {
    SCOPED_TRACE(tab.key);
    TCustomTabTreeNode* node = strip->Tree()->FindChild(QLatin1String(tab.key));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Caption(), tab.caption);
    ASSERT_EQ(node->FrontIcons()->Count(), 1);
    EXPECT_LT(node->FrontIcons()->GetIconIndex(0), pictures->Count());
    // Placed on the strip, whole, as wide as its picture and caption.
    EXPECT_TRUE(node->HandleAllocated());
    const QRect bounds = node->BoundsRect();
    EXPECT_TRUE(strip->rect().contains(bounds));
    EXPECT_GE(bounds.width(), pictures->Width() + strip->fontMetrics().horizontalAdvance(tab.caption));
    // The picture is drawn: the tab is more than its background and frame.
    const QImage shown = strip->grab(bounds.adjusted(3, 3, -3, -3)).toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) colours.insert(shown.pixel(x, y));
    EXPECT_GE(colours.size(), 6);
    QTest::mouseClick(strip, Qt::LeftButton, {}, bounds.center());
    EXPECT_EQ(window->pcPanels->ActivePage(), tab.sheet);
    EXPECT_EQ(window->lPanelsLabel->text(), tab.title);
  }

  QTest::mouseClick(strip, Qt::LeftButton, {}, strip->Tree()->FindChild("spider")->BoundsRect().center());
  ASSERT_TRUE(window->tshSpider->isVisible());
  QCoreApplication::processEvents();
  for (QWidget* w : window->tshSpider->findChildren<QWidget*>()) {
    if (!w->isVisible() || window->pcSpider->isAncestorOf(w) || window->pcSpider == w) continue;
    if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w)) continue;
    SCOPED_TRACE(qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text().toStdString()
                 : qobject_cast<QLabel*>(w)    ? qobject_cast<QLabel*>(w)->text().toStdString()
                                               : w->objectName().toStdString());
    EXPECT_GE(w->width(), w->minimumSizeHint().width());
    if (qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w)) EXPECT_GE(w->width(), w->sizeHint().width());
    EXPECT_LE(w->mapTo(window->tshSpider, QPoint(w->width(), 0)).x(), window->tshSpider->width());
  }
}

// The page tree shows each page with the picture of its kind, the kind a
// page gets when it is opened for the spider included.
TEST_F(WiringTest, PageTreeShowsThePictureOfEachPagesKind) {
  LoopbackHttpServer server;
  server.setPage("/found", "<html><body>found</body></html>");
  const int page = ::NavigatePage(server.url("/found"), -1, 0, kPageSpider, -1, false, 0);
  ASSERT_GT(page, 0);
  QTreeWidgetItem* item = window->pageManager->FindPageNode(page);
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->icon(0).isNull());
  EXPECT_EQ(item->icon(0).cacheKey(), shell::PageKindIcon(kPageSpider).cacheKey());
  EXPECT_NE(item->icon(0).cacheKey(), shell::PageKindIcon(kPageOrdinary).cacheKey());
}

// Notes the load state of the active page when the window first shows.
class FirstShowWatch : public QObject {
 public:
  int shows = 0;
  int stateAtShow = -1;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show && ++shows == 1)
      if (TjuTab* page = TabList->PageById(TabList->ActiveId); page && page->Browser)
        stateAtShow = page->Browser->ReadyState();
    return false;
  }
};

// The start's time limits, set by the test: a busy machine decides nothing.
class StartLimits {
 public:
  StartLimits(TfrmMain* window, int firstPaintMs, int holdMs) {
    window->FirstPaintLimitMs = firstPaintMs;
    web::startload::SetHoldLimit(holdMs);
  }
  ~StartLimits() { web::startload::SetHoldLimit(web::startload::kHoldLimitMs); }
};

constexpr int kNever = 10 * 60 * 1000;

TEST_F(WiringTest, TheWindowPaintsOnceItsFirstPageHasLoaded) {
  LoopbackHttpServer server;
  server.setPage("/first", "<html><head><title>first</title></head><body>first</body></html>");
  window->hide();
  FirstShowWatch watch;
  window->installEventFilter(&watch);
  StartLimits limits(window, kNever, kNever);
  window->StartFirstIdle(JoinCommandLine("Velmorant", {server.url("/first")}), true);
  // It shows and paints once the command line's page has loaded: the first
  // tab, shown before it, would start its engine ahead of it, and the
  // window's paint would share the main thread with that page's load.
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->updatesEnabled());
  ASSERT_TRUE(WaitUntil([&] { return window->FirstIdleDone && FirstIdleDone() && window->isVisible(); }));
  window->removeEventFilter(&watch);
  EXPECT_TRUE(window->updatesEnabled());
  EXPECT_EQ(watch.shows, 1);
  EXPECT_EQ(watch.stateAtShow, velm::web::READYSTATE_COMPLETE);
  EXPECT_EQ(server.requestCount("/first"), 1);
  // Its page, shown ahead while it loaded, stays shown with the window.
  auto* enginePage = TabList->PageById(TabList->ActiveId)->Browser->findChild<QWebEnginePage*>();
  ASSERT_NE(enginePage, nullptr);
  EXPECT_TRUE(enginePage->isVisible());

  // A second first idle (the window's own flag already set) leaves it
  // painting too, long before the first paint's limit could.
  window->StartFirstIdle(QString(), false);
  EXPECT_FALSE(window->updatesEnabled());
  QCoreApplication::processEvents();  // the idle's own turn of the event loop
  EXPECT_TRUE(window->updatesEnabled());
}

// The side panels' widgets whose making would share the main thread with the
// start's first page.
bool PanelsFilled(TfrmMain* w) {
  return w->pKestrovaFavorites->findChild<QWidget*>("frFavorites") != nullptr &&
         w->tshKeensight->findChild<research::TfrKeensight*>() != nullptr;
}

TEST_F(WiringTest, TheStartsFirstPageGoesAheadOfTheSidePanelsWhichAreFilledBeforeTheWindowShows) {
  EXPECT_TRUE(PanelsFilled(window)) << "without a page of the command line they come with the window";
  delete window;
  window = nullptr;
  delete dmKestrova;

  LoopbackHttpServer server;
  server.setPage("/first", "<html><head><title>first</title></head><body>first</body></html>");
  StartEngineAndTables(true);
  ASSERT_TRUE(WaitUntil([] { return ads::PreparedHandlesInProgress() == 0; }, kWaitLimitMs, 1));
  ASSERT_TRUE(CreateModules(StartModules(nullptr, &window)));
  EXPECT_FALSE(PanelsFilled(window));
  StartLimits limits(window, kNever, kNever);
  window->hide();
  struct PanelsAtShow : QObject {
    TfrmMain* w;
    int shows = 0;
    bool filled = false;
    int stateAtShow = -1;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Show && ++shows == 1) {
        filled = PanelsFilled(w);
        if (TjuTab* page = TabList->PageById(TabList->ActiveId); page && page->Browser)
          stateAtShow = page->Browser->ReadyState();
      }
      return false;
    }
  } watch;
  watch.w = window;
  window->installEventFilter(&watch);
  window->StartFirstIdle(JoinCommandLine("Velmorant", {server.url("/first")}), true);
  EXPECT_FALSE(PanelsFilled(window)) << "the page's load starts first";
  ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }));
  window->removeEventFilter(&watch);
  EXPECT_EQ(watch.stateAtShow, velm::web::READYSTATE_COMPLETE);
  EXPECT_TRUE(watch.filled);
  // On a busy machine the readied browser's blank page may end after the
  // page is asked of it, and that end is taken for the page's: the page is
  // then asked a moment after the window shows.
  EXPECT_TRUE(WaitUntil([&] { return server.requestCount("/first") == 1; }));
  EXPECT_EQ(server.requestCount("/first"), 1);
}

TEST_F(WiringTest, AtTheFirstPaintsLimitTheWindowShowsWhileItsFirstPageStillLoads) {
  LoopbackHttpServer server;
  LoopbackHttpServer::Response stalled;
  stalled.body = "<html><body>never ends";
  stalled.neverFinish = true;
  server.setRoute("/stalled", stalled);
  window->hide();
  FirstShowWatch watch;
  window->installEventFilter(&watch);
  StartLimits limits(window, 200, kNever);
  window->StartFirstIdle(JoinCommandLine("Velmorant", {server.url("/stalled")}), true);
  ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }));
  window->removeEventFilter(&watch);
  EXPECT_TRUE(window->updatesEnabled());
  EXPECT_EQ(watch.shows, 1);
  EXPECT_NE(watch.stateAtShow, velm::web::READYSTATE_COMPLETE);
  TjuTab* page = TabList->PageById(TabList->ActiveId);
  ASSERT_TRUE(page && page->Browser);
  EXPECT_NE(page->Browser->ReadyState(), velm::web::READYSTATE_COMPLETE);
}

TEST_F(WiringTest, APortThatShouldBeInstalledButIsNotIsReported) {
  ASSERT_TRUE(app::MissingPorts().isEmpty());
  MainWindowPort* provider = mainWindowPort.Get();
  mainWindowPort.Uninstall(provider);
  EXPECT_EQ(app::MissingPorts(), QStringList{"TfrmMain"});
  mainWindowPort.Install(provider);
  EXPECT_TRUE(app::MissingPorts().isEmpty());
}

}  // namespace
}  // namespace velm::test
