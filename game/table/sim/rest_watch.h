#pragma once
// The rest check of a shot as a state machine driven by elapsed time: a
// check every 1000 ms from the start, never before the first 1000 ms; the
// first check that finds the table asleep ends the watch.

#include <functional>

namespace game::table {

inline constexpr double kRestCheckMs = 1000;

class RestWatch {
 public:
  // Starts (or restarts) the watch: the first check comes 1000 ms later.
  void start();
  // Stops it; no check fires until the next start.
  void cancel();
  // A paused watch lets no time pass (the pause overlay).
  void pause() { paused_ = true; }
  void resume() { paused_ = false; }

  bool running() const { return running_; }
  bool paused() const { return paused_; }
  // Running time since start, milliseconds.
  double elapsedMs() const { return elapsedMs_; }
  int checks() const { return checks_; }

  // Lets dtMs pass and runs every check that falls due, asking `asleep`
  // each time. Returns true when a check found the table asleep; the watch
  // has then stopped.
  bool advance(double dtMs, const std::function<bool()>& asleep);

 private:
  bool running_ = false;
  bool paused_ = false;
  double elapsedMs_ = 0;
  double nextCheckMs_ = kRestCheckMs;
  int checks_ = 0;
};

}  // namespace game::table
