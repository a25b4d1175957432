#pragma once
// Timers on the loop's virtual clock. A timer fires in the first Timers
// stage whose time has reached its due time; repeats are scheduled from the
// previous due time, so they do not drift.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/liveness.h"

namespace engine {

class Timers {
 public:
  using TimerId = int;
  struct Event {
    TimerId id;
    int count;      // 1 on the first firing
    double timeMs;  // clock time of this firing
  };
  using Callback = std::function<void(const Event&)>;

  // `clock` returns the current virtual time in ms (Loop::nowMs).
  explicit Timers(std::function<double()> clock) : clock_(std::move(clock)) {}

  // Calls fn after delayMs, iterations times (0 or negative = forever).
  // owner: optional liveness token; the timer is dropped once it expires.
  TimerId performWithDelay(double delayMs, Callback fn, int iterations = 1, std::weak_ptr<void> owner = {});
  // Calls fn once after delayMs (a plain callback without the event).
  TimerId after(double delayMs, std::function<void()> fn, std::weak_ptr<void> owner = {}) {
    return performWithDelay(
        delayMs, [f = std::move(fn)](const Event&) { f(); }, 1, std::move(owner));
  }
  // Returns the ms left until the next firing, or -1 for an unknown or
  // already paused timer.
  double pause(TimerId id);
  // Returns the ms left, or -1 for an unknown or running timer.
  double resume(TimerId id);
  // Returns false for an unknown (or finished) timer. Safe inside callbacks.
  bool cancel(TimerId id);
  void cancelAll();
  // Cancels every timer bound to this owner.
  void cancelOwner(const std::weak_ptr<void>& owner);
  bool isActive(TimerId id) const;
  std::size_t activeCount() const;

  // Fires every due timer; run once per frame from the Timers stage.
  void update();

 private:
  struct Timer {
    TimerId id;
    double delay;
    double due;
    double remainingWhenPaused = 0;
    int iterations;  // <= 0 forever
    int count = 0;
    Callback fn;
    Watch owner;
    bool paused = false;
    bool live = true;
  };
  Timer* find(TimerId id);
  const Timer* find(TimerId id) const;

  std::function<double()> clock_;
  std::vector<std::shared_ptr<Timer>> timers_;
  TimerId nextId_ = 1;
};

}  // namespace engine
