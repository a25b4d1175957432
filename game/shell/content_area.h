#pragma once
// The landscape content area chosen from the screen's pixel size, and how the
// letterbox maps it onto the screen.
#include <string>

namespace game {

struct Screen {
  int pixelWidth = 0;  // either orientation; the long side is taken as width
  int pixelHeight = 0;
  std::string model;  // device model name, e.g. "iPad"
};

struct ContentArea {
  int width = 0;     // _W, the long side, in content units
  int height = 0;    // _H, the short side
  double scale = 0;  // screen pixels per content unit (uniform, letterbox)
  // Content coordinates of the screen's top-left corner: zero or negative, the
  // bands left over on the short axis lying outside the content area.
  double screenOriginX = 0;
  double screenOriginY = 0;
  // Width and height of one letterbox band, in screen pixels.
  double bandPixelsX = 0;
  double bandPixelsY = 0;
  // The whole screen in content units (content area plus both bands).
  double viewableWidth = 0;
  double viewableHeight = 0;
  // "@2x" when the screen has at least 2 pixels per content unit, else "".
  std::string imageSuffix;
};

// Picks _W x _H by the first matching rule (iPad, long side over 960 pixels,
// then the aspect ratio rule), exact in integers. Throws std::invalid_argument
// for a screen without pixels.
ContentArea chooseContentArea(const Screen& screen);

}  // namespace game
