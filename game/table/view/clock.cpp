/*
 * Drives a text from a one-second engine timer, counting up or down. Both directions share ticks_
 * and the single id timer_, so starting either one first cancels the other. The timer callbacks
 * change the count, redraw the text and, when counting down, play sounds and dispatch events.
 */
#include "game/table/view/clock.h"

#include <cstdio>
#include <stdexcept>

#include "engine/backend/engine.h"
#include "engine/display/group.h"
#include "game/shell/constants.h"
#include "game/shell/paint.h"

namespace game {

Clock::Clock(engine::Engine& engine, engine::Group& parent, double fontSize, const std::string& font,
             std::function<void(int)> countSound)
    : engine_(engine), countSound_(std::move(countSound)) {
  engine::TextDef d;
  d.text = format(0);
  d.font = font;
  d.fontSize = fontSize;
  d.align = engine::TextAlign::Center;
  text_ = parent.make<engine::Text>(engine.assets(), d);
  paintGold(*text_);
  text_->id = "clock";
}

// The timer callbacks capture `this`, so none may outlive the clock.
Clock::~Clock() { cancelTimer(); }

// For example, 3725 gives 01:02:05.
std::string Clock::format(long long t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", t / 3600, (t / 60) % 60, t % 60);
  return buf;
}

// An id of 0 means no timer; clearing it makes pause and resume do nothing and running() false.
void Clock::cancelTimer() {
  if (timer_ != 0) engine_.timers().cancel(timer_);
  timer_ = 0;
}

// Counting goes on from the present ticks_; call reset first to begin at zero.
void Clock::start() {
  cancelTimer();
  timer_ = engine_.timers().performWithDelay(
      1000,
      [this](const engine::Timers::Event&) {
        ++ticks_;
        text_->setText(format(ticks_));
      },
      0, text_->liveness());
}

// The text keeps its old value until the first tick, which shows n - 1. The checks follow the
// decrement, so countdown(12) alerts after 2 seconds, first sounds after 7 and ends after 12.
void Clock::countdown(int n) {
  ticks_ = n;
  cancelTimer();
  // The engine reads 0 iterations as "for ever": a countdown of nothing runs no timer.
  if (n <= 0) return;
  timer_ = engine_.timers().performWithDelay(
      1000,
      [this](const engine::Timers::Event&) {
        --ticks_;
        text_->setText(format(ticks_));
        if (ticks_ >= 1 && ticks_ <= 5 && countSound_) countSound_(static_cast<int>(ticks_));
        const std::string event(EVENT_CLOCK_TIMEOUT);
        if (ticks_ == 0) {
          // Cancelled before the dispatch, so a listener that starts the clock again keeps its new
          // timer.
          cancelTimer();
          engine_.events().dispatch(event, {{"type", "countdown0"}});
        } else if (ticks_ == 10) {
          engine_.events().dispatch(event, {{"type", "showClockAlert"}});
        }
      },
      n, text_->liveness());
}

void Clock::pause() {
  if (timer_ != 0) engine_.timers().pause(timer_);
}

void Clock::resume() {
  if (timer_ != 0) engine_.timers().resume(timer_);
}

void Clock::stop() { cancelTimer(); }

void Clock::reset() {
  stop();
  ticks_ = 0;
  text_->setText(format(0));
}

void Clock::setTicks(long long n) {
  if (n <= 0) throw std::invalid_argument("The tick must be greater than 0!");
  ticks_ = n;
}

void Clock::setInitTime(long long t) { text_->setText(format(t)); }

}  // namespace game
