/*
 * Turns a screen's pixel size and model into a landscape content area and the letterbox around it.
 * The rules are tried in order and the first match fixes width and height. The scale follows from
 * those, and the bands, origin and viewable size follow from the scale.
 */
#include "game/shell/content_area.h"

#include <algorithm>
#include <stdexcept>

namespace game {

namespace {
// ceil(a / b) for positive integers.
long long ceilDiv(long long a, long long b) { return (a + b - 1) / b; }
}  // namespace

ContentArea chooseContentArea(const Screen& screen) {
  if (screen.pixelWidth <= 0 || screen.pixelHeight <= 0) {
    throw std::invalid_argument("chooseContentArea: screen size must be positive, got " +
                                std::to_string(screen.pixelWidth) + "x" + std::to_string(screen.pixelHeight));
  }
  const long long longSide = std::max(screen.pixelWidth, screen.pixelHeight);
  const long long shortSide = std::min(screen.pixelWidth, screen.pixelHeight);

  ContentArea area;
  if (screen.model == "iPad" || screen.model == "iPad Simulator") {
    area.width = 480;
    area.height = 360;
  } else if (longSide > 960) {
    area.width = 568;
    area.height = 320;
  } else {
    // r = long / short, compared and rounded in integers so that 4:3 gives
    // exactly 360 and 3:2 exactly 480 x 320.
    area.width = 2 * longSide < 3 * shortSide ? 480 : static_cast<int>(ceilDiv(320 * longSide, shortSide));
    // For 800 x 480, 1600 is not below 1440, so the width is ceil(256000 / 480) = 534, and 1600 >
    // 1440 sets the height to 320.
    area.height = 2 * longSide > 3 * shortSide ? 320 : static_cast<int>(ceilDiv(480 * shortSide, longSide));
  }

  // The smaller ratio lets both sides fit. For 1920 x 1080 with 568 x 320 it is 3.375, which
  // leaves side bands of 1.5 pixels and none above or below.
  area.scale = std::min(static_cast<double>(longSide) / area.width, static_cast<double>(shortSide) / area.height);
  area.bandPixelsX = (static_cast<double>(longSide) - area.width * area.scale) / 2;
  area.bandPixelsY = (static_cast<double>(shortSide) - area.height * area.scale) / 2;
  area.screenOriginX = -area.bandPixelsX / area.scale;
  area.screenOriginY = -area.bandPixelsY / area.scale;
  area.viewableWidth = static_cast<double>(longSide) / area.scale;
  area.viewableHeight = static_cast<double>(shortSide) / area.scale;
  area.imageSuffix = area.scale >= 2 ? "@2x" : "";
  return area;
}

}  // namespace game
