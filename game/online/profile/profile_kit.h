#pragma once
// Pieces the profile overlays and the online table share: the busy spinner
// drawn from "IMG/spinner.png" and a title text in the app's custom font.
#include <string>

#include "engine/display/group.h"
#include "engine/display/text.h"
#include "engine/ui/spinner.h"

namespace game {

class App;

// A 56 x 56 spinner, one turn each 600 ms, at (x, y) in `parent`; hidden
// (alpha 0) and stopped.
engine::ui::Spinner* makeOnlineSpinner(App& app, engine::Group& parent, double x, double y);

// A centred text in the custom font.
engine::Text* addTitle(App& app, engine::Group& parent, const std::string& text, double size, double x, double y);

// A centred text in the system font, for values the player typed.
engine::Text* addLabel(App& app, engine::Group& parent, const std::string& text, double size, double x, double y);

}  // namespace game
