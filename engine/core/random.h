#pragma once
// Seeded random source. The same seed gives the same sequence on every
// platform: the conversions below are ours, not the standard library's
// distributions, whose output differs between implementations.
#include <cstdint>
#include <random>

namespace engine {

class Random {
 public:
  explicit Random(std::uint64_t seed = 1) : gen_(seed) {}
  void seed(std::uint64_t s) { gen_.seed(s); }
  // Uniform in [0, 1).
  double next();
  // Uniform integer in [lo, hi], both included (lo <= hi).
  std::int64_t range(std::int64_t lo, std::int64_t hi);
  // Uniform in [lo, hi).
  double uniform(double lo, double hi) { return lo + (hi - lo) * next(); }
  // Uniform in [base - variance, base + variance].
  double vary(double base, double variance) { return base + variance * (2.0 * next() - 1.0); }

 private:
  std::mt19937_64 gen_;
};

}  // namespace engine
