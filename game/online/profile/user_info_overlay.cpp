/*
 * Shows a player's profile card. create lays out the panel, the dividing lines and four empty
 * texts, then fills them; show fills them again from its own parameters, so a scene that is kept
 * gets the next player's values. fill takes its texts from profileCardTexts, which replaces
 * missing values, and shrinks a text that is too wide.
 */
#include "game/online/profile/user_info_overlay.h"

#include "engine/backend/engine.h"
#include "engine/display/shapes.h"
#include "engine/display/text.h"
#include "game/online/profile/profile_kit.h"
#include "game/shell/overlay_parts.h"
#include "game/shell/app.h"

#include <utility>

namespace game {

namespace {

// A text parameter, a number written out, or `fallback` when missing. An
// empty text counts as missing: a guest's profile sends its name as "".
std::string field(const nlohmann::json& params, const char* key, const std::string& fallback) {
  if (!params.is_object()) return fallback;
  const auto it = params.find(key);
  if (it == params.end() || it->is_null()) return fallback;
  if (it->is_string()) return it->get_ref<const std::string&>().empty() ? fallback : it->get<std::string>();
  // dump() writes the number as JSON text, so 12 becomes "12"; booleans, arrays and objects end at
  // the fallback.
  if (it->is_number()) return it->dump();
  return fallback;
}

}  // namespace

ProfileCardTexts profileCardTexts(const nlohmann::json& params) {
  ProfileCardTexts t;
  t.name = field(params, "name", "Unknown");
  t.sex = field(params, "sex", "Unknown");
  // The label stands even without a value: 12 gives "WINs/LOSEs: 12", a missing one "WINs/LOSEs:
  // Unknown".
  t.winsLoses = "WINs/LOSEs: " + field(params, "winsLoses", "Unknown");
  t.fb = field(params, "fb", "Click here to visit His/Her facebook page");
  return t;
}

void UserInfoOverlay::create(const engine::SceneEvent& e) {
  engine::Group& view = *e.view;
  const double W = app_.g().W, H = app_.g().H;
  touchBlocker(app_, view, 0.7);
  auto* panel = sheetSprite(app_, view, "pauseBg");
  panel->id = "infoPanel";
  const double cx = W / 2, cy = H / 2 + 14;
  panel->setPosition(cx, cy);
  panel->addTouchListener([this, panel](const engine::TouchEvent& ev) {
    if (ev.phase == engine::TouchPhase::Ended && panel->containsContentPoint({ev.x, ev.y}))
      app_.engine().scenes().hideOverlay(engine::Effect::Fade, 300);
    return true;
  });
  const double pw = panel->width(), ph = panel->height();
  addTitle(app_, view, "PLAYER INFO", 28, cx, cy - ph / 2 - 18);

  // Two rules across the panel and a short one between name and sex.
  const double lineW = pw - 40, upper = cy - ph / 6, lower = cy + ph / 6;
  for (double y : {upper, lower}) {
    auto* l = view.make<engine::RectShape>(lineW, 1.5);
    l->setFillColor(1, 1, 1, 0.6f);
    l->setPosition(cx, y);
  }
  // Halfway between the panel's top and the upper rule, then 6 lower: with ph at 180 the two lie
  // at cy - 90 and cy - 30, so the row is at cy - 54.
  const double nameRow = (cy - ph / 2 + upper) / 2 + 6;
  auto* v = view.make<engine::RectShape>(1.5, (upper - (cy - ph / 2)) * 0.6);
  v->setFillColor(1, 1, 1, 0.6f);
  // A sixth of the width right of the centre leaves two thirds of the line for the name and one
  // third for the sex; the text centres below follow from that split.
  v->setPosition(cx + lineW / 6, nameRow);

  // Column widths less 12 of margin: a line of 240 gives 148 for the name, 68 for the sex and 228
  // for a whole row.
  nameRoom_ = lineW * 2 / 3 - 12;
  sexRoom_ = lineW / 3 - 12;
  rowRoom_ = lineW - 12;
  name_ = addLabel(app_, view, "", 18, cx - lineW / 6, nameRow);
  name_->id = "infoName";
  sex_ = addLabel(app_, view, "", 16, cx + lineW / 3 + 4, nameRow);
  sex_->id = "infoSex";
  winsLoses_ = addLabel(app_, view, "", 16, cx, cy);
  winsLoses_->id = "infoWinsLoses";
  fb_ = addLabel(app_, view, "", 12, cx, (lower + cy + ph / 2) / 2 - 4);
  fb_->id = "infoFb";
  fill(e.params);
}

void UserInfoOverlay::show(const engine::SceneEvent& e) {
  if (e.phase == engine::ScenePhase::Will) fill(e.params);
}

void UserInfoOverlay::fill(const nlohmann::json& params) {
  const ProfileCardTexts t = profileCardTexts(params);
  name_->setText(t.name);
  sex_->setText(t.sex);
  winsLoses_->setText(t.winsLoses);
  fb_->setText(t.fb);
  // A long name (or link) shrinks to its own column rather than running
  // over the divider or off the panel.
  for (auto [text, room] : {std::pair{name_, nameRoom_}, std::pair{sex_, sexRoom_}, std::pair{winsLoses_, rowRoom_},
                            std::pair{fb_, rowRoom_}}) {
    // A text 296 wide in a room of 148 is drawn at half size. The 1.0 matters too: it undoes the
    // shrinking left by a longer text shown before.
    const double k = text->width() > room ? room / text->width() : 1.0;
    text->setScale(k, k);
  }
}

void UserInfoOverlay::destroy(const engine::SceneEvent& e) { app_.removeAll(*e.view); }

void UserInfoOverlay::dumpState(nlohmann::json& out) const {
  // The texts exist only after create, so an earlier dump adds nothing.
  if (!name_) return;
  out["name"] = name_->text();
  out["sex"] = sex_->text();
  out["winsLoses"] = winsLoses_->text();
  out["fb"] = fb_->text();
  auto rect = [](const engine::DisplayObject& o) {
    const engine::Rect r = o.contentBounds();
    return nlohmann::json{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
  };
  out["bounds"] = {{"name", rect(*name_)}, {"sex", rect(*sex_)}, {"winsLoses", rect(*winsLoses_)}, {"fb", rect(*fb_)}};
}

}  // namespace game
