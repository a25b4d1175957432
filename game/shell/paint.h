#pragma once
// The gold fill (PAINT) of headline, label and statistics texts.
#include "engine/display/text.h"
#include "game/shell/constants.h"

namespace game {

// An opaque engine colour.
inline engine::Color toColor(const Rgb& c) { return {float(c.r), float(c.g), float(c.b), 1}; }

inline void paintGold(engine::Text& t) { t.setFillGradient(toColor(PAINT.top), toColor(PAINT.bottom)); }

}  // namespace game
