/*
 * Turns raw 64-bit generator output into doubles and evenly spread integers.
 */
#include "engine/core/random.h"

namespace engine {

double Random::next() {
  // 53 random bits -> [0, 1).
  return static_cast<double>(gen_() >> 11) * (1.0 / 9007199254740992.0);
}

std::int64_t Random::range(std::int64_t lo, std::int64_t hi) {
  // Returns without drawing, so the sequence does not advance.
  if (hi <= lo) return lo;
  const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
  // Rejection sampling keeps every value equally likely.
  const std::uint64_t limit = span == 0 ? 0 : (~std::uint64_t{0} / span) * span;
  std::uint64_t v;
  // One call may use several outputs, when values past the last whole multiple of span are
  // redrawn.
  do {
    v = gen_();
  } while (limit != 0 && v >= limit);
  return lo + static_cast<std::int64_t>(span == 0 ? v : v % span);
}

}  // namespace engine
