/*
 * Runs the lead-in to an online match: a dark search screen with growing dots, then a versus
 * sequence in which two name boards slide in, "vs", "ready" and "go" play, and a callback starts
 * the match. The constructor builds the search screen; buildVersusGroup must have run before
 * showPlayerInfo, which uses the boards, names and dimmer unchecked. Timing is carried by one
 * repeating timer for the dots and by tweens whose completion callbacks chain the later steps.
 * stage_ and the two frame numbers record how far the sequence has come, and dump reports them.
 */
#include "game/online/match/online_intro.h"

#include <algorithm>
#include <cmath>

#include "engine/backend/engine.h"
#include "engine/core/easing.h"
#include "engine/display/group.h"
#include "engine/display/shapes.h"
#include "engine/display/sprite.h"
#include "engine/display/text.h"
#include "engine/display/tween_props.h"
#include "game/online/match/online_hud.h"
#include "game/online/profile/profile_kit.h"
#include "game/shell/screen_kit.h"
#include "game/shell/app.h"
#include "game/shell/screen_fill.h"
#include "game/table/view/table_scene.h"

namespace game {

using engine::Prop;

namespace {
constexpr double kDotsIntervalMs = 1000;
}  // namespace

// Builds the search screen alone; the versus pointers are still unset after this, which is why
// reset and dump test them.
OnlineIntro::OnlineIntro(App& app, engine::Group& view, std::string fakeName, std::function<void()> askLeave)
    : app_(app), engine_(app.engine()), fakeName_(std::move(fakeName)), askLeave_(std::move(askLeave)) {
  buildSearchOverlay(view);
}

std::weak_ptr<void> OnlineIntro::liveness() const { return searchOverlay_->liveness(); }

// Alpha goes back to 1 because hideSearch leaves the overlay faded to 0. The old timer is stopped
// first, or its id would be overwritten and two timers would add dots.
void OnlineIntro::showSearch(const std::string& tableLine) {
  tableText_->setText(tableLine);
  searchOverlay_->setAlpha(1);
  searchOverlay_->setVisible(true);
  stopDotsTimer();
  dotsTimer_ = engine_.timers().performWithDelay(
      kDotsIntervalMs, [this](const engine::Timers::Event&) { connectAnimDisplay(); }, 0, searchOverlay_->liveness());
}

// The dots stop at once, but the overlay stays visible, and its backdrop in place, through the 300
// ms fade. faded runs before the overlay is hidden and may be empty.
void OnlineIntro::hideSearch(std::function<void()> faded) {
  stopDotsTimer();
  engine::TweenDef fade;
  fade.timeMs = 300;
  fade.tag = kTableTweenTag;
  fade.onComplete = [this, faded = std::move(faded)] {
    if (faded) faded();
    searchOverlay_->setVisible(false);
  };
  engine::tweenTo(engine_.tweens(), *searchOverlay_, {{Prop::Alpha, 0}}, fade);
  searchTicks = 0;
}

const std::string& OnlineIntro::dots() const { return dotsText_->text(); }

// Makes the intro ready for another run: -1 marks a frame not reached yet, and the close button
// that showPlayerInfo hid is shown again.
void OnlineIntro::reset() {
  stage_.clear();
  startFrame_ = doneFrame_ = -1;
  if (close_) close_->setVisible(true);
}

// With the timer stopped, no later tick can put dots back into the cleared text.
void OnlineIntro::onHidden() {
  stopDotsTimer();
  searchTicks = 0;
  dotsText_->setText("");
  stage_.clear();
  startFrame_ = doneFrame_ = -1;
}

// Empty until buildVersusGroup has made the label.
std::string OnlineIntro::opponentBoardName() const { return rightName_ ? rightName_->text() : ""; }

void OnlineIntro::dump(nlohmann::json& out) const {
  out["searchTicks"] = searchTicks;
  out["dots"] = dotsText_ ? dotsText_->text() : "";
  out["searchTable"] = tableText_ ? tableText_->text() : "";
  out["intro"] = stage_;
  // The difference of the two frames is the length of the intro; done stays -1 while the first run
  // is under way.
  out["introFrames"] = {{"start", startFrame_}, {"done", doneFrame_}};
  out["closeVisible"] = close_ != nullptr && close_->isVisible();
  if (leftName_ && rightName_) {
    auto rect = [](const engine::DisplayObject& o) {
      const engine::Rect r = o.contentBounds();
      return nlohmann::json{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
    };
    out["versus"] = {{"myName", rect(*leftName_)},
                     {"myAvatar", rect(*leftAvatar_)},
                     {"opponentName", rect(*rightName_)},
                     {"opponentAvatar", rect(*rightAvatar_)}};
  }
}

void OnlineIntro::buildSearchOverlay(engine::Group& view) {
  const Globals& g = app_.g();
  searchOverlay_ = view.make<engine::Group>();
  searchOverlay_->id = "searchOverlay";
  const engine::Rect screen = wholeScreen(engine_.stage());  // letterbox bands included
  auto* dark = searchOverlay_->make<engine::RectShape>(screen.width, screen.height);
  dark->setFillColor(0, 0, 0, 0.8f);
  dark->setAnchor(0, 0);
  dark->setPosition(screen.x, screen.y);
  // Returning true consumes the touch, so nothing beneath the overlay reacts during the search.
  dark->addTouchListener([](const engine::TouchEvent&) { return true; });
  addTitle(app_, *searchOverlay_, "FIND AVAILABLE PLAYER", 24, g.W / 2.0, g.H / 2.0 - 90);
  addTitle(app_, *searchOverlay_, "PLEASE WAIT", 16, g.W / 2.0, g.H / 2.0 - 55);
  onlineArt(*searchOverlay_, app_.catalogue(), "phone")->setPosition(g.W / 2.0 - 90, g.H / 2.0 + 20);
  onlineArt(*searchOverlay_, app_.catalogue(), "phone")->setPosition(g.W / 2.0 + 90, g.H / 2.0 + 20);
  dotsText_ = addTitle(app_, *searchOverlay_, "", 24, g.W / 2.0, g.H / 2.0 + 20);
  dotsText_->id = "searchDots";
  tableText_ = addTitle(app_, *searchOverlay_, "", 14, g.W / 2.0, g.H / 2.0 + 80);
  tableText_->id = "searchTable";
}

void OnlineIntro::buildVersusGroup(engine::Group& view, engine::Group& hud) {
  const Globals& g = app_.g();
  const auto& c = app_.catalogue();
  versusGroup_ = view.make<engine::Group>();
  versusGroup_->id = "versusGroup";
  const engine::Rect screen = wholeScreen(engine_.stage());  // letterbox bands included
  auto* dim = versusGroup_->make<engine::RectShape>(screen.width, screen.height);
  dim->setFillColor(0, 0, 0, 1);
  dim->setAnchor(0, 0);
  dim->setPosition(screen.x, screen.y);
  // The fill is opaque and the object's own alpha does the dimming, so the tweens and the touch
  // test below share one value.
  dim->setAlpha(0);
  dim->id = "versusDimmer";
  // Swallows touches only while it is seen.
  dim->addTouchListener([dim](const engine::TouchEvent&) { return dim->alpha() > 0; });
  dimmer_ = dim;

  const double boardW = g.W / 2.0;
  leftParkX_ = -boardW / 2.0;
  rightParkX_ = g.W + boardW / 2.0;
  leftBoard_ = versusGroup_->make<engine::Group>();
  onlineArt(*leftBoard_, c, "playerInfoBoard");
  leftAvatar_ = onlineArt(*leftBoard_, c, "playerIMG1");
  // The avatars sit on the inner side of each board. With W 480, boardW is 240 and the offsets are
  // 70 and -70, so once the boards rest at x 0 and 480 the avatars stand at 70 and 410.
  leftAvatar_->setPosition(boardW / 2.0 - 50, 0);
  leftName_ = addTitle(app_, *leftBoard_, g.existData.userName.value_or("Guest"), 18, 0, 0);
  leftName_->id = "myName";
  leftBoard_->setPosition(leftParkX_, g.H / 2.0);
  rightBoard_ = versusGroup_->make<engine::Group>();
  onlineArt(*rightBoard_, c, "playerInfoBoard");
  rightAvatar_ = onlineArt(*rightBoard_, c, "playerIMG2");
  rightAvatar_->setPosition(-boardW / 2.0 + 50, 0);
  rightName_ = addTitle(app_, *rightBoard_, fakeName_, 18, 0, 0);
  rightName_->id = "opponentBoardName";
  placeVersusNames();
  // Parked wholly off screen: the board art is wider than half the screen.
  leftParkX_ = std::min(leftParkX_, -leftBoard_->contentBounds().width / 2.0 - 2);
  // Measured after placeVersusNames, so that the names are at their fitted size. With W 480 and
  // boards 300 wide, the left park moves from -120 to -152 and the right one from 600 to 632.
  rightParkX_ = std::max(rightParkX_, g.W + rightBoard_->contentBounds().width / 2.0 + 2);
  leftBoard_->setPosition(leftParkX_, g.H / 2.0);
  rightBoard_->setPosition(rightParkX_, g.H / 2.0);

  // The cast gives null when onlineArt had to return its empty group, so vs_, ready_ and go_ are
  // tested before use.
  auto mk = [&](const char* seq, double y) {
    auto* o = onlineArt(*versusGroup_, c, seq);
    o->setPosition(g.W / 2.0, y);
    o->setAlpha(0);
    return dynamic_cast<engine::Sprite*>(o);
  };
  vs_ = mk("vs", g.H / 2.0);
  ready_ = mk("ready", g.H / 4.0);
  go_ = mk("go", g.H / 4.0);
  // The small scale from which grow brings them up to full size.
  for (auto* s : {ready_, go_})
    if (s) s->setScale(0.1, 0.1);

  // Small, as the other screens' close buttons: the 68-unit art centred
  // 24 units in would hang off the corner.
  auto* close = onlineArt(*versusGroup_, c, "close");
  fitInside(*close, 34, 34);
  close->setPosition(24, 24);
  close->addTouchListener([this, close](const engine::TouchEvent& e) {
    if (e.phase == engine::TouchPhase::Began) e.setFocus(close);
    if (e.phase == engine::TouchPhase::Ended || e.phase == engine::TouchPhase::Cancelled) {
      e.setFocus(nullptr);
      if (e.phase == engine::TouchPhase::Ended && askLeave_) askLeave_();
    }
    return true;
  });
  close_ = dynamic_cast<engine::Sprite*>(close);

  // This label belongs to the hud, not to the versus group, so it stays in place when the boards
  // slide away.
  opponentLabel_ = addTitle(app_, hud, fakeName_, 14, g.W - 90, 14);
  opponentLabel_->id = "opponentName";
}

void OnlineIntro::placeVersusNames() {
  // The boards stop centred on the screen's edges, so only their inner
  // halves are seen, and the avatar fills those from top to bottom: beside
  // it a name ran off the screen. Under it, centred on it, a name may be as
  // wide as twice the avatar's distance from the edge, less a margin.
  for (auto [name, avatar] : {std::pair{leftName_, leftAvatar_}, std::pair{rightName_, rightAvatar_}}) {
    // Back to full size first, or a short name that follows a long one would stay shrunk.
    name->setScale(1, 1);
    // With an avatar 70 units from the centre, room is 132, and a name 198 wide is scaled to two
    // thirds. The test for room > 0 keeps the scale from becoming zero or negative.
    const double room = 2 * std::abs(avatar->x()) - 8;
    if (name->width() > room && room > 0) name->setScale(room / name->width(), room / name->width());
    // Clear of the board's frame, which runs a little below the avatar.
    name->setPosition(avatar->x(), avatar->height() / 2 + 12 + name->height() * name->yScale() / 2);
  }
}

// An id of 0 means no timer is running, so this may be called at any time, even twice in a row.
void OnlineIntro::stopDotsTimer() {
  if (dotsTimer_ != 0) engine_.timers().cancel(dotsTimer_);
  dotsTimer_ = 0;
}

void OnlineIntro::connectAnimDisplay() {
  ++searchTicks;
  ticking(searchTicks);
}

void OnlineIntro::ticking(int count) {
  if (count < 0) return;
  // Ticks 1 to 6 build up one to six dots, tick 7 clears them and tick 8 starts again with one.
  if (count % 7 == 0)
    dotsText_->setText("");
  else
    dotsText_->setText(dotsText_->text() + ".");
}

// Plays the versus sequence and keeps done for finishIntro to call at its end. stage_ moves from
// "vs" through "ready" and "go" to "done".
void OnlineIntro::showPlayerInfo(const std::optional<std::string>& opponent, std::function<void()> done) {
  done_ = std::move(done);
  const Globals& g = app_.g();
  stage_ = "vs";
  startFrame_ = engine_.loop().frameCount();
  engine::TweenDef slide;
  slide.timeMs = 500;
  slide.easing = engine::easing::outExpo;
  slide.tag = kTableTweenTag;
  // The targets are board centres, so each board comes to rest half on the screen, at its left or
  // right edge.
  engine::tweenTo(engine_.tweens(), *leftBoard_, {{Prop::X, 0}}, slide);
  engine::tweenTo(engine_.tweens(), *rightBoard_, {{Prop::X, static_cast<double>(g.W)}}, slide);
  engine::TweenDef dim;
  dim.timeMs = 500;
  dim.tag = kTableTweenTag;
  engine::tweenTo(engine_.tweens(), *dimmer_, {{Prop::Alpha, 0.5}}, dim);
  if (vs_) {
    // Set on each run, because the last one left the scale at 1. The 500 ms delay lets the boards
    // arrive first; "vs" has landed by 800 ms, before "ready" starts to grow at 1200.
    vs_->setScale(5, 5);
    engine::TweenDef in;
    in.timeMs = 300;
    in.delayMs = 500;
    in.tag = kTableTweenTag;
    engine::tweenTo(engine_.tweens(), *vs_, {{Prop::Alpha, 1}, {Prop::XScale, 1}, {Prop::YScale, 1}}, in);
  }
  if (close_) close_->setVisible(false);
  if (opponent) {
    rightName_->setText(*opponent);
    opponentLabel_->setText(*opponent);
  } else {
    // Without a name from the caller, the hud label copies the board, so both show the same
    // opponent.
    opponentLabel_->setText(rightName_->text());
  }
  // Must follow the text change, as the fitted scale depends on the new name's width.
  placeVersusNames();

  // ready grows (1200 ms delay + 600), shrinks away (100 + 400), go grows
  // (600) and shrinks away (400): the clock starts 3300 ms after the fade.
  auto grow = [this](engine::DisplayObject& o, double delay, std::function<void()> then) {
    engine::TweenDef d;
    d.timeMs = 600;
    d.delayMs = delay;
    d.tag = kTableTweenTag;
    d.onComplete = std::move(then);
    engine::tweenTo(engine_.tweens(), o, {{Prop::Alpha, 1}, {Prop::XScale, 1}, {Prop::YScale, 1}}, d);
  };
  auto vanish = [this](engine::DisplayObject& o, double delay, std::function<void()> then) {
    engine::TweenDef d;
    d.timeMs = 400;
    d.delayMs = delay;
    d.tag = kTableTweenTag;
    d.onComplete = std::move(then);
    engine::tweenTo(engine_.tweens(), o, {{Prop::Alpha, 0}, {Prop::XScale, 0.8}, {Prop::YScale, 0.8}}, d);
  };
  // Stand-ins when the art lacks a frame keep the same timing.
  engine::DisplayObject& readyObj = ready_ ? static_cast<engine::DisplayObject&>(*ready_) : *dimmer_;
  engine::DisplayObject& goObj = go_ ? static_cast<engine::DisplayObject&>(*go_) : *dimmer_;
  // Each stage is set when its word has finished growing: "ready" at 1800 ms, "go" at 2900. The
  // nested callbacks hold copies of grow and vanish because they run after this function has
  // returned.
  grow(readyObj, 1200, [this, &readyObj, &goObj, grow, vanish] {
    stage_ = "ready";
    app_.playSound(app_.catalogue().readySFX);
    vanish(readyObj, 100, [this, &readyObj, &goObj, grow, vanish] {
      // vanish ends at scale 0.8, so the word is made small again for the next intro; finishIntro
      // does the same for "go".
      readyObj.setScale(0.1, 0.1);
      grow(goObj, 0, [this, &goObj, vanish] {
        stage_ = "go";
        vanish(goObj, 0, [this] { finishIntro(); });
      });
    });
  });
}

// Sends everything off again, but does not wait for it: done_ runs now, while the boards and the
// dimmer take another 500 ms. Until its alpha reaches 0, the dimmer still swallows touches.
void OnlineIntro::finishIntro() {
  if (go_) go_->setScale(0.1, 0.1);
  engine::TweenDef slide;
  slide.timeMs = 500;
  slide.easing = engine::easing::outExpo;
  slide.tag = kTableTweenTag;
  engine::tweenTo(engine_.tweens(), *leftBoard_, {{Prop::X, leftParkX_}}, slide);
  engine::tweenTo(engine_.tweens(), *rightBoard_, {{Prop::X, rightParkX_}}, slide);
  engine::TweenDef dim;
  dim.timeMs = 500;
  dim.tag = kTableTweenTag;
  engine::tweenTo(engine_.tweens(), *dimmer_, {{Prop::Alpha, 0}}, dim);
  if (vs_) {
    engine::TweenDef out;
    out.timeMs = 300;
    out.easing = engine::easing::outExpo;
    out.tag = kTableTweenTag;
    engine::tweenTo(engine_.tweens(), *vs_, {{Prop::Alpha, 0}}, out);
  }
  // Stage and frame are set before done_ is called, so code run from it already sees the intro as
  // finished.
  stage_ = "done";
  doneFrame_ = engine_.loop().frameCount();
  if (done_) done_();
}

}  // namespace game
