// "Spiders settings": the values it shows and copies, its change mark, and
// the data module's question before a run going through it.
#include "research/Settingsspidersfrm.h"
#include "store/Kestsettings.h"
#include "store/SettingsWindow.h"
#include "store/Constantsu.h"
#include "testsupport/TempHome.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace velm::research;

namespace {

class SettingsSpidersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.search_depth = 3;
    settings.parallel_threads = 5;
    settings.email_pos = 1;
    settings.search_only_text = false;
    settings.spiders_dialog = true;
  }
  // Runs `act` on the dialog once it is shown modally, then answers.
  bool Show(const std::function<void(TfrmSettingsSpiders&)>& act, bool* changed) {
    QTimer::singleShot(0, [act] {
      auto* dialog = qobject_cast<TfrmSettingsSpiders*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      act(*dialog);
    });
    return ShowSpiderSettings(settings, nullptr, changed);
  }
  static void Retype(QSpinBox* spin, const QString& text) {
    spin->setFocus();
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Delete);
    QTest::keyClicks(spin, text);
  }

  velm::test::TempHome home;
  TKestrovaSettings settings;
};

TEST_F(SettingsSpidersTest, ShowsTheFieldsAndOkWithoutChangesChangesNothing) {
  bool changed = true;
  EXPECT_TRUE(Show(
      [](TfrmSettingsSpiders& d) {
        EXPECT_EQ(d.windowTitle(), "Spiders settings");
        EXPECT_EQ(d.speSearchDepth->value(), 3);
        EXPECT_EQ(d.speParallelThreads->value(), 5);
        EXPECT_EQ(d.rgEmailPosition->checkedId(), 1);
        EXPECT_EQ(d.rgScanOnlyText->checkedId(), 0);
        EXPECT_FALSE(d.chbSpidersDialog->isChecked());
        EXPECT_FALSE(d.Changed());
        QTest::mouseClick(d.bOk, Qt::LeftButton);
      },
      &changed));
  EXPECT_FALSE(changed);
  EXPECT_EQ(settings.search_depth, 3);
}

TEST_F(SettingsSpidersTest, OkCopiesEveryInputAndClampsTheNumbers) {
  const struct {
    const char* threads;
    int expectedThreads;
    const char* depth;
    int expectedDepth;
  } kCases[] = {
      {"0", 1, "2000000", 1000000},  // typed beyond the range: the nearest bound
      {"75", 50, "", 1},             // no number: the minimum
      {"12", 12, "7", 7},
  };
  for (const auto& c : kCases) {
    SetUp();
    bool changed = false;
    EXPECT_TRUE(Show(
        [&c](TfrmSettingsSpiders& d) {
          Retype(d.speParallelThreads, c.threads);
          Retype(d.speSearchDepth, c.depth);
          d.rgEmailPosition->button(2)->click();
          d.rgScanOnlyText->button(1)->click();
          QTest::mouseClick(d.chbSpidersDialog, Qt::LeftButton);
          QTest::mouseClick(d.bOk, Qt::LeftButton);
        },
        &changed))
        << c.threads;
    EXPECT_TRUE(changed);
    EXPECT_EQ(settings.parallel_threads, c.expectedThreads) << c.threads;
    EXPECT_EQ(settings.search_depth, c.expectedDepth) << c.depth;
    EXPECT_EQ(settings.email_pos, 2);
    EXPECT_TRUE(settings.search_only_text);
    EXPECT_FALSE(settings.spiders_dialog);
  }
}

TEST_F(SettingsSpidersTest, FieldsOutsideTheRangeAreShownInIt) {
  settings.parallel_threads = 0;
  settings.search_depth = -4;
  TfrmSettingsSpiders low(settings, nullptr);
  EXPECT_EQ(low.speParallelThreads->value(), 1);
  EXPECT_EQ(low.speSearchDepth->value(), 1);
  settings.parallel_threads = 75;
  TfrmSettingsSpiders high(settings, nullptr);
  EXPECT_EQ(high.speParallelThreads->value(), 50);
  EXPECT_FALSE(high.Changed());
}

TEST_F(SettingsSpidersTest, EachInputSetsTheChangeMark) {
  const std::function<void(TfrmSettingsSpiders&)> kInputs[] = {
      [](TfrmSettingsSpiders& d) { d.speSearchDepth->stepUp(); },
      [](TfrmSettingsSpiders& d) { d.speParallelThreads->stepDown(); },
      [](TfrmSettingsSpiders& d) { d.rgEmailPosition->button(0)->click(); },
      [](TfrmSettingsSpiders& d) { d.rgScanOnlyText->button(1)->click(); },
      [](TfrmSettingsSpiders& d) { QTest::mouseClick(d.chbSpidersDialog, Qt::LeftButton); },
  };
  int n = 0;
  for (const auto& input : kInputs) {
    TfrmSettingsSpiders d(settings, nullptr);
    EXPECT_FALSE(d.Changed());
    input(d);
    EXPECT_TRUE(d.Changed()) << "input " << n++;
  }
}

// The question before a run: Cancel stops it and keeps the fields; "Ok" after
// a change writes the spider group to the registry.
TEST_F(SettingsSpidersTest, TheRunQuestionGoesThroughTheDialog) {
  InitGlobals();
  velm::SetSpiderSettingsDialogHook(
      [this](QWidget* owner, bool* changed) { return ShowSpiderSettings(settings, owner, changed); });
  auto answer = [](const std::function<void(TfrmSettingsSpiders&)>& act) {
    QTimer::singleShot(0, [act] {
      auto* dialog = qobject_cast<TfrmSettingsSpiders*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      act(*dialog);
    });
  };
  answer([](TfrmSettingsSpiders& d) {
    d.speSearchDepth->setValue(9);
    QTest::mouseClick(d.bCancel, Qt::LeftButton);
  });
  EXPECT_FALSE(settings.ConfirmSpiderSettings());
  EXPECT_EQ(settings.search_depth, 3);

  answer([](TfrmSettingsSpiders& d) {
    d.speSearchDepth->setValue(9);
    QTest::mouseClick(d.bOk, Qt::LeftButton);
  });
  EXPECT_TRUE(settings.ConfirmSpiderSettings());
  EXPECT_EQ(settings.search_depth, 9);
  TKestrovaSettings stored;
  stored.SettingsLoad();
  EXPECT_EQ(stored.search_depth, 9);

  // Switched off: the next run starts without asking.
  settings.spiders_dialog = false;
  EXPECT_TRUE(settings.ConfirmSpiderSettings());
  velm::SetSpiderSettingsDialogHook({});
  FreeHelpTopicMap();
}

}  // namespace
