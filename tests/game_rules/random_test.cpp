/*
 * Checks that SeededRandom repeats its sequence for a seed, covers exactly 0 to n - 1 and throws
 * on an empty range.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "game/modes/rules/random.h"

namespace game::rules {
namespace {

std::vector<int> draw(std::uint32_t seed, int n, int count) {
  SeededRandom r(seed);
  std::vector<int> v;
  for (int i = 0; i < count; ++i) v.push_back(r.below(n));
  return v;
}

TEST(SeededRandom, SameSeedSameSequence) {
  EXPECT_EQ(draw(7, 5, 200), draw(7, 5, 200));
  EXPECT_NE(draw(7, 5, 200), draw(8, 5, 200));
}

TEST(SeededRandom, StaysInRangeAndReachesEveryValue) {
  for (int n : {1, 3, 5}) {
    std::set<int> seen;
    for (int v : draw(1, n, 300)) {
      ASSERT_GE(v, 0);
      ASSERT_LT(v, n);
      seen.insert(v);
    }
    // The values are already known to lie in 0 to n - 1, so n different ones mean that none was
    // missed.
    EXPECT_EQ(static_cast<int>(seen.size()), n);
  }
}

TEST(SeededRandom, RejectsEmptyRange) {
  SeededRandom r(1);
  EXPECT_THROW(r.below(0), std::invalid_argument);
}

}  // namespace
}  // namespace game::rules
