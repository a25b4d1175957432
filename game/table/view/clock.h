#pragma once
// The turn clock: a text showing hours:minutes:seconds that counts up once a
// second (a frame's playing time) or down from n seconds with spoken
// warnings and "playerTimesUp" events (the online shot clock).
#include <functional>
#include <string>

#include "engine/core/timers.h"
#include "engine/display/text.h"

namespace engine {
class Engine;
class Group;
}  // namespace engine

namespace game {

class Clock {
 public:
  // countSound(n) plays the spoken count for n = 5 … 1 remaining seconds.
  Clock(engine::Engine& engine, engine::Group& parent, double fontSize, const std::string& font,
        std::function<void(int remaining)> countSound = {});
  ~Clock();
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  // "%02d:%02d:%02d" of hours, minutes, seconds (hours may take more digits).
  static std::string format(long long t);

  // Counts up, +1 every 1000 ms for ever; a running timer is cancelled first.
  void start();
  // Counts down from n: sounds at 5…1, "showClockAlert" at 10, "countdown0"
  // (and the end) at 0.
  void countdown(int n);
  void pause();
  void resume();
  void stop();
  void reset();
  long long getTicks() const { return ticks_; }
  // n must be above 0; throws std::invalid_argument otherwise. Text unchanged.
  void setTicks(long long n);
  // Shows format(t); ticks unchanged.
  void setInitTime(long long t);

  bool running() const { return timer_ != 0; }
  engine::Text& text() { return *text_; }
  const engine::Text& text() const { return *text_; }

 private:
  void cancelTimer();
  engine::Engine& engine_;
  engine::Text* text_ = nullptr;
  std::function<void(int)> countSound_;
  long long ticks_ = 0;
  engine::Timers::TimerId timer_ = 0;
};

}  // namespace game
