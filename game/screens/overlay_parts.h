#pragma once
// Pieces the pause, win and lose overlays share.
#include <functional>
#include <string>

#include "engine/display/group.h"
#include "engine/display/sprite.h"

namespace game {

class App;

// A full-screen black layer at `alpha` that swallows every touch.
engine::DisplayObject* touchBlocker(App& app, engine::Group& parent, double alpha);
// A sprite of the game or button sheet (whichever holds the sequence).
engine::Sprite* sheetSprite(App& app, engine::Group& parent, const std::string& sequence);
// Darkens to 0.5 grey while touched, acts on release (the click sound when asked).
void pressable(App& app, engine::Sprite& s, std::function<void()> action, bool click);

}  // namespace game
