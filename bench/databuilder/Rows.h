#pragma once
// The rows both sides of the Data Builder benchmarks write: 100,000 rows of
// 10 text values of 10 to 17 characters.
#include <cstdio>
#include <string>

namespace databuilder_bench {

constexpr int kRows = 100000;
constexpr int kColumns = 10;

inline std::string Cell(int row, int column) {
  char text[32];
  std::snprintf(text, sizeof text, "v%d-%d %s", row, column, column % 2 ? "north" : "sea");
  return text;
}

}  // namespace databuilder_bench
