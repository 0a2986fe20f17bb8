// The start-to-first-page benchmark's harness: a prepared folder starts the
// browser straight to its page; a folder left unprepared (the first-run
// wizard waits) makes the harness fail instead of giving a time.
#include "bench/mainwindow/StartHarness.h"
#include "bench/support/BenchPair.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kVelmorant = QStringLiteral(VELM_BENCH_BIN_DIR "/Velmorant");

TEST(StartHarness, PreparedFolderReachesTheFirstPage) {
  QTemporaryDir root;
  velm::bench::StartPage page;
  const auto folders = velm::bench::PrepareVelmorantFolder(root.path());
  const double cold = velm::bench::SecondsToFirstPage(kVelmorant, folders, page, 120000);
  EXPECT_GT(cold, 0);
  EXPECT_EQ(page.loads(), 1);
  // A second start on the same folder (the warm case) gets there too.
  EXPECT_GT(velm::bench::SecondsToFirstPage(kVelmorant, folders, page, 120000), 0);
  EXPECT_EQ(page.loads(), 2);
}

TEST(StartHarness, UnpreparedFolderFailsInsteadOfTiming) {
  QTemporaryDir root;
  velm::bench::StartPage page;
  const auto folders = velm::bench::PrepareEmptyFolders(root.path());
  EXPECT_THROW(velm::bench::SecondsToFirstPage(kVelmorant, folders, page, 8000), velm::bench::Failed);
  EXPECT_EQ(page.loads(), 0);
}

}  // namespace
