#pragma once
// Comparison of polygon sets up to each ring's starting point, within a tolerance.
#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/geometry/geometry.h"

namespace kv::test {

inline std::string describe(const PolygonSet& s) {
  std::ostringstream o;
  o.precision(9);
  for (const Ring& r : s) {
    o << "[";
    for (const Point& p : r) o << " (" << p.x << ", " << p.y << ")";
    o << " ]\n";
  }
  return o.str();
}

// True when b is a cyclic rotation of a, point by point within tol.
inline bool same_ring(const Ring& a, const Ring& b, double tol) {
  if (a.size() != b.size()) return false;
  const std::size_t n = a.size();
  if (n == 0) return true;
  for (std::size_t s = 0; s < n; ++s) {
    bool ok = true;
    for (std::size_t i = 0; i < n && ok; ++i)
      ok = std::fabs(a[(i + s) % n].x - b[i].x) <= tol &&
           std::fabs(a[(i + s) % n].y - b[i].y) <= tol;
    if (ok) return true;
  }
  return false;
}

// Every ring of `expected` matches one ring of `actual` (each used once), same ring count.
inline ::testing::AssertionResult rings_near(const PolygonSet& actual, const PolygonSet& expected,
                                             double tol = 1e-9) {
  bool ok = actual.size() == expected.size();
  std::vector<bool> used(actual.size(), false);
  for (std::size_t e = 0; ok && e < expected.size(); ++e) {
    bool found = false;
    for (std::size_t a = 0; a < actual.size() && !found; ++a) {
      if (!used[a] && same_ring(actual[a], expected[e], tol)) used[a] = found = true;
    }
    ok = found;
  }
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "actual:\n"
                                       << describe(actual) << "expected:\n"
                                       << describe(expected);
}

}  // namespace kv::test
