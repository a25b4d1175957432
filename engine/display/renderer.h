#pragma once
// Abstract renderer: everything is drawn as triangles in content units, with
// per-vertex colour and an optional bitmap. Back ends map content units to
// pixels (letterbox scale and offset). The null renderer draws nothing.
#include <span>

#include "engine/display/geometry.h"

namespace engine {

class Bitmap;

struct Vertex {
  float x = 0, y = 0;  // content units
  Color color;
  float u = 0, v = 0;  // 0..1 in the bitmap
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void beginFrame(Color clear) = 0;
  // bitmap may be null (flat colour). indices index into vertices.
  virtual void drawTriangles(const Bitmap* bitmap, std::span<const Vertex> vertices, std::span<const int> indices,
                             BlendMode blend) = 0;
  // Restricts drawing to a content-unit rectangle (nested clips intersect).
  virtual void pushClip(const Rect& content) = 0;
  virtual void popClip() = 0;
  virtual void endFrame() = 0;

  // Masks: beginLayer() starts drawing into an offscreen layer and returns
  // true, or returns false when this renderer cannot (the caller then draws
  // directly, clipped to the mask's bounds). endLayer() multiplies the layer
  // by the mask bitmap's alpha, drawn by the given triangles (outside them
  // the clip set before beginLayer() applies), and composites it.
  virtual bool beginLayer() { return false; }
  virtual void endLayer(const Bitmap* /*mask*/, std::span<const Vertex> /*vertices*/,
                        std::span<const int> /*indices*/) {}
};

class NullRenderer final : public Renderer {
 public:
  void beginFrame(Color) override {}
  void drawTriangles(const Bitmap*, std::span<const Vertex>, std::span<const int>, BlendMode) override {}
  void pushClip(const Rect&) override {}
  void popClip() override {}
  void endFrame() override {}
};

}  // namespace engine
