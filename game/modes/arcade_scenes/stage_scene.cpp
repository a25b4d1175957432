/*
 * Lets the player leaf sideways through the stages and pick one. The page pictures stand one
 * screen width apart on a strip; swipes and arrow taps both end in nextPage or prevPage, which
 * slide the strip, restyle the pages and hide the arrow that leads nowhere. page_ counts from 1
 * and becomes currStage when the middle of the screen is tapped. The arrows pulse on a timer that
 * starts as the scene is about to show and stops once it is hidden.
 */
#include "game/modes/arcade_scenes/stage_scene.h"

#include <cmath>
#include <string>

#include "engine/backend/engine.h"
#include "engine/core/easing.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/text.h"
#include "engine/display/tween_props.h"
#include "engine/ui/button.h"
#include "game/modes/arcade/level_data.h"
#include "game/shell/screen_kit.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"
#include "game/shell/screen_fill.h"

namespace game {

namespace {
// Shared by the strip and the page pictures, so that a page grows at the same pace as it slides
// in.
engine::TweenDef slide() {
  engine::TweenDef d;
  d.timeMs = 800;
  d.easing = engine::easing::outExpo;
  return d;
}
}  // namespace

// d is the finger's way along x: moving left is negative and leads to the next page. A distance of
// exactly kSwipeMin is not enough, and a swipe beyond the first or last page stays where it is.
SwipeResult swipeResult(double d, int page) {
  if (d < -kSwipeMin && page < game::arcade::PAGE_NUM) return SwipeResult::NextPage;
  if (d > kSwipeMin && page > 1) return SwipeResult::PrevPage;
  return SwipeResult::Stay;
}

StageScene::StageScene(App& app) : app_(app), backKey_(app) {}

void StageScene::create(const engine::SceneEvent&) {
  engine::Group& view = *this->view();
  auto& eng = app_.engine();
  const Globals& g = app_.g();
  const double W = g.W, H = g.H;
  // The background has to remain the view's first child, because onTouch gives the touch focus to
  // child 0.
  auto* bg = view.make<engine::Image>(eng.assets().image("IMG/stageBG.jpg"));
  coverScreen(*bg, eng.stage());
  bg->id = "stageBG";
  bg->addTouchListener([this](const engine::TouchEvent& e) { return onTouch(e); });
  strip_ = view.make<engine::Group>();
  for (int i = 1; i <= game::arcade::PAGE_NUM; ++i) {
    auto* p = strip_->make<engine::Image>(eng.assets().image("IMG/level" + std::to_string(i) + ".png"), 320, 180);
    // Page i is centred when the strip stands at -(i - 1) * W. For W = 480, page 3 lies at 1200
    // and a strip at -960 brings it to 240.
    p->setPosition(W / 2 + (i - 1) * W, H / 2);
    p->id = "page" + std::to_string(i);
    p->setScale(0.6, 0.6);
    p->setAlpha(0.6);
    pages_[static_cast<std::size_t>(i - 1)] = p;
  }
  engine::TextDef d;
  d.font = g.customFont;
  d.fontSize = 32;
  d.text = "STAGE 1";
  titleShadow_ = view.make<engine::Text>(eng.assets(), d);
  titleShadow_->setFillColor(0, 0, 0, 1);
  titleShadow_->setPosition(W / 2 + 4, 30 + 4);
  titleShadow_->id = "titleShadow";
  title_ = view.make<engine::Text>(eng.assets(), d);
  title_->setFillGradient(engine::Color{0.94f, 0.8f, 0.5f, 1}, engine::Color{0.7f, 0.4f, 0.2f, 1});
  title_->setPosition(W / 2, 30);
  title_->id = "title";
  const auto& c = app_.catalogue();
  for (int i = 0; i < game::arcade::PAGE_NUM; ++i) {
    auto* ind = addSprite(view, c.gameSheet, c.gameSequenceData, "pageIndicator");
    // Spreads the dots evenly around the middle: three pages would give offsets of -1, 0 and 1
    // times IND_PAD. Dividing by 2.0 keeps the half step that an even number of pages needs.
    ind->setPosition(W / 2 + (i - (game::arcade::PAGE_NUM - 1) / 2.0) * IND_PAD, H - 24);
    ind->setAlpha(0.4);
    ind->id = "indicator" + std::to_string(i + 1);
    indicators_[static_cast<std::size_t>(i)] = ind;
  }
  auto* left = view.make<engine::Image>(eng.assets().image("IMG/shareIMG/back.png"));
  auto* right = view.make<engine::Image>(eng.assets().image("IMG/shareIMG/back.png"));
  left->setPosition(8 + left->contentBounds().width / 2, H / 2);
  right->setPosition(W - 8 - right->contentBounds().width / 2, H / 2);
  // Mirrors the same picture. Whatever scales this arrow later has to keep the minus sign, or it
  // would point left.
  right->setScale(-1, 1);
  left->id = "leftArrow";
  right->id = "rightArrow";
  engine::ui::makePressable(
      *left, [](bool) {}, [this] { prevPage(); });
  engine::ui::makePressable(
      *right, [](bool) {}, [this] { nextPage(); });
  leftArrow_ = left;
  rightArrow_ = right;
  auto* back = addSprite(view, c.buttonSheet, c.buttonSequenceData, "back");
  back->setScale(0.7, 0.7);
  const auto bb = back->contentBounds();
  back->setPosition(12 + bb.width / 2, 12 + bb.height / 2);
  back->id = "back";
  makeSpriteButton(*back, [this] {
    app_.playSound(app_.catalogue().clickSFX);
    gotoSceneIfBuilt(app_, "modeScene", {engine::Effect::Fade, 500, {}});
  });
  // The first page stands forward; the rest follow the page kept later.
  markPage(1, true);
  // Set directly as well, since markPage merely starts a tween towards these values and the page
  // would otherwise be seen growing.
  pages_[0]->setScale(0.9, 0.9);
  pages_[0]->setAlpha(0.9);
  hideLeftArrow();
}

// The shadow is a text of its own and has to change along with the title.
void StageScene::changeLevelIndex(int n) {
  title_->setText("STAGE " + std::to_string(n));
  titleShadow_->setText(title_->text());
}

// A hidden arrow is not hit, so it does not react either.
void StageScene::showLeftArrow() { leftArrow_->setVisible(true); }
void StageScene::hideLeftArrow() { leftArrow_->setVisible(false); }
void StageScene::showRightArrow() { rightArrow_->setVisible(true); }
void StageScene::hideRightArrow() { rightArrow_->setVisible(false); }

// Plays one pulse on both arrows: to kArrowPulseScale and back to full size, kArrowPulseHalfMs
// each way.
void StageScene::pulseArrows() {
  auto& tweens = app_.engine().tweens();
  for (engine::DisplayObject* a : {leftArrow_, rightArrow_}) {
    // The right arrow is the left one mirrored: its x scale keeps the sign.
    const double sx = a == rightArrow_ ? -1 : 1;
    // Ends a pulse that is still running, so two tweens do not pull at the same scale.
    tweens.cancelTarget(a->liveness());
    engine::TweenDef down;
    down.timeMs = kArrowPulseHalfMs;
    down.onComplete = [this, a, sx] {
      engine::TweenDef up;
      up.timeMs = kArrowPulseHalfMs;
      engine::tweenTo(app_.engine().tweens(), *a, {{engine::Prop::XScale, sx}, {engine::Prop::YScale, 1}}, up);
    };
    engine::tweenTo(tweens, *a,
                    {{engine::Prop::XScale, sx * kArrowPulseScale}, {engine::Prop::YScale, kArrowPulseScale}}, down);
  }
}

// Stops first, so a repeated call leaves one timer running instead of two.
void StageScene::arrowStartScaling() {
  arrowStopScaling();
  pulseTimer_ = app_.engine().timers().performWithDelay(
      kArrowPulseEveryMs, [this](const engine::Timers::Event&) { pulseArrows(); }, 0, view()->liveness());
}

// May be called with no pulse running. The scales are set back by hand because a cancelled tween
// leaves an arrow at whatever size it had reached.
void StageScene::arrowStopScaling() {
  auto& eng = app_.engine();
  if (pulseTimer_ != 0) eng.timers().cancel(pulseTimer_);
  pulseTimer_ = 0;
  eng.tweens().cancelTarget(leftArrow_->liveness());
  eng.tweens().cancelTarget(rightArrow_->liveness());
  leftArrow_->setScale(1, 1);
  rightArrow_->setScale(-1, 1);
}

// Brings a page forward or sends it back. The dot changes at once, while the picture's size and
// opacity follow in the shared slide.
void StageScene::markPage(int page, bool current) {
  auto& tweens = app_.engine().tweens();
  auto* img = pages_[static_cast<std::size_t>(page - 1)];
  indicators_[static_cast<std::size_t>(page - 1)]->setAlpha(current ? 1 : 0.4);
  const double s = current ? 0.9 : 0.6;
  engine::tweenTo(tweens, *img,
                  {{engine::Prop::XScale, s}, {engine::Prop::YScale, s}, {engine::Prop::Alpha, current ? 1.0 : 0.6}},
                  slide());
}

// tween holds the id of the strip's last slide, 0 for none. The old slide is cancelled first, or
// both would move the strip's x.
void StageScene::settleStrip(double x) {
  auto& tweens = app_.engine().tweens();
  if (tween != 0) tweens.cancel(tween);
  tween = engine::tweenTo(tweens, *strip_, {{engine::Prop::X, x}}, slide());
}

void StageScene::nextPage() {
  if (page_ >= game::arcade::PAGE_NUM) return;
  // Uses the old page number, so it must come before the increment: from page 1 with W = 480 the
  // strip goes to -480, where page 2 is centred.
  settleStrip(-app_.g().W * page_);
  markPage(page_, false);
  ++page_;
  markPage(page_, true);
  changeLevelIndex(page_);
  if (page_ == game::arcade::PAGE_NUM) hideRightArrow();
  if (page_ > 1) showLeftArrow();
}

void StageScene::prevPage() {
  if (page_ <= 1) return;
  // Also counted from the old page number: from page 3 with W = 480 the target is -480 * 1, the
  // place of page 2.
  settleStrip(-app_.g().W * (page_ - 2));
  markPage(page_, false);
  --page_;
  markPage(page_, true);
  changeLevelIndex(page_);
  if (page_ == 1) hideLeftArrow();
  if (page_ < game::arcade::PAGE_NUM) showRightArrow();
}

// Follows one touch from start to end. startPos stays fixed to measure the whole swipe, prevPos
// moves along with the finger, and initPos is where the strip returns when the page does not
// change.
bool StageScene::onTouch(const engine::TouchEvent& e) {
  using engine::TouchPhase;
  switch (e.phase) {
    case TouchPhase::Began:
      e.setFocus(view()->child(0));
      isFocus = true;
      startPos = prevPos = e.x;
      initPos = strip_->x();
      return true;
    case TouchPhase::Moved:
      // Ignores movement that did not begin with a touch on this background.
      if (!isFocus) return true;
      // The finger takes over from a slide still under way, which would otherwise keep moving the
      // strip against it.
      if (tween != 0) app_.engine().tweens().cancel(tween);
      tween = 0;
      // Moves by the way since the last event, so the strip starts from where it stands instead of
      // jumping to the finger.
      strip_->setPosition(strip_->x() + (e.x - prevPos), strip_->y());
      prevPos = e.x;
      return true;
    case TouchPhase::Ended: {
      if (!isFocus) return true;
      const SwipeResult r = swipeResult(e.x - startPos, page_);
      if (r == SwipeResult::NextPage)
        nextPage();
      else if (r == SwipeResult::PrevPage)
        prevPage();
      else
        settleStrip(initPos);
      e.setFocus(nullptr);
      isFocus = false;
      const double W = app_.g().W;
      // A tap needs the finger to lift at exactly the x where it landed, no further than
      // kTapZoneHalf from the middle. The distance is then 0, so swipeResult has kept the page and
      // page_ is the one in front.
      if (e.x == startPos && std::fabs(startPos - W / 2) <= kTapZoneHalf) {
        app_.playSound(app_.catalogue().clickSFX);
        // Stored before the change of scene, as the level scene reads it to choose which record to
        // show.
        app_.g().currStage = page_;
        gotoSceneIfBuilt(app_, "levelScene", {engine::Effect::Fade, 500, {}});
      }
      return true;
    }
    case TouchPhase::Cancelled:
      e.setFocus(nullptr);
      isFocus = false;
      // An interrupted touch neither turns the page nor counts as a tap; the strip slides back to
      // where the touch found it.
      settleStrip(initPos);
      return true;
  }
  return true;
}

void StageScene::show(const engine::SceneEvent& e) {
  // The arrows already pulse while the scene comes in, but the back key waits until it is fully
  // shown.
  if (e.phase == engine::ScenePhase::Will) {
    arrowStartScaling();
    return;
  }
  backKey_.listen(
      [this] {
        gotoSceneIfBuilt(app_, "modeScene", {engine::Effect::Fade, 500, {}});
        return true;
      },
      view()->liveness());
}

void StageScene::hide(const engine::SceneEvent& e) {
  // The reverse of show: the back key is given up as the scene starts to leave, the pulse once it
  // is out of sight.
  if (e.phase == engine::ScenePhase::Did) {
    arrowStopScaling();
    return;
  }
  backKey_.stop();
}

// The null tests let this run before create has built the scene. The right arrow's scale is
// reported with its sign, so at rest the pair reads 1 and -1.
void StageScene::dumpState(nlohmann::json& out) const {
  out["page"] = page_;
  out["stripX"] = strip_ ? strip_->x() : 0;
  out["title"] = title_ ? title_->text() : "";
  out["titleShadow"] = titleShadow_ ? titleShadow_->text() : "";
  out["arrowScale"] = {leftArrow_ ? leftArrow_->xScale() : 0, rightArrow_ ? rightArrow_->xScale() : 0};
  out["arrowsShown"] = {leftArrow_ && leftArrow_->isVisible(), rightArrow_ && rightArrow_->isVisible()};
}

}  // namespace game
