#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "game/modes/rules/events.h"
#include "game/modes/rules/random.h"

namespace game::rules::testing {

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

inline std::vector<EventKind> kinds(const GameEvents& events) { return kindsOf(events); }

// The frame's end as the result shows it: who won, the accuracy text and the strikes.
inline ::testing::AssertionResult isFrameOver(const GameEvent& e, bool userWins, const std::string& accuracy,
                                              int userShots) {
  const FrameOver* f = std::get_if<FrameOver>(&e);
  if (!f) return ::testing::AssertionFailure() << describe(e) << " is no FrameOver";
  if (f->userWon != userWins || f->accuracy() != accuracy || f->userShots != userShots || f->how != FrameEnd::Decided)
    return ::testing::AssertionFailure() << describe(e) << " accuracy \"" << f->accuracy() << "\"";
  return ::testing::AssertionSuccess();
}

}  // namespace game::rules::testing
