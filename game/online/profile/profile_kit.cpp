/*
 * Builds the display parts the profile overlays share and writes a text field's state into a dump.
 * The makers add a new object to the given parent, place it and return it for the caller to name
 * or animate.
 */
#include "game/online/profile/profile_kit.h"

#include "engine/backend/engine.h"
#include "engine/display/image.h"
#include "engine/display/image_sheet.h"
#include "engine/ui/text_field.h"
#include "game/shell/app.h"

namespace game {

engine::ui::Spinner* makeOnlineSpinner(App& app, engine::Group& parent, double x, double y) {
  engine::ui::SpinnerOptions o;
  o.size = 56;
  o.turnMs = 600;
  o.steps = 8;
  auto* sp = parent.make<engine::ui::Spinner>(o);
  // The sheet holds 8 frames of 56 x 56 in a row; the spinner turns the
  // first in eight steps, which draws the same ring.
  nlohmann::json frames = nlohmann::json::array();
  // Frame i starts at i * 56, so the last one covers 392 to 448, the full sheet width given below.
  for (int i = 0; i < 8; ++i) frames.push_back({{"x", i * 56}, {"y", 0}, {"width", 56}, {"height", 56}});
  const nlohmann::json table = {
      {"sheet", {{"frames", frames}, {"sheetContentWidth", 448}, {"sheetContentHeight", 56}}}};
  auto sheet =
      std::make_shared<engine::ImageSheet>(app.engine().assets().image("IMG/spinner.png"), table, "IMG/spinner.png");
  sp->setArt(std::make_unique<engine::Image>(sheet, 1));
  sp->id = "spinner";
  sp->setPosition(x, y);
  // Hidden until the caller raises the alpha, which the name overlay does just before starting it.
  sp->setAlpha(0);
  return sp;
}

engine::Text* addTitle(App& app, engine::Group& parent, const std::string& text, double size, double x, double y) {
  engine::TextDef t;
  t.text = text;
  t.font = app.g().customFont;
  t.fontSize = size;
  t.align = engine::TextAlign::Center;
  auto* tx = parent.make<engine::Text>(app.engine().assets(), t);
  tx->setPosition(x, y);
  return tx;
}

engine::Text* addLabel(App& app, engine::Group& parent, const std::string& text, double size, double x, double y) {
  engine::TextDef t;
  t.text = text;
  t.fontSize = size;
  t.align = engine::TextAlign::Center;
  auto* tx = parent.make<engine::Text>(app.engine().assets(), t);
  tx->setPosition(x, y);
  return tx;
}

void dumpTextField(nlohmann::json& out, const engine::ui::TextField* field) {
  out["fieldText"] = field ? field->text() : "";
  if (!field) return;
  const engine::Rect b = field->contentBounds();
  // The middle of the box: x 100 and width 180 give 190.
  out["field"] = {{"x", b.x + b.width / 2}, {"y", b.y + b.height / 2}};
}

}  // namespace game
