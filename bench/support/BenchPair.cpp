#include "bench/support/BenchPair.h"
#include "testsupport/CrashStack.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>

namespace velm::bench {

namespace {

struct Result {
  std::string name;
  Unit unit = Unit::Milliseconds;
  bool failed = false;
  std::string reason;
  double ours = 0, baseline = 0;  // medians, in the unit
  std::string skipped;            // the side VELM_BENCH_ONLY left out, if any
};

std::vector<Result>& Results() {
  static std::vector<Result> results;
  return results;
}

double Scale(Unit unit) {
  switch (unit) {
    case Unit::Milliseconds: return 1e3;
    case Unit::Microseconds: return 1e6;
    case Unit::Nanoseconds: return 1e9;
    case Unit::Kilobytes: return 1;
  }
  return 1;
}

const char* UnitName(Unit unit) {
  switch (unit) {
    case Unit::Milliseconds: return "ms";
    case Unit::Microseconds: return "us";
    case Unit::Nanoseconds: return "ns";
    case Unit::Kilobytes: return "kB";
  }
  return "";
}

// "ours" or "baseline" when only that side runs (VELM_BENCH_ONLY).
std::string OnlySide() {
  const char* only = std::getenv("VELM_BENCH_ONLY");
  return only ? only : "";
}

// The side VELM_BENCH_ONLY leaves out ("" when both run).
std::string SkippedSide() {
  const std::string only = OnlySide();
  if (only == "ours") return "baseline";
  if (only == "baseline") return "ours";
  return "";
}

const char* kOnlyValues = "VELM_BENCH_ONLY is \"ours\" or \"baseline\"";

double RunSide(const Side& side, const char* which) {
  if (SkippedSide() == which) return 0;  // not run, not counted
  const double value = side();
  if (!(value > 0)) throw Failed("a side measured nothing");
  return value;
}

void RunPair(benchmark::State& state, const std::string& name, const Side& ours, const Side& baseline,
             const PairOptions& options) {
  Result result;
  result.name = name;
  result.unit = options.unit;
  result.skipped = SkippedSide();
  std::vector<double> oursValues, baselineValues;
  try {
    if (!OnlySide().empty() && result.skipped.empty()) throw Failed(kOnlyValues);
    for (auto _ : state) {
      for (int round = 0; round < options.warmups + options.rounds; ++round) {
        double a = 0, b = 0;
        if (round % 2 == 0) {
          a = RunSide(ours, "ours");
          b = RunSide(baseline, "baseline");
        } else {
          b = RunSide(baseline, "baseline");
          a = RunSide(ours, "ours");
        }
        if (round < options.warmups) continue;
        oursValues.push_back(a);
        baselineValues.push_back(b);
      }
      const double seconds = options.unit == Unit::Kilobytes ? 0 : Median(oursValues);
      state.SetIterationTime(seconds > 0 ? seconds : 1e-9);
    }
    const double scale = Scale(options.unit);
    result.ours = Median(oursValues) * scale;
    result.baseline = Median(baselineValues) * scale;
    state.counters["ours"] = result.ours;
    state.counters["baseline"] = result.baseline;
    if (result.skipped.empty()) state.counters["ratio"] = result.ours / result.baseline;
    state.counters["rounds"] = double(oursValues.size());
  } catch (const std::exception& e) {
    result.failed = true;
    result.reason = e.what();
    state.SkipWithError(e.what());
  } catch (...) {
    result.failed = true;
    result.reason = "unknown failure";
    state.SkipWithError("unknown failure");
  }
  Results().push_back(result);
}

long ReadPssKb(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  long total = 0;
  while (std::getline(in, line)) {
    // "Pss:" only; the rollup also has Pss_Anon, Pss_File and so on.
    if (line.rfind("Pss:", 0) == 0) total += std::strtol(line.c_str() + 4, nullptr, 10);
  }
  return total;
}

std::vector<long> ChildrenOf(long pid) {
  std::vector<long> children;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return children;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + entry->d_name + "/children");
    long child = 0;
    while (in >> child) children.push_back(child);
  }
  closedir(dir);
  return children;
}

}  // namespace

void Pair(const std::string& name, Side ours, Side baseline, PairOptions options) {
  auto* b = benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
    RunPair(state, name, ours, baseline, options);
  });
  b->Iterations(1)->UseManualTime();
  switch (options.unit) {
    case Unit::Microseconds: b->Unit(benchmark::kMicrosecond); break;
    case Unit::Nanoseconds: b->Unit(benchmark::kNanosecond); break;
    default: b->Unit(benchmark::kMillisecond); break;
  }
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double SecondsPerCall(int times, const std::function<void()>& work) {
  return Seconds([&] {
           for (int i = 0; i < times; ++i) work();
         }) /
         times;
}

double TreePssKb(long pid) {
  double total = 0;
  std::vector<long> pending{pid};
  while (!pending.empty()) {
    const long p = pending.back();
    pending.pop_back();
    total += double(ReadPssKb(p));
    for (long child : ChildrenOf(p)) pending.push_back(child);
  }
  return total;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintPairLine(const std::string& name, double ours, double baseline, const char* unit) {
  // With a side left out there is no ratio: the run reports the side that ran.
  const std::string skipped = SkippedSide();
  if (skipped.empty())
    std::printf("VELM_PAIR\t%s\t%.6g\t%.6g\t%s\n", name.c_str(), ours, baseline, unit);
  else
    std::printf("VELM_PAIR_ONE_SIDE\t%s\t%s\t%.6g\t%s\n", name.c_str(), skipped == "ours" ? "baseline" : "ours",
                skipped == "ours" ? baseline : ours, unit);
}

int Main(int argc, char** argv) {
  velm::test::WriteStackOnCrashes();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(stdout);
  bool anyFailed = false;
  for (const Result& r : Results()) {
    if (r.failed) {
      anyFailed = true;
      std::string reason = r.reason;
      std::replace_if(reason.begin(), reason.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
      std::printf("VELM_PAIR_FAILED\t%s\t%s\n", r.name.c_str(), reason.c_str());
    } else {
      PrintPairLine(r.name, r.ours, r.baseline, UnitName(r.unit));
    }
  }
  std::fflush(stdout);
  return anyFailed ? 1 : 0;
}

}  // namespace velm::bench
