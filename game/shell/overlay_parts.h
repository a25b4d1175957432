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
// The pause panel's backdrop: touchBlocker at 0.7, then "pauseBg" a little
// below the centre and the "paused" title above it.
void pausePanel(App& app, engine::Group& parent);
// The pause panels' sound switch: the record's sound flag set and saved;
// on, channel 1 resumes when paused or starts the in-game music (looped,
// 3000 ms fade-in) when idle; off, it pauses when playing.
void setGameSound(App& app, bool on);
// Darkens to 0.5 grey while touched, acts on release (the click sound when asked).
void pressable(App& app, engine::Sprite& s, std::function<void()> action, bool click);

}  // namespace game
