#pragma once
// SDL2 window back end: resizable, letterboxed, high-DPI aware, vsync,
// F11 toggles fullscreen. The mouse is touch 0, fingers are touches 1...;
// Escape and the Android back key are the back key.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/backend/backend.h"

struct SDL_Window;
struct SDL_Renderer;

namespace engine {

class SdlRenderer;

class SdlBackend final : public Backend {
 public:
  // Throws std::runtime_error when no window can be opened.
  SdlBackend(const std::string& title, int pxW, int pxH);
  ~SdlBackend() override;
  bool isHeadless() const override { return false; }
  void pollInput(Engine& engine) override;
  void present(Stage& stage) override;
  int pixelWidth() const override;
  int pixelHeight() const override;
  void waitForNextFrame() override;
  bool captureFrame(Stage& stage, const std::string& pngPath) override;
  const char* rendererName() const;
  // The draw side, e.g. to read whether frames come from its cache.
  SdlRenderer& renderer() { return *renderer_; }

 private:
  void toggleFullscreen();
  double pointsToPixels() const;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<SdlRenderer> renderer_;
  std::uint64_t lastTicks_ = 0;
  double behindMs_ = 0;
  bool mouseDown_ = false;
};

}  // namespace engine
