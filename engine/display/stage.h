#pragma once
// The stage: the content area, its letterbox mapping onto the screen, and
// the root of the display list in layers (scenes, overlays, top-most
// platform widgets such as alerts).
#include <string_view>

#include "engine/display/group.h"
#include "engine/display/touch_input.h"

namespace engine {

class Renderer;

struct ContentSize {
  int width = 0, height = 0;
};

// The app's content area for a landscape screen of pxW x pxH pixels (either
// orientation) on a device model: iPads get 480x360; a long side over 960
// pixels gets 568x320; otherwise 480 wide below a 3:2 ratio, else
// ceil(320 * ratio), and 320 high above 3:2, else ceil(480 / ratio).
ContentSize contentSizeFor(int pxW, int pxH, std::string_view model = {});

// Uniform fit of the content area into the screen, bands on the short axis.
struct Letterbox {
  double scale = 1;                             // pixels per content unit
  double offsetX = 0, offsetY = 0;              // pixels from the screen's corner to the content's
  double screenOriginX = 0, screenOriginY = 0;  // screen corner in content units (<= 0)
  double visibleWidth = 0, visibleHeight = 0;   // whole screen in content units
  // "@2x" images are used once the 1x art would be magnified more than the
  // twin is reduced (above sqrt 2 pixels a unit): 1024 x 768 draws at 1.8.
  bool highResolution() const { return scale * scale > 2.0; }
};
Letterbox letterboxFor(double contentW, double contentH, int pxW, int pxH);

class Stage {
 public:
  Stage(double contentWidth, double contentHeight, int pxW, int pxH);

  double width() const { return w_; }
  double height() const { return h_; }
  void resizeScreen(int pxW, int pxH);
  int pixelWidth() const { return pxW_; }
  int pixelHeight() const { return pxH_; }
  const Letterbox& letterbox() const { return lb_; }
  Point screenToContent(double px, double py) const {
    return Point{(px - lb_.offsetX) / lb_.scale, (py - lb_.offsetY) / lb_.scale};
  }

  Group& root() { return root_; }
  // Scene views live here (the scene manager owns the layer's content).
  Group& sceneLayer() { return *scenes_; }
  Group& overlayLayer() { return *overlays_; }
  // Above scenes and overlays: alerts, text fields, spinners.
  Group& topLayer() { return *top_; }
  TouchInput& touch() { return touch_; }

  Color background() const { return background_; }
  void setBackground(Color c) { background_ = c; }
  // Draws the whole display list with the renderer.
  void render(Renderer& r);

 private:
  double w_, h_;
  int pxW_, pxH_;
  Letterbox lb_;
  Group root_;
  Group* scenes_;
  Group* overlays_;
  Group* top_;
  TouchInput touch_{root_};
  Color background_{0, 0, 0, 1};
};

}  // namespace engine
