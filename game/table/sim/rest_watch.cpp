#include "game/table/sim/rest_watch.h"

namespace game::table {

namespace {
// Frames of 1000/60 ms add up to 999.999... after 60 of them; a check due
// within this much counts as due.
constexpr double kSlackMs = 1e-6;
}  // namespace

void RestWatch::start() {
  running_ = true;
  elapsedMs_ = 0;
  nextCheckMs_ = kRestCheckMs;
  checks_ = 0;
}

void RestWatch::cancel() { running_ = false; }

bool RestWatch::advance(double dtMs, const std::function<bool()>& asleep) {
  if (!running_ || paused_) return false;
  elapsedMs_ += dtMs;
  while (running_ && elapsedMs_ + kSlackMs >= nextCheckMs_) {
    ++checks_;
    nextCheckMs_ += kRestCheckMs;
    if (asleep()) {
      running_ = false;
      return true;
    }
  }
  return false;
}

}  // namespace game::table
