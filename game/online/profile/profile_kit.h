#pragma once
// Pieces the profile overlays and the online table share: the busy spinner
// drawn from "IMG/spinner.png", a title text in the app's custom font and
// the dump of an overlay's text field.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/display/group.h"
#include "engine/display/text.h"
#include "engine/ui/spinner.h"

namespace engine::ui {
class TextField;
}

namespace game {

class App;

// A 56 x 56 spinner, one turn each 600 ms, at (x, y) in `parent`; hidden
// (alpha 0) and stopped.
engine::ui::Spinner* makeOnlineSpinner(App& app, engine::Group& parent, double x, double y);

// A centred text in the custom font.
engine::Text* addTitle(App& app, engine::Group& parent, const std::string& text, double size, double x, double y);

// A centred text in the system font, for values the player typed.
engine::Text* addLabel(App& app, engine::Group& parent, const std::string& text, double size, double x, double y);

// For the dump: out.fieldText (the field's text, "" without a field) and
// out.field, the point to tap for the keyboard focus (the field's box has no id).
void dumpTextField(nlohmann::json& out, const engine::ui::TextField* field);

}  // namespace game
