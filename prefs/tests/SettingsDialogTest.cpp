// The settings dialog: the page it opens on, every control's way to its
// field and back, Apply and the association lists, and the dialog itself
// driven like a user.
#include "prefs/Settingsfrm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <set>
#include <variant>

#include "store/Kestsettings.h"
#include "store/tests/FakeSettingsWindow.h"

namespace velm::test {
namespace {

using namespace velm::prefs;

// Stands in for the system's association store. Both queries read one shared set of ids, so a test
// seeds protocols and file types together. Registering only logs the call and never changes that
// set, so a later query still gives the seeded answer.
class FakeRegistry : public AssociationRegistry {
 public:
  std::set<QString> registered;
  // The result of every registration, whichever id is asked for; with false the attempt is still
  // logged.
  bool succeed = true;
  QStringList calls;  // "id on" / "id off"
  bool IsProtocolRegistered(const QString& id) override { return registered.count(id) > 0; }
  bool IsFileTypeRegistered(const QString& id) override { return registered.count(id) > 0; }
  bool RegisterProtocol(const QString& id, bool on) override { return Record(id, on); }
  bool RegisterFileType(const QString& id, bool on) override { return Record(id, on); }

 private:
  // Logs before it answers, so `calls` holds failed attempts too, in the order they were made.
  bool Record(const QString& id, bool on) {
    calls << id + (on ? " on" : " off");
    return succeed;
  }
};

using FieldValue = std::variant<int, QString>;

// The first member pointer that is set decides the type: bool, then int, then text. A bool comes
// back as 0 or 1, so the table can write both kinds as int. A control with neither of the first
// two must have a text field, since that one is used unchecked.
FieldValue FieldOf(const TKestrovaSettings& s, const SettingsControl& c) {
  if (c.boolField) return int(s.*c.boolField);
  if (c.intField) return s.*c.intField;
  return s.*c.textField;
}
// The counterpart of FieldOf, picking the member in the same order. It writes the field directly,
// which lets a row start from values the control itself could not produce, such as 75 threads. A
// table value of the wrong kind makes std::get throw.
void SetField(TKestrovaSettings& s, const SettingsControl& c, const FieldValue& v) {
  if (c.boolField) s.*c.boolField = std::get<int>(v) != 0;
  else if (c.intField) s.*c.intField = std::get<int>(v);
  else s.*c.textField = std::get<QString>(v);
}
QVariant AsVariant(const FieldValue& v) {
  return std::holds_alternative<int>(v) ? QVariant(std::get<int>(v)) : QVariant(std::get<QString>(v));
}

// ---- Pages -------------------------------------------------------------------

TEST(SettingsPages, OpensOnTheStoredPageOrOnGeneral) {
  // The valid pages run from 0 to 10: 10 is kept, while 11, 99 and -1 all fall back to page 0.
  TKestrovaSettings s;
  FakeRegistry registry;
  const struct {
    int stored, page;
    const char* entry;
  } cases[] = {{-1, 0, "General"}, {0, 0, "General"},  {1, 1, "Spiders"},  {4, 4, "Tabs"},
               {8, 8, "Default Browser"}, {10, 10, "Security"}, {11, 0, "General"}, {99, 0, "General"}};
  for (const auto& c : cases) {
    s.settings_page = c.stored;
    // Each case needs its own model, because the page is taken from the settings as they stand at
    // that moment.
    SettingsDialogModel model(s, registry);
    model.Fill();
    EXPECT_EQ(model.Page(), c.page) << c.stored;
    // The tree row is not the page number, so the caption is looked up by row. Page 1, "Spiders",
    // for instance, sits in row 9 of the tree.
    EXPECT_STREQ(SettingsTreeEntries()[model.TreeRow()].caption, c.entry) << c.stored;
  }
  // An entry's text data that is not a number shows page 0; a negative one nothing.
  EXPECT_EQ(SettingsPageOfEntryData("x"), 0);
  EXPECT_EQ(SettingsPageOfEntryData("-1"), -1);
}

// ---- Controls ----------------------------------------------------------------

// Each row: the field before, what the control shows, the control's new
// value, the field after Apply.
struct RoundTrip {
  const char* control;
  FieldValue before;
  // For lists and radio groups -1 means that no item is chosen.
  QVariant shown;
  QVariant chosen;
  // Differs from `chosen` where the control translates on the way back: 0 typed for the threads is
  // stored as 1, and a ticked inverted box is stored as 0.
  FieldValue after;
};

// The rows are independent, so a control may have several, one for each edge. The delimiter shows
// both directions of its escaping: a stored CR LF appears as the four characters \r\n, and a typed
// backslash and t is stored as one tab. A control without any row fails the coverage check in the
// test below.
const RoundTrip kRoundTrips[] = {
    // General
    {"chbStartupTips", 1, 1, 0, 0},
    {"chbHideMinimized", 0, 0, 1, 1},
    {"chbLayoutAutosave", 1, 1, 0, 0},
    {"chbMenuAlwaysFullNot", 1, 0, 1, 0},  // inverted
    {"chbMenuAlwaysFullNot", 0, 1, 0, 1},
    {"chbScriptError", 1, 1, 0, 0},
    {"chbCookiesPrompt", 0, 0, 1, 1},
    {"cbMenuAnimation", 6, 2, 3, 3},  // 6 mod 4
    {"cbMenuAnimation", -1, -1, 1, 1},
    {"rgFlash", 5, 2, 0, 0},  // beyond the items: the last one
    {"rgFlash", -1, -1, 1, 1},
    {"cbFlashBgColor", 3394815, 3394815, 255, 255},
    // Spiders
    {"chbSpidersDialog", 1, 1, 0, 0},
    {"chbMsgSearchComplete", 0, 0, 1, 1},
    {"chbSearchImages", 0, 0, 1, 1},
    {"speSearchDepth", 0, 1, 7, 7},
    {"speSearchDepth", 2000000, 1000000, 3, 3},
    {"rgEmailPosition", 2, 2, 1, 1},
    {"rgScanOnlyText", 1, 1, 0, 0},
    {"rgScanOnlyText", 0, 0, 1, 1},
    {"speParallelThreads", 75, 50, 0, 1},
    {"speParallelThreads", 5, 5, 75, 50},
    {"eSpiderMemoDelim", QString(", "), QString(", "), QString("; "), QString("; ")},
    {"eSpiderMemoDelim", QString("\r\n"), QString("\\r\\n"), QString("\\t"), QString("\t")},
    // Links
    {"chbLinksAutolaunchAllPrompt", 1, 1, 0, 0},
    {"chbExternalNewpage", 0, 0, 1, 1},
    {"chbLoginWizardExpert", 0, 0, 1, 1},
    {"speMaxLinksLaunch", 1001, 1000, 25, 25},
    // Sessions
    {"chbSessionReminder", 1, 1, 0, 0},
    {"speSessionReminderPeriod", 10, 10, 0, 1},
    // Tabs
    {"chbTabUseCurrent", 0, 0, 1, 1},
    {"chbTabsReopen", 1, 1, 0, 0},
    {"chbCloseAllReminder", 1, 1, 0, 0},
    {"chbMenuFavNewtab", 0, 0, 1, 1},
    {"chbDefImages", 1, 1, 0, 0},
    {"chbTabActivateExternal", 0, 0, 1, 1},
    {"speTabChars", 12, 12, 40, 40},
    {"rgTabPosition", 3, 1, 0, 0},    // 3 mod 2
    {"rgTabPosition", -3, -1, 1, 1},  // -3 mod 2 keeps the sign: none
    {"rgTabType", 4, 1, 2, 2},
    {"rbAdvTabPos", 3, 1, 0, 0},
    // Browser Events
    {"rbBEPrompt", 1, 1, 2, 2},
    {"rbBEPrompt", 7, -1, -1, 1},  // none chosen: 1
    {"rbBEPrompt", 2, 2, 0, 0},
    {"rgEventVisitedDel", 0, 0, 1, 1},
    // Favorites
    {"rgFavSingleClick", 0, 0, 1, 1},
    // Popups
    {"chbPopupsBlock", 1, 1, 0, 0},
    {"chbPopupsBlockMessage", 1, 1, 0, 0},
    {"cbPopups", 5, 2, 0, 0},  // "Popups in new tab"
    {"cbPopupsMode", 3, 1, 0, 0},
    // Default Browser, Content Filtering
    {"chbCheckDefBrowser", 1, 1, 0, 0},
    {"chbAdFiltering", 1, 1, 0, 0},
    // Security: scripts show the opposite of their "no" value; ActiveX and
    // Java, which pages here never run, show off and keep what is stored
    {"chbDefDlactivexctls", 0, 0, 1, 0},
    {"chbDefRunactivexctls", 1, 0, 1, 1},
    {"chbDefRunactivexctls", 0, 0, 1, 0},
    {"chbDefSilent", 0, 0, 1, 1},
    {"chbDefJava", 0, 0, 1, 0},
    {"chbDefScripts", 1, 0, 1, 0},
    {"chbDefNocache", 0, 0, 1, 1},
    {"chbDefScriptError", 1, 1, 0, 0},
    {"cbOnexitClearCookies", 1, 1, 0, 0},
    {"cbOnexitClearHistory", 3, 1, 0, 0},
    {"cbOnexitClearCache", 0, 0, 1, 1},
};

TEST(SettingsControls, EveryControlShowsItsFieldAndApplyStoresItBack) {
  std::set<QString> covered;
  for (const RoundTrip& t : kRoundTrips) {
    // A misspelt name in the table must stop the test here, as the pointer is dereferenced from
    // now on.
    const SettingsControl* c = FindSettingsControl(QLatin1String(t.control));
    ASSERT_NE(c, nullptr) << t.control;
    covered.insert(QLatin1String(t.control));
    // Fresh settings for each row keep one control's result from leaking into the next row.
    TKestrovaSettings s;
    FakeRegistry registry;
    SetField(s, *c, t.before);
    SettingsDialogModel model(s, registry);
    model.Fill();
    EXPECT_EQ(model.Value(t.control), t.shown) << t.control;
    model.SetValue(t.control, t.chosen);
    // Setting a value enables Apply even when it equals the one shown: the row for rbBEPrompt with
    // 7 stored shows -1, sets -1, and Apply then stores 1.
    EXPECT_TRUE(model.ApplyEnabled());
    model.Apply();
    EXPECT_FALSE(model.ApplyEnabled());
    EXPECT_EQ(AsVariant(FieldOf(s, *c)), AsVariant(t.after)) << t.control;
  }
  // Runs over the real control list, so adding a control to the dialog also means adding a row to
  // the table.
  for (const SettingsControl& c : SettingsControls())
    EXPECT_TRUE(covered.count(QLatin1String(c.name))) << c.name << " has no round trip";
  for (const SettingsControl& c : SettingsControls())  // not shown, never changed
    EXPECT_NE(c.boolField, &TKestrovaSettings::check_associations) << c.name;
}

TEST(SettingsControls, ApplyGoesThroughTheSettersThatTheMainWindowFollows) {
  TKestrovaSettings s;
  FakeSettingsWindow window;
  // The fake window records what the setters tell it; the checks below read both it and the
  // settings' own actions.
  s.MainWindow = &window;
  FakeRegistry registry;
  SettingsDialogModel model(s, registry);
  model.Fill();
  // "Show recent items first in menu" means what it says.
  model.SetValue("chbMenuAlwaysFullNot", 1);
  model.SetValue("cbPopups", 2);
  model.SetValue("rgTabPosition", 1);
  model.SetValue("chbPopupsBlock", 0);
  model.Apply();
  // Two inversions in a row: the ticked box stores menu_always_full as false, and that in turn
  // puts recent items first.
  EXPECT_TRUE(window.recentFirst);
  EXPECT_FALSE(s.menu_always_full);
  EXPECT_EQ(s.aSettingsPopups->toolTip(), "Popups in new tab");
  EXPECT_EQ(window.pageTabsBottom, std::optional<bool>(true));
  EXPECT_EQ(s.aStatusPopupsBlocked->text(), "off");
  // Going back the other way shows that the window follows each Apply and not just the first.
  model.SetValue("chbMenuAlwaysFullNot", 0);
  model.Apply();
  EXPECT_FALSE(window.recentFirst);
}

TEST(SettingsControls, NumberTextIsClampedAndLettersGiveTheMinimum) {
  // Range 1 to 50. Surrounding spaces are ignored, and a number too large for a 32-bit int still
  // counts as a number: it gives the maximum, not the minimum that letters give.
  const struct {
    const char* text;
    int value;
  } cases[] = {{"0", 1}, {"75", 50}, {"abc", 1}, {"", 1}, {" 12 ", 12}, {"-4", 1}, {"99999999999", 50}};
  for (const auto& c : cases) EXPECT_EQ(NumberFromText(c.text, 1, 50), c.value) << c.text;
}

// ---- Apply, closing and the association lists --------------------------------

TEST(SettingsDialogState, NothingChangesWithoutApplyAndTheLastPageIsKept) {
  TKestrovaSettings s;
  s.tab_chars = 12;
  FakeRegistry registry;
  {
    SettingsDialogModel model(s, registry);
    model.Fill();
    EXPECT_FALSE(model.ApplyEnabled());
    model.SetValue("speTabChars", 30);
    model.SetPage(4);
    model.Close();  // Close without Apply
  }
  // The pending 30 is dropped because only Apply stores controls, whereas the page is kept on
  // closing whether or not anything was applied.
  EXPECT_EQ(s.tab_chars, 12);
  EXPECT_EQ(s.settings_page, 4);
  EXPECT_TRUE(registry.calls.isEmpty());
}

TEST(SettingsDialogState, ListsWriteOnlyTheRowsTheUserOrTheRegistrationSet) {
  TKestrovaSettings s;
  FakeRegistry registry;
  registry.registered = {"https", "pngfile"};
  SettingsDialogModel model(s, registry);
  model.Fill();
  // An empty cell means that nobody has set the row, which differs from kCellFalse: Apply skips
  // the former and writes the latter as "off".
  EXPECT_EQ(model.ProtocolCell(0), "");  // http: not registered
  EXPECT_EQ(model.ProtocolCell(1), kCellTrue);
  EXPECT_EQ(model.FileTypeCell(6), kCellTrue);
  model.SetProtocolChecked(2, true);   // file: checked, then unchecked
  // Unchecking does not bring back the empty cell. The row now holds kCellFalse, so Apply sends
  // "file off" although "file" was never registered.
  model.SetProtocolChecked(2, false);
  model.SetFileTypeChecked(1, true);   // htmlfile
  // Apply returns the ids whose registration failed, so an empty list means that all of them
  // succeeded.
  EXPECT_TRUE(model.Apply().isEmpty());
  // Protocols first, in list order; registered rows are written again.
  EXPECT_EQ(registry.calls, QStringList({"https on", "file off", "htmlfile on", "pngfile on"}));
  EXPECT_EQ(model.ProtocolCell(2), kCellFalse);
}

TEST(SettingsDialogState, AFailedRegistrationIsNamedAndTheRestartNoticeFollowsStartSettings) {
  TKestrovaSettings s;
  FakeRegistry registry;
  registry.succeed = false;
  SettingsDialogModel model(s, registry);
  model.Fill();
  model.SetProtocolChecked(0, true);
  model.SetFileTypeChecked(2, true);
  model.SetValue("speTabChars", 20);
  // Failures come in the order of writing, protocols before file types: protocol row 0 is "http",
  // file type row 2 is "xmlfile".
  EXPECT_EQ(model.Apply(), QStringList({"http", "xmlfile"}));
  EXPECT_EQ(s.tab_chars, 20);  // the other settings are applied all the same
  EXPECT_FALSE(model.NeedsRestart());
  // Negating the stored value makes this a real change whatever the default is.
  model.SetValue("chbStartupTips", int(!s.startup_tips));
  model.Apply();
  EXPECT_TRUE(model.NeedsRestart());
  EXPECT_TRUE(RegistrationFailureMessage({"http", "xmlfile"}).contains("http, xmlfile"));
}

// ---- The dialog ----------------------------------------------------------------

class SettingsFormTest : public ::testing::Test {
 protected:
  // Connects the form's surroundings to fakes: messages go to `dialogs`, help requests to
  // `helpContext`, and each trigger of the reset action is counted. Actions not set here stay
  // empty, which one of the tests relies on.
  void SetUp() override {
    s.Dialogs = &dialogs;
    actions.aSettingsTollbarReset = &reset;
    actions.aToolsCookiesDelete = &cookies;
    actions.help = [this](int context) { helpContext = context; };
    QObject::connect(&reset, &QAction::triggered, [this] { ++resets; });
  }
  TKestrovaSettings s;
  FakeSettingsDialogs dialogs;
  FakeRegistry registry;
  QAction reset, cookies;
  SettingsActions actions;
  int resets = 0;
  int helpContext = 0;
};

TEST_F(SettingsFormTest, OpensOnThePageAndAppliesAChange) {
  s.settings_page = 7;
  s.popups = 5;
  {
    // The form has a block of its own so that it is gone before settings_page is read at the end;
    // no test step closes it explicitly.
    TfrmSettings form(s, registry, actions);
    form.show();
    EXPECT_EQ(form.size(), QSize(465, 396));
    EXPECT_EQ(form.windowTitle(), "Settings");
    EXPECT_EQ(form.notebook->currentIndex(), 7);
    EXPECT_EQ(form.tree->currentItem()->text(0), "Popups");
    auto* popups = qobject_cast<QComboBox*>(form.Control("cbPopups"));
    EXPECT_EQ(popups->currentText(), "Popups in new tab");
    // Filling the controls must not count as a change by the user.
    EXPECT_FALSE(form.bApply->isEnabled());

    // Set from code, a combo box emits currentIndexChanged but not activated, so a form listening
    // only to the latter would leave Apply disabled.
    popups->setCurrentIndex(0);
    EXPECT_TRUE(form.bApply->isEnabled());
    QTest::mouseClick(form.bApply, Qt::LeftButton);
    EXPECT_EQ(s.popups, 0);
    EXPECT_EQ(s.aSettingsPopups->toolTip(), "Popups disabled");
    EXPECT_FALSE(form.bApply->isEnabled());

    // Moving to "Spiders" through the tree; the threads field clamps what is typed.
    form.tree->setCurrentItem(form.tree->topLevelItem(9));
    EXPECT_EQ(form.notebook->currentIndex(), 1);
    auto* threads = qobject_cast<QSpinBox*>(form.Control("speParallelThreads"));
    // Keyboard focus needs an active window; without it the Tab below would not reliably make the
    // field take over the typed text.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 60000));
    for (const auto& [typed, value] : {std::pair{"75", 50}, {"0", 1}, {"abc", 1}}) {
      threads->setFocus();
      // The typed text has to replace the old number; otherwise "0" after 50 would be added to it.
      threads->selectAll();
      QTest::keyClicks(threads, typed);
      // Leaving the field ends the edit, and only then is the clamped value read.
      QTest::keyClick(threads, Qt::Key_Tab);
      EXPECT_EQ(threads->value(), value) << typed;
    }
  }
  EXPECT_EQ(s.settings_page, 1);
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

// The Security page shows ActiveX and Java as pages here act, off, whatever
// is stored: disabled, with the reason as their hint; Apply keeps the stored
// values.
TEST_F(SettingsFormTest, OptionsTheEngineLacksShowOffWithTheirReasonAndKeepTheirValues) {
  s.settings_page = 10;
  // The stored values are mixed on purpose: two false and one true, yet all three boxes must show
  // off.
  s.def_no_dlactivexctls = false;
  s.def_no_runactivexctls = false;
  s.def_no_java = true;
  TfrmSettings form(s, registry, actions);
  form.show();
  const QString activeX = "ActiveX controls are a Windows feature: the pages shown here never run them";
  const struct {
    const char* name;
    QString hint;
  } lacking[] = {{"chbDefDlactivexctls", activeX}, {"chbDefRunactivexctls", activeX},
                 {"chbDefJava", "The page engine here has no Java applets"}};
  for (const auto& l : lacking) {
    auto* box = qobject_cast<QCheckBox*>(form.Control(l.name));
    ASSERT_NE(box, nullptr) << l.name;
    EXPECT_TRUE(box->isVisible()) << l.name;
    EXPECT_FALSE(box->isChecked()) << l.name;
    EXPECT_FALSE(box->isEnabled()) << l.name;
    EXPECT_EQ(box->toolTip(), l.hint) << l.name;
  }
  auto* scripts = qobject_cast<QCheckBox*>(form.Control("chbDefScripts"));
  EXPECT_TRUE(scripts->isEnabled() && scripts->isChecked());
  // Unticking stores def_no_scripts as true. It also enables Apply, so the checks after it prove
  // that the three locked values survive a real Apply.
  scripts->click();
  QTest::mouseClick(form.bApply, Qt::LeftButton);
  EXPECT_TRUE(s.def_no_scripts);
  EXPECT_FALSE(s.def_no_dlactivexctls);
  EXPECT_FALSE(s.def_no_runactivexctls);
  EXPECT_TRUE(s.def_no_java);
}

TEST_F(SettingsFormTest, ButtonsThatActAtOnceLeaveApplyAloneAndFailuresAreShown) {
  s.spider_memo_delim = "\r\n";
  registry.succeed = false;
  TfrmSettings form(s, registry, actions);
  form.show();
  EXPECT_EQ(qobject_cast<QLineEdit*>(form.Control("eSpiderMemoDelim"))->text(), "\\r\\n");
  // Runs the reset action at once; as no setting in the dialog is pending, Apply stays disabled.
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  EXPECT_EQ(resets, 1);
  EXPECT_FALSE(form.bApply->isEnabled());
  EXPECT_TRUE(form.Button3->isEnabled());
  EXPECT_FALSE(form.Button4->isEnabled());  // no action given
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  EXPECT_EQ(helpContext, 203);

  // The user ticks "http"; the registration fails and says so.
  form.listProtocols->topLevelItem(0)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(form.bApply->isEnabled());
  QTest::mouseClick(form.bApply, Qt::LeftButton);
  // Only the ticked row is written: nothing was registered beforehand, so all other cells are
  // empty.
  EXPECT_EQ(registry.calls, QStringList{"http on"});
  // Must hold before the first message is indexed below.
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_TRUE(dialogs.messages[0].contains("http"));
}

}  // namespace
}  // namespace velm::test
