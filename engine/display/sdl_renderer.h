#pragma once
// Renderer over an SDL_Renderer (a window's, or a software one drawing into
// a surface for screenshots). Maps content units to pixels with a uniform
// scale and an offset (the letterbox).
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/display/renderer.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;

namespace engine {

class SdlRenderer final : public Renderer {
 public:
  // Does not own the SDL_Renderer.
  explicit SdlRenderer(SDL_Renderer* r);
  ~SdlRenderer() override;

  // pixel = content * scale + offset; the content area is cleared with the
  // frame's colour, the bands around it with the band colour.
  void setViewport(double scale, double offsetX, double offsetY, double contentWidth, double contentHeight);
  // Colour of the bands outside the content area.
  void setBandColor(Color c) { band_ = c; }

  void beginFrame(Color clear) override;
  void drawTriangles(const Bitmap* bitmap, std::span<const Vertex> vertices, std::span<const int> indices,
                     BlendMode blend) override;
  void pushClip(const Rect& content) override;
  void popClip() override;
  void endFrame() override;
  bool beginLayer() override;
  void endLayer(const Bitmap* mask, std::span<const Vertex> vertices, std::span<const int> indices) override;
  // Name of the SDL render driver ("opengl", "software" ...).
  const char* driverName() const;

 private:
  SDL_Texture* texture(const Bitmap& b);
  void applyClip();
  void maskOnCpu(const Bitmap* mask, std::span<const Vertex> quad);
  void clearAroundQuad();

  SDL_Renderer* r_;
  double scale_ = 1, ox_ = 0, oy_ = 0, cw_ = 0, ch_ = 0;
  Color band_{0, 0, 0, 1};
  struct Cached {
    SDL_Texture* tex;
    std::int64_t lastFrame;
  };
  std::unordered_map<std::uint64_t, Cached> textures_;
  std::vector<Rect> clips_;  // pixel rectangles, already intersected
  std::int64_t frame_ = 0;
  std::vector<SDL_Vertex> buffer_;
  void flush();
  std::vector<SDL_Vertex> batch_;
  std::vector<int> batchIdx_;
  SDL_Texture* batchTex_ = nullptr;
  BlendMode batchBlend_ = BlendMode::Normal;
  // Offscreen layers for masks: the stack in use and spares to reuse.
  std::vector<SDL_Texture*> layers_, spareLayers_;
  int layerSupport_ = -1;  // unknown, 0 mask on the CPU, 1 with blend modes
};

}  // namespace engine
