/*
 * Swaps integers and finds the larger or smaller of two, or the extreme of a span, where the
 * wrappers differ only in the comparison they pass to Pick.
 */
#include "components/Qenutils.h"

#include "components/ClassLibraryErrors.h"

#include <utility>

namespace {
// Only a strictly better value replaces the best so far, so among equals the first is returned. An
// empty span throws, since it has no value to return.
template <typename T, typename Better>
T Pick(std::span<const T> values, Better better) {
  if (values.empty()) throw velm::EInvalidOperation("The list of values is empty");
  const T* best = &values[0];
  for (const T& v : values.subspan(1))
    if (better(v, *best)) best = &v;
  return *best;
}

// Values that cannot be ordered compare as unordered, not as less, so Pick keeps the earlier one.
bool VariantLess(const QVariant& a, const QVariant& b) {
  const QPartialOrdering order = QVariant::compare(a, b);
  return order == QPartialOrdering::Less;
}
}  // namespace

void SwapInt(int& A, int& B) { std::swap(A, B); }
void SwapLong(qint32& A, qint32& B) { std::swap(A, B); }
int qenMax(int A, int B) { return A > B ? A : B; }
int qenMin(int A, int B) { return A < B ? A : B; }

int qenMaxInteger(std::span<const int> Values) { return Pick(Values, [](int a, int b) { return a > b; }); }
int qenMinInteger(std::span<const int> Values) { return Pick(Values, [](int a, int b) { return a < b; }); }
long double qenMaxFloat(std::span<const long double> Values) {
  return Pick(Values, [](long double a, long double b) { return a > b; });
}
long double qenMinFloat(std::span<const long double> Values) {
  return Pick(Values, [](long double a, long double b) { return a < b; });
}
double qenMaxDateTime(std::span<const double> Values) {
  return Pick(Values, [](double a, double b) { return a > b; });
}
double qenMinDateTime(std::span<const double> Values) {
  return Pick(Values, [](double a, double b) { return a < b; });
}
QVariant qenMaxOf(std::span<const QVariant> Values) {
  // The swapped arguments turn "less" into "greater", so unordered values do not count as greater
  // either.
  return Pick(Values, [](const QVariant& a, const QVariant& b) { return VariantLess(b, a); });
}
QVariant qenMinOf(std::span<const QVariant> Values) {
  return Pick(Values, [](const QVariant& a, const QVariant& b) { return VariantLess(a, b); });
}
