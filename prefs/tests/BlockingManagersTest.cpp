// The two managers inside a started data module on tables made by the
// checker: rules files, adding and refusing rules, when the checks take the
// rules up, the switch of rules at log-in, and the logs and counters.
#include <gtest/gtest.h>

#include "prefs/Adsfrm.h"
#include "prefs/BlockLogModel.h"
#include "prefs/BlockRules.h"
#include "prefs/Install.h"
#include "prefs/Popupsfrm.h"
#include "shell/AdRulePort.h"
#include "shell/PopupCheckPort.h"
#include "store/tests/DataModuleSupport.h"
#include "testsupport/WaitUntil.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <thread>

namespace velm::test {
namespace {

class BlockingDialogs : public RecordingDialogs {
 public:
  QString openFile, saveFile;
  QStringList inputs;  // "caption|prompt|proposed"
  QString inputAnswer;
  bool InputQuery(QWidget*, const QString& caption, const QString& prompt, QString* value) override {
    inputs << caption + "|" + prompt + "|" + *value;
    if (inputAnswer.isNull()) return false;
    *value = inputAnswer;
    return true;
  }
  QString OpenFileName(QWidget*) override { return openFile; }
  QString SaveFileName(QWidget*) override { return saveFile; }
};

class BlockingManagersTest : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    InitGlobals();
    alice = AddUser("alice", "pw");
    bob = AddUser("bob", "pw");
    login.attempts.push_back({"alice", "pw"});
    MakeModule();
    dm->Dialogs = &blockingDialogs;
    prefs::Connect();
    dm->DataModuleCreate();
    ASSERT_EQ(dm->UserId, alice);
    ASSERT_TRUE(frmPopups && frmAds);
  }

  QString WriteFile(const QString& name, const QString& text) {
    const QString path = home.programFolder() + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return path;
  }
  static QString RulesFile(const QString& kind, const QStringList& rules) {
    QList<RuleRow> rows;
    for (const QString& r : rules) rows.append({r, "0"});
    return RulesFileLines(kind, rows).join("\r\n");
  }
  // Shows a manager modally and runs `inside` while it is shown.
  template <class F>
  static void WhileShown(prefs::TBlockingManager* form, int page, F&& inside) {
    QTimer::singleShot(0, form, [form, inside] {
      inside();
      form->bDoneClick();
    });
    form->ShowManager(page);
  }
  void SwitchTo(int user) {
    dm->UserId = user;
    dm->SwitchUserTables(user);
  }

  BlockingDialogs blockingDialogs;
  int alice = 0, bob = 0;
};

TEST_F(BlockingManagersTest, RulesFilesLoadOnlyNewTextsAndSaveTheWholeList) {
  const QString popups = WriteFile("p.xml", RulesFile("popups", {"win.test", "a&b<c", "win.test"}));
  const QString ads = WriteFile("a.xml", RulesFile("ads", {"/ads/"}));
  const QString saved = home.programFolder() + "/saved.xml";
  WhileShown(frmPopups, 0, [&] {
    blockingDialogs.saveFile = saved;
    frmPopups->bSaveClick();  // no rules: the envelope only
    blockingDialogs.openFile = popups;
    frmPopups->bLoadClick(true);
    frmPopups->bLoadClick(true);
    blockingDialogs.openFile = ads;  // the other kind
    frmPopups->bLoadClick(true);
    EXPECT_EQ(frmPopups->GridTexts(), QStringList({"a&b<c", "win.test"}));
  });
  EXPECT_EQ(blockingDialogs.messages,
            QStringList({"0 items saved.", "2 unique items imported.", "0 unique items imported.", "Invalid file"}));
  QFile f(saved);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(f.readAll()),
            "<?xml version=\"1.0\" ?>\r\n<CONTENT><APP><NAME>Velmorant</NAME>\r\n<DATA>popups</DATA>\r\n"
            "<FILE_VERSION>1.00</FILE_VERSION></APP>\r\n<POPUPS>\r\n</POPUPS></CONTENT>\r\n");

  blockingDialogs.messages.clear();
  WhileShown(frmPopups, 0, [&] { frmPopups->bSaveClick(); });
  EXPECT_EQ(blockingDialogs.messages, QStringList({"2 items saved."}));
  const RulesFileContent back = ReadRulesFile(saved, "popups");
  ASSERT_TRUE(back.ok());
  ASSERT_EQ(back.rows.size(), 2);
  QStringList texts{back.rows[0].text, back.rows[1].text};
  texts.sort();
  EXPECT_EQ(texts, QStringList({"a&b<c", "win.test"}));
}

TEST_F(BlockingManagersTest, EnvelopeErrors) {
  struct Case {
    const char* name;
    QString text;
    const char* message;
  };
  const QString good = RulesFile("ads", {"x"});
  const Case cases[] = {
      {"name in other letter case", QString(good).replace("<NAME>Velmorant<", "<NAME>VELMORANT<"), "Invalid file"},
      {"version 1.0", QString(good).replace("1.00", "1.0"), "Unknown version"},
      {"empty block", QString(good).replace(QRegularExpression("<ADS>.*</ADS>", QRegularExpression::DotMatchesEverythingOption), "<ADS></ADS>"), "Invalid file"},
      {"popups kind", RulesFile("popups", {"x"}), "Invalid file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    blockingDialogs.messages.clear();
    blockingDialogs.openFile = WriteFile("e.xml", c.text);
    WhileShown(frmAds, 0, [&] { frmAds->bLoadClick(true); });
    EXPECT_EQ(blockingDialogs.messages, QStringList{c.message});
  }
}

TEST_F(BlockingManagersTest, AddRefusesOverLongRulesAndDuplicates) {
  WhileShown(frmAds, 0, [&] {
    frmAds->eURL->setText("  banner  ");
    frmAds->bAddClick();
    EXPECT_EQ(frmAds->eURL->text(), "banner");
    frmAds->bAddClick();  // already there
    frmAds->eURL->setText(QString(101, u'x'));
    frmAds->bAddClick();
    frmAds->eURL->setText(QString(100, u'y'));
    frmAds->bAddClick();
    EXPECT_EQ(frmAds->GridTexts(), QStringList({"banner", QString(100, u'y')}));
    frmAds->eURL->setText("ban");  // moves the grid to the first rule starting so
    EXPECT_EQ(frmAds->CurrentGridText(), "banner");
  });
  EXPECT_EQ(blockingDialogs.messages, QStringList{kRuleTooLong});
}

// Enter in the address box adds what it holds and nothing else: no button of
// the manager is pressed by an Enter that the box or the grid leaves over.
TEST_F(BlockingManagersTest, EnterAddsTheTypedRuleAndDeletesNothing) {
  WhileShown(frmAds, 0, [&] {
    QTest::keyClicks(frmAds->eURL, "kept");
    QTest::keyClick(frmAds->eURL, Qt::Key_Return);  // new: added and stays
    frmAds->eURL->clear();
    QTest::keyClicks(frmAds->eURL, "kept");  // moves the grid onto it
    QTest::keyClick(frmAds->eURL, Qt::Key_Return);  // already there
    QTest::keyClick(frmAds->dxDBGrid1, Qt::Key_Return);
    EXPECT_EQ(frmAds->CurrentGridText(), "kept");
    EXPECT_EQ(frmAds->GridTexts(), QStringList{"kept"});
  });
  EXPECT_EQ(blockingDialogs.messages, QStringList{});  // not even asked to delete
  WithTable("ads", [&](TAdsTable& t) { EXPECT_EQ(t.RecordCount(), 1); });
}

TEST_F(BlockingManagersTest, PopupRulesCountWhenTheManagerIsClosed) {
  bool notice;
  PopupCheckPort* check = popupCheckPort.Get();
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->CheckPopupUrl("http://pop.test/", notice, "http://a.test/", "A"));
  WhileShown(frmPopups, 0, [&] {
    frmPopups->eURL->setText("pop.test");
    frmPopups->bAddClick();
    EXPECT_FALSE(check->CheckPopupUrl("http://pop.test/", notice, "http://a.test/", "A"));
  });
  EXPECT_TRUE(check->CheckPopupUrl("http://pop.test/", notice, "http://a.test/", "A"));
  EXPECT_EQ(dm->PopupsBlockedCount, 1);
  EXPECT_EQ(ReadRegistry("\\Software\\Quillmarsh\\Velmorant\\Settings", "popups_block"), "1");
  // "Block this URL" from the log proposes the pop-up's address.
  ASSERT_EQ(frmPopups->LogModel()->rowCount(), 3);
  EXPECT_EQ(frmPopups->LogModel()->Cell(0, 3), "pop.test");
  EXPECT_EQ(frmPopups->LogModel()->Cell(1, 3), "");
  blockingDialogs.inputAnswer = "  other.test ";
  WhileShown(frmPopups, 1, [&] {
    frmPopups->log->setCurrentIndex(frmPopups->LogModel()->index(1, 0));
    frmPopups->SpeedButton1Click();
  });
  EXPECT_EQ(blockingDialogs.inputs, QStringList{"Popup blocking|Full URL or URL part to block:|http://pop.test/"});
  WithTable("popups", [&](TAdsTable& t) { EXPECT_EQ(t.RecordCount(), 2); });

  // Switched off in the manager: nothing is blocked; off elsewhere, an
  // unchanged manager leaves it off.
  WhileShown(frmPopups, 0, [&] { frmPopups->chbEnable->setChecked(false); });
  EXPECT_FALSE(check->CheckPopupUrl("http://pop.test/", notice, "http://a.test/", "A"));
  EXPECT_FALSE(dm->popups_block);
  EXPECT_EQ(ReadRegistry("\\Software\\Quillmarsh\\Velmorant\\Settings", "popups_block"), "0");
  WhileShown(frmPopups, 0, [] {});
  EXPECT_FALSE(dm->popups_block);
}

TEST_F(BlockingManagersTest, ALogInSwitchesToTheNewUsersRulesAtOnce) {
  WhileShown(frmAds, 0, [&] {
    frmAds->eURL->setText("alice-ad");
    frmAds->bAddClick();
  });
  SwitchTo(bob);
  WhileShown(frmAds, 0, [&] {
    frmAds->eURL->setText("bob-ad");
    frmAds->bAddClick();
  });
  SwitchTo(alice);
  EXPECT_TRUE(CheckAdUrl("http://x.test/alice-ad.gif"));
  EXPECT_FALSE(CheckAdUrl("http://x.test/bob-ad.gif"));
  SwitchTo(bob);
  EXPECT_FALSE(CheckAdUrl("http://x.test/alice-ad.gif"));
  EXPECT_TRUE(CheckAdUrl("http://x.test/bob-ad.gif"));
  EXPECT_FALSE(CheckAdUrl("ftp://x.test/bob-ad.gif"));  // web requests only
}

// A rule dropped on the main window counts at once; the form's own edits
// only when it is closed.
TEST_F(BlockingManagersTest, ADroppedRuleCountsAtOnce) {
  EXPECT_FALSE(CheckAdUrl("http://x.test/dropped.gif"));
  ASSERT_NE(adRulePort.Get(), nullptr);
  EXPECT_TRUE(adRulePort.Get()->AddAdRule("  dropped.gif "));
  EXPECT_TRUE(CheckAdUrl("http://x.test/dropped.gif"));
  EXPECT_TRUE(adRulePort.Get()->AddAdRule("dropped.gif"));  // already there: nothing
  EXPECT_FALSE(adRulePort.Get()->AddAdRule(QString(101, u'z')));
  EXPECT_EQ(blockingDialogs.messages, QStringList{kRuleTooLong});
  WithTable("ads", [&](TAdsTable& t) { EXPECT_EQ(t.RecordCount(), 1); });
}

TEST_F(BlockingManagersTest, RequestThreadsFillBothLogsAndTheCounter) {
  WhileShown(frmAds, 0, [&] {
    frmAds->eURL->setText("/ads/");
    frmAds->bAddClick();
  });
  std::thread([] {
    CheckAdUrl("https://x.test/ads/1.gif");
    CheckAdUrl("http://x.test/page.html");
  }).join();
  ASSERT_TRUE(WaitUntil([&] { return frmAds->WebLogModel()->rowCount() == 2; }, 60000));
  EXPECT_EQ(dm->AdsBlockedCount, 1);
  EXPECT_EQ(dm->aStatusAdsBlocked->text(), "1");
  ASSERT_EQ(frmAds->LogModel()->rowCount(), 1);
  EXPECT_EQ(frmAds->LogModel()->Cell(0, 1), "https://x.test/ads/1.gif");
  EXPECT_EQ(frmAds->WebLogModel()->Cell(0, 1), "http://x.test/page.html");  // newest first
  EXPECT_FALSE(frmAds->WebLogModel()->index(0, 0).data(Qt::BackgroundRole).isValid());
  EXPECT_EQ(frmAds->WebLogModel()->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 204, 204));

  // Off by the action: nothing is logged or counted.
  dm->aSettingsAdsBlockExecute();
  EXPECT_FALSE(CheckAdUrl("https://x.test/ads/2.gif"));
  QCoreApplication::processEvents();  // runs the log update a check would have posted
  EXPECT_EQ(frmAds->WebLogModel()->rowCount(), 2);
  EXPECT_EQ(dm->AdsBlockedCount, 1);

  // The logs keep the newest rows only.
  dm->aSettingsAdsBlockExecute();
  dm->block_log_rows = 3;
  for (int i = 0; i < 5; ++i) CheckAdUrl(QString("http://x.test/%1").arg(i));
  ASSERT_TRUE(WaitUntil([&] { return frmAds->WebLogModel()->Cell(0, 1) == "http://x.test/4"; }, 60000));
  EXPECT_EQ(frmAds->WebLogModel()->rowCount(), 3);
}

TEST_F(BlockingManagersTest, ActionsOpenTheManagersOnTheirPages) {
  for (QAction* a : {dm->aPopupManager, dm->aPagesTreePopups, dm->aPopupLog, dm->aAdsManager, dm->aAdsLog})
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  // The pages exist only once the window is built, so they are asked for while it is shown.
  struct Case {
    QAction* action;
    QDialog* form;
    QWidget* (*page)();
  };
  const Case cases[] = {{dm->aPopupManager, frmPopups, [] { return frmPopups->tshRules; }},
                        {dm->aPopupLog, frmPopups, [] { return frmPopups->tshLog; }},
                        {dm->aAdsManager, frmAds, [] { return frmAds->tshRules; }},
                        {dm->aAdsLog, frmAds, [] { return frmAds->tshLog; }},
                        {dm->aStatusAdsBlocked, frmAds, [] { return frmAds->tshRules; }}};
  for (const Case& c : cases) {
    QWidget *shown = nullptr, *expected = nullptr;
    QTimer::singleShot(0, c.form, [&] {
      shown = static_cast<prefs::TBlockingManager*>(c.form)->pc->currentWidget();
      expected = c.page();
      c.form->close();
    });
    c.action->trigger();
    ASSERT_NE(expected, nullptr) << c.action->objectName().toStdString();
    EXPECT_EQ(shown, expected) << c.action->objectName().toStdString();
  }
}

// The start makes both forms without their windows, so the first page waits
// for no widget; the checks and logs work meanwhile, and the window the user
// opens later shows what they gathered.
TEST_F(BlockingManagersTest, HiddenFormsWorkWithoutWindowsAndShowWhatTheyGathered) {
  const auto noWidgets = [] {
    for (QDialog* form : std::initializer_list<QDialog*>{frmPopups, frmAds})
      EXPECT_EQ(form->findChildren<QWidget*>().size(), 0) << form->objectName().toStdString();
  };
  noWidgets();

  bool notice;
  EXPECT_FALSE(popupCheckPort.Get()->CheckPopupUrl("http://pop.test/", notice, "http://a.test/", "A"));
  ASSERT_TRUE(adRulePort.Get()->AddAdRule("/ads/"));
  // One blocked request, then more than the queue takes before the GUI
  // thread drains it: one record is lost.
  std::thread([] {
    CheckAdUrl("https://x.test/ads/1.gif");
    for (int i = 0; i < (1 << 16); ++i) CheckAdUrl("http://x.test/page.html");
  }).join();
  ASSERT_TRUE(WaitUntil([&] { return frmAds->LogModel()->rowCount() == 1 && dm->AdsBlockedCount == 1; }, 60000));
  ASSERT_EQ(frmPopups->LogModel()->rowCount(), 1);
  noWidgets();

  // Opened as the user opens them: the logs show the rows gathered while hidden.
  QString popupRow;
  QTimer::singleShot(0, frmPopups, [&] {
    popupRow = frmPopups->log->model()->index(0, 2).data().toString();
    frmPopups->close();
  });
  dm->aPopupLog->trigger();
  EXPECT_EQ(popupRow, "http://pop.test/");

  QString blockedRow, rule, lost;
  int webRows = 0, gridColumns = 0;
  QTimer::singleShot(0, frmAds, [&] {
    blockedRow = frmAds->log->model()->index(0, 1).data().toString();
    webRows = frmAds->logWeb->model()->rowCount();
    if (!frmAds->lLost->isHidden()) lost = frmAds->lLost->text();
    for (int c = 0; c < frmAds->dxDBGrid1->model()->columnCount(); ++c) {
      if (frmAds->dxDBGrid1->isColumnHidden(c)) continue;
      ++gridColumns;
      rule = frmAds->dxDBGrid1->model()->index(0, c).data().toString();
    }
    EXPECT_TRUE(frmAds->chbEnable->isChecked());
    frmAds->close();
  });
  dm->aAdsLog->trigger();
  EXPECT_EQ(blockedRow, "https://x.test/ads/1.gif");
  EXPECT_EQ(webRows, frmAds->WebLogModel()->rowCount());
  EXPECT_GT(webRows, 0);
  EXPECT_EQ(lost, "1 requests were not logged (the log could not keep up)");
  EXPECT_EQ(gridColumns, 1);  // the rule text only
  EXPECT_EQ(rule, "/ads/");
}

}  // namespace
}  // namespace velm::test
