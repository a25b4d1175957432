#pragma once
// A back end drives the loop against the outside world: a window with a
// renderer and real input, or nothing at all (headless).
#include <string>

namespace engine {

class Engine;
class Stage;

class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool isHeadless() const = 0;
  // Input stage: turns pending OS events into engine input.
  virtual void pollInput(Engine& engine) = 0;
  // Draw stage.
  virtual void present(Stage& stage) = 0;
  // Screen size in pixels.
  virtual int pixelWidth() const = 0;
  virtual int pixelHeight() const = 0;
  // Between frames: real-time back ends wait for the next frame's time.
  virtual void waitForNextFrame() {}
  // Renders the stage with this back end's own renderer into a PNG; false
  // when it has none (then the software screenshot is used).
  virtual bool captureFrame(Stage& /*stage*/, const std::string& /*pngPath*/) { return false; }
};

// No window and no sound device; the clock advances without sleeping.
class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend(int pxW, int pxH) : w_(pxW), h_(pxH) {}
  bool isHeadless() const override { return true; }
  void pollInput(Engine&) override {}
  void present(Stage&) override {}
  int pixelWidth() const override { return w_; }
  int pixelHeight() const override { return h_; }

 private:
  int w_, h_;
};

}  // namespace engine
