#pragma once

#include <cstdint>
#include <random>

// The rules' random choices (praise words, cheer sounds) come from a source the
// caller injects, so the same seed and the same table events give the same game events.

namespace game::rules {

class Random {
 public:
  virtual ~Random() = default;
  // A whole number in [0, n), n >= 1, uniformly.
  virtual int below(int n) = 0;
};

// Mersenne twister with rejection sampling: the same sequence on every
// standard library, unlike std::uniform_int_distribution.
class SeededRandom final : public Random {
 public:
  explicit SeededRandom(std::uint32_t seed) : engine_(seed) {}
  int below(int n) override;

 private:
  std::mt19937 engine_;
};

}  // namespace game::rules
