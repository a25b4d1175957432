#pragma once
// The whole screen in content units, letterbox bands included, and full-screen
// art sized to it: on a screen of another shape than the content area (4:3
// tablets, for one) the bands beside the content area show art, not black.
#include "engine/display/geometry.h"
#include "engine/display/image.h"
#include "engine/display/stage.h"

namespace game {

// The screen's rectangle in content coordinates: the content area plus the
// bands on its short axis (origin zero or negative).
engine::Rect wholeScreen(const engine::Stage& stage);

// Sizes `image` to the smallest size at its bitmap's own proportions that
// covers the whole screen and centres it on the screen's centre (its anchor
// stays at the centre); what overhangs falls beyond the screen's edges.
void coverScreen(engine::Image& image, const engine::Stage& stage);

}  // namespace game
