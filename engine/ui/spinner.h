#pragma once
// An animated busy spinner: a ring of dots (or any art given) turning one
// step at a time, a full turn every turnMs, while started.

#include <memory>

#include "engine/display/group.h"

namespace engine::ui {

struct SpinnerOptions {
  double size = 56;     // content units across
  double turnMs = 600;  // one full turn
  int steps = 8;        // positions per turn; 0 = smooth
};

class Spinner : public Group {
 public:
  explicit Spinner(SpinnerOptions options = {});
  // Replaces the drawn ring with art centred on the spinner.
  void setArt(std::unique_ptr<DisplayObject> art);

  void start();
  void stop();
  bool isRunning() const { return running_; }
  // Degrees clockwise of the art now.
  double angle() const;

  void tick(double nowMs, double dtMs) override;

 private:
  SpinnerOptions opt_;
  Group* art_ = nullptr;
  double elapsedMs_ = 0;
  bool running_ = false;
};

}  // namespace engine::ui
