/*
 * Plays out the result of a finished arcade level as a timed sequence. The Will phase of show
 * reads the level's figures, rates them at once and puts the display back to its starting state
 * with the bare score. The Did phase starts a timer, and rate() then swaps in the total and drops
 * the first star. Each landing starts the next through its tween's completion, and the last one
 * stores the rating, lets the buttons act and slides the bar up. hide cancels whatever part of
 * that chain is still running, so a later visit starts from rest.
 */
#include "game/modes/arcade_scenes/statistics_scene.h"
#include "game/modes/arcade_scenes/level_scene.h"

#include <algorithm>
#include <vector>

#include "engine/backend/engine.h"
#include "engine/core/easing.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/particle_emitter.h"
#include "engine/display/sprite.h"
#include "engine/display/text.h"
#include "engine/display/tween_props.h"
#include "game/shell/overlay_parts.h"
#include "game/shell/screen_kit.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"
#include "game/shell/screen_fill.h"
#include "game/shell/paint.h"

namespace game {

using engine::Prop;

namespace {
constexpr double kTitleSize = 32;
constexpr double kLineSize = 20;
constexpr double kStarStartScale = 8;
constexpr double kMusicRestartMs = 600;
constexpr double kSideMargin = 8;
}  // namespace

// Writes through both pointers unchecked, so it needs a struct already filled by shadowedText. For
// the three lines that means after create.
void ShadowedText::setText(const std::string& t) {
  text->setText(t);
  shadow->setText(t);
}

StatisticsScene::StatisticsScene(App& app) : app_(app) {}

// The shadow is made before the text so that the text draws over it. Both come from the same
// TextDef, and only the gold paint, the alpha and the offset set them apart.
ShadowedText StatisticsScene::shadowedText(engine::Group& parent, const std::string& text, double size, double dx,
                                           double dy, double shadowAlpha, const std::string& id) {
  engine::TextDef d;
  d.font = app_.g().customFont;
  d.fontSize = size;
  d.text = text;
  ShadowedText st;
  st.shadow = parent.make<engine::Text>(app_.engine().assets(), d);
  st.shadow->setFillColor(0, 0, 0, 1);
  st.shadow->setAlpha(shadowAlpha);
  st.shadow->id = id + "Shadow";
  st.text = parent.make<engine::Text>(app_.engine().assets(), d);
  paintGold(*st.text);
  st.text->id = id;
  st.shadow->setPosition(dx, dy);  // placed with the text by the caller
  return st;
}

void StatisticsScene::create(const engine::SceneEvent&) {
  engine::Group& view = *this->view();
  auto& eng = app_.engine();
  const Globals& g = app_.g();
  const double W = g.W, H = g.H, cx = W / 2, cy = H / 2;
  auto* bg = view.make<engine::Image>(
      eng.assets().image(levelBackgroundFor(eng.stage().pixelWidth(), eng.stage().pixelHeight())));
  coverScreen(*bg, eng.stage());
  particles_ = view.make<engine::ParticleEmitter>(
      eng.assets(), eng.random(),
      engine::EmitterDef::fromJson(eng.assets().loadJson("air_stars.json"), "air_stars.json"));
  particles_->setPosition(cx, H);
  particles_->pause();

  // Expects the shadow's position to hold just its offset and adds the final point to it: the
  // title's offset (3, 4) placed at (cx, 30) puts its shadow at (cx + 3, 34). A second call on the
  // same text would add to an absolute position and throw the shadow far off.
  auto place = [](ShadowedText& t, double x, double y) {
    t.shadow->setPosition(x + t.shadow->x(), y + t.shadow->y());
    t.text->setPosition(x, y);
  };
  ShadowedText title = shadowedText(view, "COMPLETE!", kTitleSize, 3, 4, 1, "title");
  place(title, cx, 30);

  auto* panel = sheetSprite(app_, view, "pauseBg");
  panel->setPosition(cx, cy);
  panel->setAlpha(0.7);
  const double pw = panel->width(), ph = panel->height();
  const double left = cx - pw / 3;
  cueLine_ = shadowedText(view, "Remaining Cue: ", kLineSize, 3, 3, 0.8, "cueLine");
  accuracyLine_ = shadowedText(view, "Accuracy: ", kLineSize, 3, 3, 0.8, "accuracyLine");
  scoreLine_ = shadowedText(view, "Score: ", kLineSize, 3, 3, 0.8, "scoreLine");
  const double ys[] = {cy - ph / 6, cy, cy + ph / 6};
  ShadowedText* lines[] = {&cueLine_, &accuracyLine_, &scoreLine_};
  for (int i = 0; i < 3; ++i) {
    // Anchored at the left edge, a line keeps its start at `left` while setCue, setAccuracy and
    // setScore change its length.
    lines[i]->text->setAnchor(0, 0.5);
    lines[i]->shadow->setAnchor(0, 0.5);
    place(*lines[i], left, ys[i]);
  }
  for (int i = 0; i < 3; ++i) {
    auto* star = sheetSprite(app_, view, "star");
    // The stars stand a quarter of the panel's width apart around the centre. Vertically they
    // clear the score line: half its font size, a gap of 4, then half the star's own height.
    star->setPosition(cx + (i - 1) * pw / 4, ys[2] + kLineSize / 2 + 4 + star->height() / 2);
    star->id = "star" + std::to_string(i + 1);
    star->setVisible(false);
    stars_[static_cast<std::size_t>(i)] = star;
  }

  // The bar: continue in the middle, replay left, back right. Narrow screens
  // take it smaller so all three stay on the screen.
  bar_ = view.make<engine::Group>();
  const double span = 3 * kStatButtonWidth + 2 * kStatButtonGap;
  // The full bar is 3 * 166 + 2 * 20 = 538 wide. At W = 320 there is room for 304, so k is about
  // 0.565; from W = 554 up it stays 1.
  const double k = std::min(1.0, (W - 2 * kSideMargin) / span);
  bar_->setScale(k, k);
  struct Button {
    const char* seq;
    const char* id;
    double slot;
    void (StatisticsScene::*action)();
  };
  const Button buttons[] = {{"replay", "replay", -1, &StatisticsScene::replay},
                            {"continue", "continue", 0, &StatisticsScene::continueLevel},
                            {"backToMenu", "back", 1, &StatisticsScene::backToMenu}};
  // The three labels share one scale, the one that makes the widest fill its
  // slot, so they keep their art's proportions and stand equally high.
  double widest = 0;
  std::vector<engine::Sprite*> sprites;
  for (const Button& b : buttons) {
    sprites.push_back(sheetSprite(app_, *bar_, b.seq));
    widest = std::max(widest, sprites.back()->width());
  }
  const double art = widest > 0 ? kStatButtonWidth / widest : 1;
  for (std::size_t n = 0; n < sprites.size(); ++n) {
    const Button& b = buttons[n];
    auto* s = sprites[n];
    s->setScale(art, art);
    // Positions are in the bar's own units, before k: slots -1, 0 and 1 give -186, 0 and 186.
    s->setPosition(b.slot * (kStatButtonWidth + kStatButtonGap), 0);
    s->id = b.id;
    // Copied out because the callback outlives `buttons`, which is local to create.
    auto action = b.action;
    pressable(
        app_, *s,
        [this, action] {
          if (buttonsReady_) (this->*action)();
        },
        true);
  }
  double tallest = 0;
  for (auto* s : sprites) tallest = std::max(tallest, s->height() * art);
  // Up, the bar's lower edge is 12 above the bottom; down, its upper edge is 12 below it. With H =
  // 480 and a scaled height of 40, barY_ is 448 and barDown_ 64, so it waits at 512 with its top
  // at 492.
  barY_ = H - 12 - k * tallest / 2;
  barDown_ = k * tallest + 24;
  bar_->setPosition(cx, barY_ + barDown_);
}

void StatisticsScene::setCue(int n) { cueLine_.setText("Remaining Cue: " + std::to_string(n)); }

void StatisticsScene::setAccuracy(const std::string& accuracy) {
  accuracyLine_.setText("Accuracy: " + std::to_string(game::arcade::accuracyPercent(accuracy)) + "%");
}

void StatisticsScene::setScore(int n) { scoreLine_.setText("Score: " + std::to_string(n)); }

// The tween is cancelled before the star is touched, since a landing still in flight would go on
// scaling it and then call starLanded. The scale returns to 1 because an interrupted landing
// leaves it somewhere between 8 and 1.
void StatisticsScene::starsReset() {
  auto& tweens = app_.engine().tweens();
  for (auto* s : stars_) {
    tweens.cancelTarget(s->liveness());
    s->setVisible(false);
    s->setScale(1, 1);
  }
}

void StatisticsScene::starParticleStart() { particles_->start(); }
void StatisticsScene::starParticlePause() { particles_->pause(); }

void StatisticsScene::show(const engine::SceneEvent& e) {
  const Globals& g = app_.g();
  if (e.phase == engine::ScenePhase::Will) {
    const auto& p = e.params;
    // A missing stage or level falls back to the current one in the globals, and missing figures
    // count as zero.
    stage_ = p.value("stage", g.currStage);
    level_ = p.value("level", g.currLevel);
    score_ = p.value("score", 0);
    remainingCue_ = p.value("remainingCue", 0);
    accuracy_ = p.value("accuracy", std::string("0"));
    balls_ = p.value("balls", 0);
    // Rated here but not yet shown: the score line below gets the bare score, and the total waits
    // for rate().
    rating_ = game::arcade::rateLevel(score_, remainingCue_, accuracy_, balls_);
    base_ = rating_.base;
    starsLanded_ = 0;
    buttonsReady_ = false;
    ratingStored_ = false;
    starsReset();
    starParticleStart();
    setCue(remainingCue_);
    setAccuracy(accuracy_);
    setScore(score_);
    // A slide still running would overwrite the position set on the next line.
    app_.engine().tweens().cancelTarget(bar_->liveness());
    bar_->setPosition(bar_->x(), barY_ + barDown_);
    return;
  }
  // Tied to the view's liveness as well as to rateTimer_. The callback clears the id first, so
  // hide does not cancel a timer that has already fired.
  rateTimer_ = app_.engine().timers().performWithDelay(
      kRatingDelayMs,
      [this](const engine::Timers::Event&) {
        rateTimer_ = 0;
        rate();
      },
      1, view()->liveness());
}

// Needs rating_.stars between 1 and 3, as it indexes stars_ and the first star lands without a
// check. The earned stars are enlarged while hidden, so each appears at eight times its size when
// its turn comes.
void StatisticsScene::rate() {
  setScore(rating_.total);
  for (int i = 0; i < rating_.stars; ++i)
    stars_[static_cast<std::size_t>(i)]->setScale(kStarStartScale, kStarStartScale);
  landStar(0);
}

// Shrinks one star to normal size and hands on to starLanded. With three stars the bar starts to
// rise 800 + 3 * 500 = 2300 ms after the Did phase and stands at 2600.
void StatisticsScene::landStar(int i) {
  engine::Sprite* star = stars_[static_cast<std::size_t>(i)];
  star->setVisible(true);
  engine::TweenDef d;
  d.timeMs = kStarLandMs;
  d.onComplete = [this, i] { starLanded(i); };
  engine::tweenTo(app_.engine().tweens(), *star, {{Prop::XScale, 1}, {Prop::YScale, 1}}, d);
}

void StatisticsScene::starLanded(int i) {
  engine::Sprite* star = stars_[static_cast<std::size_t>(i)];
  const auto& cat = app_.catalogue();
  app_.playSound(cat.bombSFX);
  app_.explosionEffect(star->x(), star->y());
  star->toFront();
  ++starsLanded_;
  // With two stars, i = 0 goes on to star 1, and i = 1 falls through to the ending below.
  if (i + 1 < rating_.stars) {
    landStar(i + 1);
    return;
  }
  app_.playSound(cat.winSFX);
  // Stored before the buttons act, so none of them can leave the screen with the rating unsaved.
  // buttonsReady_ turns true as the bar starts to rise, not when it stops.
  storeRating();
  buttonsReady_ = true;
  engine::TweenDef d;
  d.timeMs = kBarSlideMs;
  d.easing = engine::easing::outExpo;
  engine::tweenTo(app_.engine().tweens(), *bar_, {{Prop::Y, barY_}}, d);
}

void StatisticsScene::storeRating() {
  game::arcade::storeBestRating(app_.g().existData, stage_, level_, rating_.stars, app_.store());
  ratingStored_ = true;
}

void StatisticsScene::restartMusic(bool game) {
  playMusicAfter(app_, game ? app_.catalogue().bgMusic : app_.catalogue().menuMusic, kMusicRestartMs);
}

void StatisticsScene::continueLevel() {
  Globals& g = app_.g();
  g.currStage = stage_;
  // Qualified because this method has the same name and would hide the free function. The stage
  // stays as it was; only the level is worked out anew.
  g.currLevel = game::arcade::continueLevel(level_);
  restartMusic(true);
  app_.engine().scenes().gotoScene("composerCanvas", {engine::Effect::Fade, 300, {}});
}

// Restores the stage and level this screen was shown for, then names gameScene3 as the next scene,
// which continueLevel does not.
void StatisticsScene::replay() {
  Globals& g = app_.g();
  g.currStage = stage_;
  g.currLevel = level_;
  restartMusic(true);
  app_.engine().scenes().gotoScene("composerCanvas", {engine::Effect::Fade, 300, {{"nextScene", "gameScene3"}}});
}

void StatisticsScene::backToMenu() {
  restartMusic(false);
  gotoSceneIfBuilt(app_, "menuScene", {engine::Effect::Fade, 300, {}});
}

void StatisticsScene::hide(const engine::SceneEvent& e) {
  // Waits for Did, so the stars and the bar stay in place while the screen fades out.
  if (e.phase != engine::ScenePhase::Did) return;
  if (rateTimer_ != 0) app_.engine().timers().cancel(rateTimer_);
  rateTimer_ = 0;
  starsReset();
  starParticlePause();
  app_.engine().tweens().cancelTarget(bar_->liveness());
  bar_->setPosition(bar_->x(), barY_ + barDown_);
}

void StatisticsScene::dumpState(nlohmann::json& out) const {
  out["stage"] = stage_;
  out["level"] = level_;
  out["base"] = base_;
  out["total"] = rating_.total;
  out["d"] = rating_.d;
  out["stars"] = rating_.stars;
  out["starsLanded"] = starsLanded_;
  out["ratingStored"] = ratingStored_;
  out["buttonsReady"] = buttonsReady_;
  // The null checks here and on the lines let the state be dumped before create has built them.
  out["barY"] = bar_ ? bar_->y() : 0;
  out["lines"] = {cueLine_.text ? cueLine_.text->text() : "", accuracyLine_.text ? accuracyLine_.text->text() : "",
                  scoreLine_.text ? scoreLine_.text->text() : ""};
}

}  // namespace game
