// Headless frames per second of an empty scene: the cost of the loop itself
// (stages, timers, tweens, enter-frame dispatch, the null draw).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>

#include "engine/backend/engine.h"

namespace {
class EmptyScene : public engine::Scene {};
}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(
          "usage: bench_engine_empty_scene [FRAMES]\nHeadless frames a second of an empty scene (default 200000 "
          "frames).\n",
          stdout);
      return 0;
    }
  const int frames = argc > 1 ? std::atoi(argv[1]) : 200000;
  engine::Engine e(engine::EngineConfig{});
  e.scenes().registerScene("emptyScene", [] { return std::make_unique<EmptyScene>(); });
  e.scenes().gotoScene("emptyScene");
  // One per-frame listener, as every table scene has.
  long ticks = 0;
  e.events().addListener("enterFrame", [&](const nlohmann::json&) { ++ticks; });
  e.runFrames(1000);  // warm up
  const auto t0 = std::chrono::steady_clock::now();
  e.runFrames(frames);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("empty scene, headless: %d frames in %.3f s = %.0f frames/s (%.2f us a frame, %ld listener calls)\n",
              frames, s, frames / s, s * 1e6 / frames, ticks);
  return 0;
}
