// Guard: what a handler lets out is logged as the handler's line and stops there.
#include "platform/core/Guard.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>

namespace {

QStringList logged;
void Collect(const QString& line) { logged << line; }

struct NotAStdException {};

TEST(Guard, LogsWhatTheHandlerLetsOutAndEndsIt) {
  logged.clear();
  // The list is shared by the whole file, so it is emptied before the sink is set.
  velm::SetGuardLogSink(&Collect);
  int after = 0;
  EXPECT_TRUE(velm::Guard(10, ": uTab:: Exception:\n", [&] { ++after; }));
  // The second increment sits behind the throw and is never reached, so `after` keeps the 1 from
  // the first call.
  EXPECT_FALSE(velm::Guard(11, ": uTab:: Exception:\n", [&] {
    throw std::runtime_error("table busy");
    ++after;
  }));
  EXPECT_FALSE(velm::Guard(12, ": uTab:: Exception:\n", [] { throw NotAStdException(); }));
  try {
    throw std::out_of_range("index 7");
  } catch (...) {
    velm::GuardCaught(13, ": dmKest:: Exception:\n");
  }
  velm::GuardCaught(14, ": dmKest:: Exception:\n");  // nothing being handled: nothing written
  // Without this, later log lines would still land in `logged`.
  velm::SetGuardLogSink(nullptr);

  EXPECT_EQ(after, 1);
  // Each entry joins number, tag text, type name and message; a thrown type without std::exception
  // gets a fixed text.
  EXPECT_EQ(logged, (QStringList{"11: uTab:: Exception:\nstd::runtime_error: table busy",
                                 "12: uTab:: Exception:\nException: an exception of an unknown kind",
                                 "13: dmKest:: Exception:\nstd::out_of_range: index 7"}));
}

}  // namespace
