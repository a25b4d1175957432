#include "game/modes/rules/random.h"

#include <stdexcept>

namespace game::rules {

int SeededRandom::below(int n) {
  if (n < 1) throw std::invalid_argument("SeededRandom::below: n must be at least 1");
  const std::uint32_t range = static_cast<std::uint32_t>(n);
  // Largest multiple of range that fits; draws above it would bias the result.
  const std::uint64_t span = std::uint64_t{std::mt19937::max()} + 1;
  const std::uint64_t limit = span - span % range;
  std::uint64_t v;
  do {
    v = engine_();
  } while (v >= limit);
  return static_cast<int>(v % range);
}

}  // namespace game::rules
