/*
 * Lets the user place a dot on a large ball and stores its distance from the centre in the app's
 * globals as the strike offsets. Each opening throws the old content away and builds a new tree,
 * whose listeners do the rest: the ball's moves the dot, and the two buttons call takeDot and then
 * close. In guided mode step_ gates them: the dot can be moved only in the first step, OK works
 * only in the second, and cancel does nothing but change its tint. Nothing reaches the globals
 * before a button is released.
 */
#include "game/table/view/point_sel_overlay.h"

#include <cmath>

#include "engine/backend/engine.h"
#include "engine/display/shapes.h"
#include "engine/display/sprite.h"
#include "engine/display/text.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"
#include "game/shell/fonts.h"
#include "game/shell/paint.h"
#include "game/table/view/hole_dimmer.h"
#include "game/shell/screen_fill.h"

namespace game {

namespace {
engine::Sprite* gameSprite(App& app, engine::Group& parent, const std::string& seq) {
  const auto& c = app.catalogue();
  auto* s = parent.make<engine::Sprite>(c.gameSheet, c.gameSequenceData);
  s->setSequence(seq);
  return s;
}
void tint(engine::Sprite& s, float v) { s.setFillColor(v, v, v, 1); }
}  // namespace

// With W 480 the centre is 240, so a dot at x 265 gives 0.25. Before the first build there is no
// dot and the result is 0.
double PointSelOverlay::dotOffset() const { return dot_ == nullptr ? 0 : (dot_->x() - app_.g().W / 2.0) / 100.0; }

// The sign is flipped because screen y grows downwards: with H 320, a dot at y 130 gives 0.3.
double PointSelOverlay::dotOffsetY() const { return dot_ == nullptr ? 0 : -(dot_->y() - app_.g().H / 2.0) / 100.0; }

// On a table without the second axis the vertical offset is written as 0, which also clears a
// value left from an earlier table.
void PointSelOverlay::takeDot() {
  app_.g().xOffsetPercent = dotOffset();
  // Follow above the centre, draw below, where the table takes both.
  app_.g().yOffsetPercent = app_.g().strikePointBothAxes ? dotOffsetY() : 0.0;
}

void PointSelOverlay::show(const engine::SceneEvent& e) {
  if (e.phase != engine::ScenePhase::Will) return;
  // Built anew at every opening: the dot starts at the centre again.
  if (content_ != nullptr) e.view->remove(content_);
  content_ = e.view->make<engine::Group>();
  // The parameters may be something other than an object, so that is checked before the mode is
  // looked up.
  guided_ = e.params.is_object() && e.params.value("mode", "") == "tutorialMode";
  step_ = guided_ ? "redCircle" : "";
  build(*content_, guided_);
}

void PointSelOverlay::build(engine::Group& view, bool guided) {
  engine::Engine& eng = app_.engine();
  const Globals& g = app_.g();
  const double W = g.W, H = g.H, cx = W / 2, cy = H / 2;
  const engine::Rect screen = wholeScreen(eng.stage());
  auto* shade = view.make<engine::RectShape>(screen.width, screen.height);
  shade->setAnchor(0, 0);
  shade->setPosition(screen.x, screen.y);
  shade->id = "shade";
  shade->setFillColor(0, 0, 0, 1);
  shade->setAlpha(0.7);
  shade->setHitTestable(true);
  // Reports each touch as handled, so that it doesn't go on to what lies under the overlay.
  shade->addTouchListener([](const engine::TouchEvent&) { return true; });
  engine::TextDef td;
  td.text = "Select Strike Point";
  td.font = g.customFont;
  td.fontSize = 20;
  td.align = engine::TextAlign::Center;
  auto* title = view.make<engine::Text>(eng.assets(), td);
  paintGold(*title);
  title->setPosition(cx, 24);
  auto* ball = gameSprite(app_, view, "whitepool");
  ball->setPosition(cx, cy);
  ball->id = "whitepool";
  if (g.strikePointBothAxes) {
    // Beyond half the ball's radius from its centre the tip slips off.
    auto* ring = view.make<engine::Circle>(POOL_RADIUS * 0.5);
    ring->setPosition(cx, cy);
    ring->setFillColor(0, 0, 0, 0);
    ring->setStrokeColor(0.85f, 0.2f, 0.2f, 0.6f);
    ring->setStrokeWidth(1.5);
    ring->id = "miscueRing";
  }
  dot_ = gameSprite(app_, view, "contactPoint");
  dot_->setPosition(cx, cy);
  ball->addTouchListener([this, cx, cy](const engine::TouchEvent& ev) {
    if (guided_ && step_ != "redCircle") return true;
    // Applies in each phase, so a plain tap places the dot too. A finger outside the ball leaves
    // the dot at its last position inside.
    if (std::hypot(ev.x - cx, ev.y - cy) < POOL_RADIUS) dot_->setPosition(ev.x, ev.y);
    if (guided_ && ev.phase == engine::TouchPhase::Began && guide_) guide_->setVisible(false);
    if (guided_ && ev.phase == engine::TouchPhase::Ended) {
      // Lifting the finger ends the first step even if the dot has not moved; from here on the
      // ball ignores touches.
      step_ = "ok";
      if (guide_) guide_->setVisible(true);
      pointGuideAtOk();
    }
    return true;
  });
  const double half = ball->width() / 2, below = cy + ball->height() / 2 + 24;
  auto* ok = gameSprite(app_, view, "ok");
  ok->setScale(0.6, 0.6);
  ok->setPosition(cx - half, below);
  ok->id = "ok";
  auto* cancel = gameSprite(app_, view, "close");
  cancel->setScale(0.6, 0.6);
  cancel->setPosition(cx + half, below);
  cancel->id = "cancel";
  ok_ = ok;
  ok->addTouchListener([this, ok, cy](const engine::TouchEvent& ev) {
    if (ev.phase == engine::TouchPhase::Began) {
      ev.setFocus(ok);
      okBeganY_ = ev.y;
      tint(*ok, 0.5f);
    } else if (ev.phase == engine::TouchPhase::Ended || ev.phase == engine::TouchPhase::Cancelled) {
      ev.setFocus(nullptr);
      tint(*ok, 1);
      // Only the start of the touch is tested, not where the finger lifts: with cy at 160 it must
      // have begun below y 264.
      if (ev.phase == engine::TouchPhase::Ended && ev.yStart - cy > 104) {
        if (guided_ && step_ != "ok") return true;
        takeDot();
        if (guided_) {
          if (guide_) guide_->setVisible(false);
          // Sent after takeDot, so the new offsets are already stored when listeners hear of it.
          app_.engine().events().dispatch("psOverlayHide");
        }
        close();
      }
    }
    return true;
  });
  cancel->addTouchListener([this, cancel](const engine::TouchEvent& ev) {
    if (ev.phase == engine::TouchPhase::Began) {
      ev.setFocus(cancel);
      tint(*cancel, 0.5f);
    } else if (ev.phase == engine::TouchPhase::Ended || ev.phase == engine::TouchPhase::Cancelled) {
      ev.setFocus(nullptr);
      tint(*cancel, 1);
      if (ev.phase == engine::TouchPhase::Ended && !guided_) {
        // Cancel keeps the dot's position just as OK does; it doesn't restore the earlier offsets.
        takeDot();
        close();
      }
    }
    return true;
  });
  // These still refer to the content of the previous opening, which show has removed, so they are
  // cleared even when this opening is not guided.
  guide_ = nullptr;
  dimmer_.reset();
  guideArrow_ = nullptr;
  guideText_ = nullptr;
  if (guided) {
    // Made last, so the guide is drawn over the ball and the buttons.
    guide_ = view.make<engine::Group>();
    dimmer_ = std::make_unique<HoleDimmer>(*guide_, eng.assets(), W, H, 0.5, wholeScreen(eng.stage()));
    dimmer_->setHole(cx, cy, 0.4, 0.4);
    auto* arrow = gameSprite(app_, *guide_, "arrow");
    arrow->setRotation(90);
    arrow->setPosition(cx, cy + ball->height() / 2 + 20);
    guideArrow_ = arrow;
    engine::TextDef gd;
    gd.text = "The red circle is striking point, drag it to anywhere you want!";
    gd.font = std::string(SYSTEM_FONT_BOLD);
    gd.fontSize = 14;
    gd.wrapWidth = 120;
    gd.align = engine::TextAlign::Center;
    guideText_ = guide_->make<engine::Text>(eng.assets(), gd);
    const auto a = arrow->contentBounds();
    const double textH = guideText_->contentBounds().height;
    // The text is placed by its centre, hence the half height. If the arrow ends at 270 and the
    // text is 50 high, 270 + 8 + 50 = 328 doesn't fit an H of 320, and the text goes to the side.
    if (a.y + a.height + 8 + textH <= H) {
      guideText_->setPosition(cx, a.y + a.height + 8 + textH / 2);
    } else {
      // A short screen has no room under the ball: the text stands in the
      // free strip right of the ball, level with its lower half.
      const double right = cx + ball->width() / 2;
      guideText_->setPosition(right + (W - right) / 2, cy + ball->height() / 4);
    }
  }
}

// Second step: the arrow turns down and stands 25 units above OK, the text
// above the arrow.
void PointSelOverlay::pointGuideAtOk() {
  if (guideArrow_ == nullptr || guideText_ == nullptr || ok_ == nullptr) return;
  const auto ok = ok_->contentBounds();
  // Takes the middle of the button's bounds on screen, which already include its 0.6 scale.
  if (dimmer_) dimmer_->setHole(ok.x + ok.width / 2, ok.y + ok.height / 2, 0.6, 0.6);
  guideArrow_->setRotation(-90);
  guideArrow_->setPosition(ok.x + ok.width / 2, ok.y - 25);
  guideText_->setText("Tap this button to confirm!");
  // Measured only now, since turning and moving the arrow and changing the text alter both bounds.
  // The text's lower edge ends up 8 units above the arrow.
  const auto a = guideArrow_->contentBounds();
  const double textH = guideText_->contentBounds().height;
  guideText_->setPosition(ok.x + ok.width / 2, a.y - 8 - textH / 2);
}

void PointSelOverlay::close() { app_.engine().scenes().hideOverlay(engine::Effect::Fade, 300); }

// The content stays in place after hiding; the next opening or destroy removes it.
void PointSelOverlay::hide(const engine::SceneEvent&) {}

void PointSelOverlay::destroy(const engine::SceneEvent& e) { app_.removeAll(*e.view); }

// Reports the dot's live position rather than the stored offsets, so the two can differ until a
// button is released. The hole appears only in guided mode.
void PointSelOverlay::dumpState(nlohmann::json& out) const {
  out["dotOffset"] = dotOffset();
  out["dotOffsetY"] = dotOffsetY();
  out["bothAxes"] = app_.g().strikePointBothAxes;
  out["guided"] = guided_;
  out["step"] = step_;
  if (dimmer_)
    out["hole"] = {
        {"x", dimmer_->x()}, {"y", dimmer_->y()}, {"scaleX", dimmer_->scaleX()}, {"scaleY", dimmer_->scaleY()}};
}

}  // namespace game
