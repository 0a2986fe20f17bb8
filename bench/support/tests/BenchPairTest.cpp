// The pair helper's lines for bench/run.sh: a run with one side left out
// (VELM_BENCH_ONLY) never runs the other side and gives no ratio.
#include "bench/support/BenchPair.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Counted by the timing lambdas, which capture nothing, so a test can tell how often each side was
// called.
int g_oursRuns = 0, g_baselineRuns = 0;

std::string RunMain(const char* filter) {
  std::string filterFlag = std::string("--benchmark_filter=") + filter;
  // argv takes writable char pointers, hence a local array and a named string that both outlive
  // the call to Main.
  char program[] = "benchpair_test";
  char* argv[] = {program, filterFlag.data(), nullptr};
  int argc = 2;
  testing::internal::CaptureStdout();
  const int rc = velm::bench::Main(argc, argv);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0) << out;
  return out;
}

TEST(BenchPair, OneSideRunsAloneAndGivesNoRatio) {
  velm::bench::PairOptions options;
  options.rounds = 3;
  // The sides return fixed seconds instead of timing anything: 0.002 s is the 2 ms expected in the
  // printed line.
  velm::bench::Pair("only_ours_case", [] { ++g_oursRuns; return 0.002; },
                    [] { ++g_baselineRuns; return 0.001; }, options);
  setenv("VELM_BENCH_ONLY", "ours", 1);
  const std::string out = RunMain("only_ours_case");
  unsetenv("VELM_BENCH_ONLY");
  EXPECT_EQ(g_baselineRuns, 0);
  EXPECT_EQ(g_oursRuns, 4);  // a warm-up round and three measured
  EXPECT_NE(out.find("VELM_PAIR_ONE_SIDE\tonly_ours_case\tours\t2\tms\n"), std::string::npos) << out;
  // The tab right after VELM_PAIR keeps this search from matching the VELM_PAIR_ONE_SIDE line.
  EXPECT_EQ(out.find("VELM_PAIR\tonly_ours_case"), std::string::npos) << out;
}

TEST(BenchPair, PairLineHasBothSidesWhenBothRan) {
  unsetenv("VELM_BENCH_ONLY");
  testing::internal::CaptureStdout();
  velm::bench::PrintPairLine("both_case", 3, 2, "ms");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "VELM_PAIR\tboth_case\t3\t2\tms\n");
  setenv("VELM_BENCH_ONLY", "baseline", 1);
  testing::internal::CaptureStdout();
  // The side left out is passed as 0, and that 0 must not appear in the line.
  velm::bench::PrintPairLine("both_case", 0, 2, "ms");
  unsetenv("VELM_BENCH_ONLY");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "VELM_PAIR_ONE_SIDE\tboth_case\tbaseline\t2\tms\n");
}

}  // namespace
