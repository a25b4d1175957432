#pragma once
// Fills drawn from geometry rather than images: a radial glow (colour at
// the centre fading to the rim colour) and a sun beam (rays from the
// centre, each fading towards the rim). Both are circles of `radius`
// centred on the object's anchor box.
#include "engine/display/display_object.h"

namespace engine {

struct RadialGlowDef {
  double radius = 50;
  Color inner{1, 1, 1, 1};
  Color outer{1, 1, 1, 0};
  BlendMode blend = BlendMode::Add;
};

class RadialGlow : public DisplayObject {
 public:
  explicit RadialGlow(RadialGlowDef def) : def_(def) {}
  double width() const override { return 2 * def_.radius; }
  double height() const override { return 2 * def_.radius; }
  void setColors(Color inner, Color outer) {
    def_.inner = inner;
    def_.outer = outer;
  }
  void render(DrawContext& ctx, const Affine& toContent, float alpha) const override;

 private:
  RadialGlowDef def_;
};

struct SunBeamDef {
  double radius = 100;
  int rays = 12;
  double rayFraction = 0.5;  // share of each ray's sector that is lit, 0..1
  Color centre{1, 1, 0.8f, 0.8f};
  Color rim{1, 1, 0.8f, 0};
  BlendMode blend = BlendMode::Add;
};

class SunBeam : public DisplayObject {
 public:
  explicit SunBeam(SunBeamDef def) : def_(def) {}
  double width() const override { return 2 * def_.radius; }
  double height() const override { return 2 * def_.radius; }
  void render(DrawContext& ctx, const Affine& toContent, float alpha) const override;

 private:
  SunBeamDef def_;
};

}  // namespace engine
