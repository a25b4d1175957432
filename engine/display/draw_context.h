#pragma once
// What a display object draws with: the renderer plus per-frame facts.
#include "engine/display/renderer.h"

namespace engine {

class DrawContext {
 public:
  explicit DrawContext(Renderer& r) : renderer_(r) {}
  Renderer& renderer() { return renderer_; }

 private:
  Renderer& renderer_;
};

}  // namespace engine
