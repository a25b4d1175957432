/*
 * Builds a ring, a knob and a near-invisible touch circle in one group and turns a drag on that
 * circle into a direction and a strength. The constructor only lays the parts out; joystickStart
 * hooks up the touch listener and, when onMove is set, a per-frame one, and joystickStop removes
 * both. onTouch writes the deflection while the finger moves and release empties it. onMove polls
 * it on each frame, touched or not, so it must expect empty values.
 */
#include "game/table/view/joystick.h"

#include <cmath>
#include <numbers>

#include "engine/backend/engine.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "engine/display/sprite.h"
#include "engine/display/tween_props.h"

namespace game {

namespace {
double opt(const std::optional<double>& v, double d) { return v.value_or(d); }
}  // namespace

Joystick::Joystick(engine::Engine& engine, const JoystickOptions& o) : engine_(engine), onMove_(o.onMove) {
  engine::Assets& assets = engine.assets();
  // Outer ring.
  if (!o.outerImage.empty()) {
    joystickOuter = make<engine::Image>(assets.image(o.outerImage));
  } else {
    const double r = opt(o.outerRadius, 60);
    auto* c = make<engine::Circle>(r);
    c->setFillColor(1, 1, 1, 1);
    // Centred at (r, r), the circle has its top left corner at the group's origin. The knob,
    // background and touch area copy this position, so the ring is placed first.
    c->setPosition(r, r);
    joystickOuter = c;
  }
  joystickOuter->setAlpha(opt(o.outerAlpha, 1));
  // Knob.
  if (!o.innerImage.empty()) {
    joystickInner = make<engine::Image>(assets.image(o.innerImage));
  } else if (o.imageSheet && !o.innerImageName.empty()) {
    auto* s = make<engine::Sprite>(o.imageSheet, o.sheetData);
    s->setSequence(o.innerImageName);
    joystickInner = s;
  } else {
    auto* c = make<engine::Circle>(opt(o.innerRadius, 24));
    c->setFillColor(0, 0, 0, 1);
    joystickInner = c;
  }
  joystickInner->setAlpha(opt(o.innerAlpha, 1));
  joystickInner->setPosition(joystickOuter->x(), joystickOuter->y());
  // Background, below everything else of the group.
  if (!o.backgroundImage.empty() || (o.imageSheet && !o.backgroundImageName.empty())) {
    std::unique_ptr<engine::DisplayObject> bg;
    if (!o.backgroundImage.empty()) {
      bg = std::make_unique<engine::Image>(assets.image(o.backgroundImage));
    } else {
      auto s = std::make_unique<engine::Sprite>(o.imageSheet, o.sheetData);
      s->setSequence(o.backgroundImageName);
      bg = std::move(s);
    }
    bg->setPosition(joystickOuter->x() + opt(o.background_x, 0), joystickOuter->y() + opt(o.background_y, 0));
    bg->setAlpha(opt(o.backgroundAlpha, 1));
    joystickBackground = insertAt(0, std::move(bg));
  }
  // Touch area: invisible but touchable while not held.
  auto* t = make<engine::Circle>(joystickInner->width() / 2);
  t->setFillColor(1, 1, 1, static_cast<float>(opt(o.ghost, 0)));
  t->setPosition(joystickOuter->x(), joystickOuter->y());
  t->setAlpha(0.01);
  t->setHitTestable(true);
  t->id = "joystick";
  joystickTouch = t;

  // How far the knob's centre may travel before its edge meets the ring's edge: 60 - 24 = 36 with
  // the default radii.
  joyMax = joystickOuter->width() / 2 - joystickInner->width() / 2;
  joyCentreX = joystickOuter->x();
  joyCentreY = joystickOuter->y();

  const double ringHeight = joystickOuter->height();
  // On a stage 320 high with a ring 120 high, the default y is 320 - 15 - 120 = 185.
  setPosition(opt(o.position_x, 15), opt(o.position_y, engine.stage().height() - 15 - ringHeight));
  fadeEffectAlpha = opt(o.joystickAlpha, 1);
  setAlpha(fadeEffectAlpha);
  fadeEffect = o.joystickFade;
  fadeEffectDelay = opt(o.joystickFadeDelay, 2000);
}

// The frame listener captures this and sits on the engine's event bus, so a joystick destroyed
// while started has to take it off.
Joystick::~Joystick() {
  if (frameListener_ != 0) engine_.events().removeListener(frameListener_);
}

// All fades of the group share one tween slot. Cancelling first keeps a delayed fade-out from
// dimming the stick after a new touch has begun.
void Joystick::fadeTo(double alpha, double ms, double delayMs) {
  if (tween != 0) engine_.tweens().cancel(tween);
  engine::TweenDef d;
  d.timeMs = ms;
  d.delayMs = delayMs;
  tween = engine::tweenTo(engine_.tweens(), *this, {{engine::Prop::Alpha, alpha}}, d);
}

bool Joystick::onTouch(const engine::TouchEvent& e) {
  if (!started_) return false;
  switch (e.phase) {
    case engine::TouchPhase::Began: {
      e.setFocus(joystickTouch);
      touchId_ = e.id;
      lastEvent_ = &e;
      // Keeps the gap between the finger and the circle's centre, so that the first move doesn't
      // make the circle jump under the finger.
      const engine::Point local = contentToLocal({e.x, e.y});
      offX_ = local.x - joystickTouch->x();
      offY_ = local.y - joystickTouch->y();
      joystickTouch->setAlpha(1);
      // The time shrinks with the distance left: from alpha 0.4 it takes 180 ms, from 1 none.
      if (fadeEffect) fadeTo(1, (1 - alpha()) * 300, 0);
      engine_.events().dispatch("joystickEvent", {{"type", "joystickTouch"}});
      return true;
    }
    case engine::TouchPhase::Moved: {
      const engine::Point local = contentToLocal({e.x, e.y});
      joystickTouch->setPosition(local.x - offX_, local.y - offY_);
      const double dx = joystickTouch->x() - joyCentreX, dy = joystickTouch->y() - joyCentreY;
      const double r = std::min(std::hypot(dx, dy), joyMax);
      // Turns atan2's angle into degrees clockwise from straight up: up is 0, right 90, down 180,
      // left 270. Up-left gives -135 + 90 = -45, which wraps to 315.
      double angle = std::atan2(dy, dx) * 180 / std::numbers::pi + 90;
      if (angle < 0) angle += 360;
      const double rad = angle * std::numbers::pi / 180;
      joyAngle = angle;
      // The deflection is a share of joyMax, with y growing downwards. With joyMax 36, a finger 18
      // to the right gives joyX 0.5, joyY about 0 and joyVector 0.5; at 100 to the right, r is
      // capped at 36 and joyX is 1.
      joyX = std::sin(rad) * r / joyMax;
      joyY = -std::cos(rad) * r / joyMax;
      joyVector = r / joyMax;
      joystickInner->setPosition(std::floor(joyCentreX + *joyX * joyMax), std::floor(joyCentreY + *joyY * joyMax));
      return true;
    }
    case engine::TouchPhase::Ended:
    case engine::TouchPhase::Cancelled:
      e.setFocus(nullptr);
      release();
      // The delay applies only if the fade-in had reached full alpha; after a shorter touch the
      // fade-out starts at once.
      if (fadeEffect) fadeTo(fadeEffectAlpha, (1 - fadeEffectAlpha) * 500, alpha() == 1 ? fadeEffectDelay : 0);
      engine_.events().dispatch("joystickEvent", {{"type", "joystickRelease"}});
      return true;
  }
  return false;
}

// Brings the knob and the touch circle back to the centre and empties the deflection. The
// listeners stay, so the stick can be touched again.
void Joystick::release() {
  joystickTouch->setPosition(joyCentreX, joyCentreY);
  joyX.reset();
  joyY.reset();
  joyVector.reset();
  joyAngle.reset();
  joystickInner->setPosition(std::floor(joyCentreX), std::floor(joyCentreY));
  joystickTouch->setAlpha(0.01);
}

void Joystick::joystickStop() {
  // touchId_ outlives the touch itself, so the focus is given up only if this joystick's circle
  // still holds it, not when another object has it.
  if (touchId_ >= 0 && engine_.stage().touch().focus(touchId_) == joystickTouch)
    engine_.stage().touch().setFocus(touchId_, nullptr);
  touchId_ = -1;
  release();
  if (touchListener_ != 0) joystickTouch->removeTouchListener(touchListener_);
  touchListener_ = 0;
  if (frameListener_ != 0) engine_.events().removeListener(frameListener_);
  frameListener_ = 0;
  started_ = false;
  if (fadeEffect && alpha() != fadeEffectAlpha) fadeTo(fadeEffectAlpha, std::abs(alpha() - fadeEffectAlpha) * 500, 0);
}

// Empties the deflection even when already started; the check after that keeps a second call from
// adding the listeners twice.
void Joystick::joystickStart() {
  joyX.reset();
  joyY.reset();
  joyVector.reset();
  joyAngle.reset();
  if (started_) return;
  started_ = true;
  if (onMove_)
    frameListener_ = engine_.events().addListener(
        "enterFrame", [this](const nlohmann::json&) { onMove_(*this); }, liveness());
  touchListener_ = joystickTouch->addTouchListener([this](const engine::TouchEvent& e) { return onTouch(e); });
}

std::unique_ptr<Joystick> newJoystick(engine::Engine& engine, const JoystickOptions& options) {
  return std::make_unique<Joystick>(engine, options);
}

}  // namespace game
