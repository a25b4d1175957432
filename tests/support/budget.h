#pragma once
// Give-up budgets of tests that wait on the wall clock stretch for slow builds
// (the sanitizer runs export POOL_TEST_TIME_SCALE).
#include <cstdlib>

namespace test_support {

inline int budgetMs(int realMs) {
  const char* scale = std::getenv("POOL_TEST_TIME_SCALE");
  const double k = scale ? std::atof(scale) : 1.0;
  return static_cast<int>(realMs * (k >= 1 ? k : 1.0));
}

}  // namespace test_support
