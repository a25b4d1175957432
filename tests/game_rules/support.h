#pragma once

#include <deque>
#include <stdexcept>
#include <vector>

#include "game/modes/rules/effect.h"
#include "game/modes/rules/random.h"

namespace rules::testing {

// Hands out the values it was given, so a test can say which praise word and
// which cheer the rules must pick. Running dry is a test error.
class ScriptedRandom final : public Random {
 public:
  explicit ScriptedRandom(std::vector<int> values = {}) : values_(values.begin(), values.end()) {}
  int below(int n) override {
    if (values_.empty()) throw std::logic_error("ScriptedRandom ran out of values");
    const int v = values_.front();
    values_.pop_front();
    if (v < 0 || v >= n) throw std::logic_error("ScriptedRandom value out of range");
    return v;
  }
  bool exhausted() const { return values_.empty(); }

 private:
  std::deque<int> values_;
};

inline std::vector<EffectKind> kinds(const Effects& effects) {
  std::vector<EffectKind> v;
  for (const Effect& e : effects) v.push_back(e.kind);
  return v;
}

}  // namespace rules::testing
