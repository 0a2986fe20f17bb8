#pragma once
// Benchmark pairs: our code against a baseline doing the same work, in one
// run. Every round runs both sides once, and the side that goes first swaps
// from round to round, so a slow spell of the machine falls on both; the pair
// compares the medians of the rounds. A side that fails (throws Failed, or
// anything else) fails its pair: no ratio is printed for it and Main()
// returns non-zero.
//
// Each pair is also an ordinary Google Benchmark (its flags apply, e.g.
// --benchmark_filter), and after the run Main() prints one machine-readable
// line per pair that bench/run.sh collects:
//   VELM_PAIR <case> <ours> <baseline> <unit>        (tab-separated)
//   VELM_PAIR_FAILED <case> <reason>
//
// For profiling one side alone, VELM_BENCH_ONLY=ours (or baseline) runs only
// that side; the pair then has no ratio and prints
//   VELM_PAIR_ONE_SIDE <case> <side that ran> <its median> <unit>
// which bench/run.sh shows without a ratio and fails against any goal.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velm::bench {

// Thrown by a side whose work did not happen (a page never reached, a run
// that reported errors).
struct Failed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Unit { Milliseconds, Microseconds, Nanoseconds, Kilobytes };

// One round of one side: does the work once and returns what it measured,
// in seconds for the time units and in kB for Kilobytes. Set-up that must
// not count runs inside the side, outside what it measures.
using Side = std::function<double()>;

struct PairOptions {
  int rounds = 11;  // measured rounds, each running both sides
  int warmups = 1;  // rounds run first and not counted
  Unit unit = Unit::Milliseconds;
};

// Registers a pair under `name` (one word, as in bench/goals.txt).
void Pair(const std::string& name, Side ours, Side baseline, PairOptions options = {});

// Seconds `work` took.
double Seconds(const std::function<void()>& work);

// Seconds per call of `work` run `times` times in a row (for work too short
// to time once).
double SecondsPerCall(int times, const std::function<void()>& work);

// Proportional set size in kB of a process and all its descendants: shared
// pages are split between the processes that map them, so a tree's sum is
// what the tree costs the machine.
double TreePssKb(long pid);

// Median of a list of measurements (0 when empty).
double Median(std::vector<double> values);

// Prints the pair's line as Main() does (VELM_PAIR, or VELM_PAIR_ONE_SIDE
// when VELM_BENCH_ONLY left a side out), for a program that measures a pair
// outside Pair().
void PrintPairLine(const std::string& name, double ours, double baseline, const char* unit);

// Runs the registered benchmarks with Google Benchmark's flags, then prints
// the VELM_PAIR lines. Returns 0 when every pair measured both sides.
int Main(int argc, char** argv);

}  // namespace velm::bench
