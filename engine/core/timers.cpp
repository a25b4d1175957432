/*
 * Calls callbacks when update finds their due time reached on clock_. Cancelling, and finishing
 * the last iteration, only clear the live flag; update erases such timers at its end. Lookups by
 * id skip them, so a cancelled id counts as unknown at once.
 */
#include "engine/core/timers.h"

#include <algorithm>

namespace engine {

Timers::TimerId Timers::performWithDelay(double delayMs, Callback fn, int iterations, std::weak_ptr<void> owner) {
  auto t = std::make_shared<Timer>();
  t->id = nextId_++;
  t->delay = std::max(0.0, delayMs);
  t->due = clock_() + t->delay;
  t->iterations = iterations;
  t->fn = std::move(fn);
  t->owner = Watch(std::move(owner));
  timers_.push_back(t);
  return t->id;
}

Timers::Timer* Timers::find(TimerId id) {
  for (auto& t : timers_)
    if (t->id == id && t->live) return t.get();
  return nullptr;
}

const Timers::Timer* Timers::find(TimerId id) const {
  for (auto& t : timers_)
    if (t->id == id && t->live) return t.get();
  return nullptr;
}

double Timers::pause(TimerId id) {
  Timer* t = find(id);
  if (!t || t->paused) return -1;
  t->paused = true;
  // An overdue timer keeps 0 ms and is due at once when resumed. Since 0 is a valid result,
  // failure is -1.
  t->remainingWhenPaused = std::max(0.0, t->due - clock_());
  return t->remainingWhenPaused;
}

double Timers::resume(TimerId id) {
  Timer* t = find(id);
  if (!t || !t->paused) return -1;
  t->paused = false;
  t->due = clock_() + t->remainingWhenPaused;
  return t->remainingWhenPaused;
}

bool Timers::cancel(TimerId id) {
  Timer* t = find(id);
  if (!t) return false;
  t->live = false;
  return true;
}

void Timers::cancelAll() {
  for (auto& t : timers_) t->live = false;
}

void Timers::cancelOwner(const std::weak_ptr<void>& owner) {
  // Timers without an owner never match.
  for (auto& t : timers_)
    if (t->owner.sameOwner(owner)) t->live = false;
}

bool Timers::isActive(TimerId id) const {
  const Timer* t = find(id);
  return t && !t->owner.expired();
}

std::size_t Timers::activeCount() const {
  std::size_t n = 0;
  for (auto& t : timers_)
    if (t->live && !t->owner.expired()) ++n;
  return n;
}

void Timers::update() {
  // Read once, so every timer in this pass is judged by the same time.
  const double now = clock_();
  // Snapshot: callbacks may add or cancel timers. New ones wait a frame.
  const auto snapshot = timers_;
  for (const auto& t : snapshot) {
    if (!t->live || t->paused) continue;
    if (t->owner.expired()) {
      t->live = false;
      continue;
    }
    // A timer fires at most once per frame.
    if (now + 1e-9 < t->due) continue;
    ++t->count;
    // An iteration count of 0 or less repeats until cancelled.
    const bool last = t->iterations > 0 && t->count >= t->iterations;
    // Settled before the callback runs, so it may cancel or pause its own timer. The next due time
    // builds on the old one, not on now: a 25 ms timer that fires late at 33.3 is next due at 50.
    if (last)
      t->live = false;
    else
      t->due += t->delay;  // zero delay: due again next frame
    t->fn(Event{t->id, t->count, now});
  }
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t->live; }), timers_.end());
}

}  // namespace engine
