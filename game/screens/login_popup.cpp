/*
 * Builds a small panel once and then moves it between two poses: shrunk and hidden at a home
 * point, or full size at the screen's centre. All the parts sit in one group around its origin, so
 * tweening the group carries them along. open, close and reset each cancel the group's running
 * tweens before setting a new course, and open_ records the latest request, not whether the motion
 * has ended. The buttons only run the callbacks handed in; none of them closes the panel by
 * itself.
 */
#include "game/screens/login_popup.h"

#include "engine/backend/engine.h"
#include "engine/display/group.h"
#include "engine/display/shapes.h"
#include "engine/display/text.h"
#include "engine/display/tween_props.h"
#include "engine/ui/button.h"
#include "game/shell/screen_kit.h"
#include "game/shell/app.h"

namespace game {

namespace {

constexpr double kOpenMs = 400, kCloseMs = 300, kClosedScale = 0.1;
constexpr double kButtonW = 236, kButtonH = 46;

// A large rounded button with a centred label. It does not darken while
// pressed; it acts when the touch ends on it.
engine::Text* makeLargeButton(App& app, engine::Group& parent, const std::string& id, const std::string& label,
                              engine::Color top, engine::Color bottom, double y, std::function<void()> onRelease) {
  auto* body = parent.make<engine::RoundedRect>(kButtonW, kButtonH, 12);
  body->id = id;
  body->setFillGradient(top, bottom);
  body->setStrokeColor(1, 1, 1, 0.85f);
  body->setStrokeWidth(2);
  body->setPosition(0, y);
  engine::ui::makePressable(
      *body, [](bool) {}, std::move(onRelease));
  engine::TextDef t;
  t.text = label;
  t.font = app.g().customFont;
  t.fontSize = 18;
  t.align = engine::TextAlign::Center;
  auto* text = parent.make<engine::Text>(app.engine().assets(), t);
  // The label gets an id of its own, for example "guestLabel" beside the button "guest".
  text->id = id + "Label";
  text->setPosition(0, y);
  return text;
}

}  // namespace

std::string guestLabelFor(const std::optional<std::string>& userName) {
  // Only a missing name gives "Register"; a name that is present but empty would still read "Sign
  // in as ".
  return userName ? "Sign in as " + *userName : "Register";
}

LoginPopup::LoginPopup(App& app, engine::Group& parent, double homeX, double homeY, Actions actions)
    : app_(app), homeX_(homeX), homeY_(homeY) {
  const AssetCatalogue& c = app.catalogue();
  group_ = parent.make<engine::Group>();
  group_->id = "loginPopup";

  auto* panel = addSprite(*group_, c.gameSheet, c.gameSequenceData, "popup");
  panel->id = "loginPanel";
  panel->setPosition(0, 0);
  // The panel takes the touches that miss the buttons.
  panel->addTouchListener([](const engine::TouchEvent&) { return true; });

  // The two buttons sit 36 above and below the panel's middle. At 46 high each, that leaves a gap
  // of 26 between them.
  makeLargeButton(app, *group_, "login", "Login with Facebook", {0.33f, 0.49f, 0.80f, 1}, {0.17f, 0.29f, 0.58f, 1}, -36,
                  std::move(actions.onLogin));
  guestText_ = makeLargeButton(app, *group_, "guest", guestLabelFor(std::nullopt), {0.98f, 0.62f, 0.16f, 1},
                               {0.85f, 0.38f, 0.05f, 1}, 36, std::move(actions.onGuest));

  auto* close = addSprite(*group_, c.gameSheet, c.gameSequenceData, "close");
  close->id = "close";
  sizeTo(*close, 34, 34);
  close->setPosition(-panel->width() / 2 + 8, -panel->height() / 2 + 8);
  makeSpriteButton(*close, std::move(actions.onClose));

  // Puts the finished group into the closed pose, the same one that close ends in, so the first
  // open starts from there.
  reset();
}

void LoginPopup::open(const std::optional<std::string>& userName) {
  // Always from the name as it stands now: a name the server has since
  // dropped must not leave a stale "Sign in as" behind.
  guestText_->setText(guestLabelFor(userName));
  open_ = true;
  auto& tweens = app_.engine().tweens();
  // A closing tween still under way would pull the group back to the home point and hide it at its
  // end, so it has to go before the opening one starts.
  tweens.cancelTarget(group_->liveness());
  // Visible before the tween begins, or the growth would not be seen. The tween starts from
  // wherever the group is now, so opening in the middle of a close turns smoothly.
  group_->setVisible(true);
  engine::TweenDef d;
  d.timeMs = kOpenMs;
  engine::tweenTo(tweens, *group_,
                  {{engine::Prop::Alpha, 1},
                   {engine::Prop::XScale, 1},
                   {engine::Prop::YScale, 1},
                   {engine::Prop::X, app_.g().W / 2.0},
                   {engine::Prop::Y, app_.g().H / 2.0}},
                  d);
}

void LoginPopup::close() {
  // Without this a second call would restart the 300 ms from the current pose.
  if (!open_) return;
  open_ = false;
  auto& tweens = app_.engine().tweens();
  tweens.cancelTarget(group_->liveness());
  engine::TweenDef d;
  d.timeMs = kCloseMs;
  engine::Group* g = group_;
  // Hidden only when the shrinking has finished.
  d.onComplete = [g] { g->setVisible(false); };
  engine::tweenTo(tweens, *group_,
                  {{engine::Prop::Alpha, 0},
                   {engine::Prop::XScale, kClosedScale},
                   {engine::Prop::YScale, kClosedScale},
                   {engine::Prop::X, homeX_},
                   {engine::Prop::Y, homeY_}},
                  d);
}

void LoginPopup::reset() {
  open_ = false;
  // Cancelled first, since a tween left running would overwrite the values set below on its next
  // step.
  app_.engine().tweens().cancelTarget(group_->liveness());
  group_->setPosition(homeX_, homeY_);
  group_->setScale(kClosedScale, kClosedScale);
  group_->setAlpha(0);
  group_->setVisible(false);
}

const std::string& LoginPopup::guestLabel() const { return guestText_->text(); }

// open and visible can differ: while the popup shrinks, open is already false and visible still
// true. One scale is enough, as both axes are set alike throughout.
void LoginPopup::dumpState(nlohmann::json& out) const {
  out = {{"open", open_},
         {"visible", group_->isVisible()},
         {"alpha", group_->alpha()},
         {"scale", group_->xScale()},
         {"x", group_->x()},
         {"y", group_->y()},
         {"guestLabel", guestText_->text()}};
}

}  // namespace game
