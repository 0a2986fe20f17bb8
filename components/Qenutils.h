#pragma once
// Small numeric helpers. The array forms compare strictly from the first
// element on, so of equal values the first one found is returned; an empty
// array raises velm::EInvalidOperation.
#include <QVariant>
#include <span>

void SwapInt(int& A, int& B);
void SwapLong(qint32& A, qint32& B);
int qenMax(int A, int B);
int qenMin(int A, int B);
int qenMaxInteger(std::span<const int> Values);
int qenMinInteger(std::span<const int> Values);
long double qenMaxFloat(std::span<const long double> Values);
long double qenMinFloat(std::span<const long double> Values);
// Date-time values as day numbers.
double qenMaxDateTime(std::span<const double> Values);
double qenMinDateTime(std::span<const double> Values);
// Variants of kinds that cannot be ordered against each other count as equal.
QVariant qenMaxOf(std::span<const QVariant> Values);
QVariant qenMinOf(std::span<const QVariant> Values);
