// The start-to-first-page benchmark's harness: a prepared folder starts the
// browser straight to its page; a folder left unprepared (the first-run
// wizard waits) makes the harness fail instead of giving a time.
#include "bench/mainwindow/StartHarness.h"
#include "bench/support/BenchPair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kVelmorant = QStringLiteral(VELM_BENCH_BIN_DIR "/Velmorant");

// Processes still running with this program folder in their environment (the
// program, its web engine helpers).
int ProcessesOf(const QString& home) {
  const QByteArray entry = "VELMORANT_HOME=" + QFile::encodeName(home);
  int count = 0;
  for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile environ("/proc/" + pid + "/environ");
    if (!environ.open(QIODevice::ReadOnly)) continue;
    count += environ.readAll().split('\0').contains(entry);
  }
  return count;
}

TEST(StartHarness, PreparedFolderReachesTheFirstPage) {
  QTemporaryDir root;
  velm::bench::StartPage page;
  const auto folders = velm::bench::PrepareVelmorantFolder(root.path());
  const double cold = velm::bench::SecondsToFirstPage(kVelmorant, folders, page, 120000);
  EXPECT_GT(cold, 0);
  EXPECT_EQ(page.loads(), 1);
  // The next start does not share the machine with this one's end.
  EXPECT_EQ(ProcessesOf(folders.home()), 0);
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
