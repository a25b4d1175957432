/*
 * Plays one arcade level on the drawn table. frameSetup makes the rules for the chosen stage and
 * level; table events then reach them through feed, while a per-frame stage hook gives them the
 * table's time. Both routes end in handleNotices, which turns the notices queued by the rules into
 * sounds, texts, a new shot or the end of the level. The rules object is empty until the first
 * set-up, so the event and time paths test it before use. win and lose both pause the table, which
 * also holds the rules.
 */
#include "game/modes/arcade_scenes/game_scene3.h"

#include <memory>

#include "engine/backend/engine.h"
#include "engine/core/easing.h"
#include "engine/display/text.h"
#include "engine/display/tween_props.h"
#include "game/modes/arcade/level_data.h"
#include "game/modes/arcade/rating.h"
#include "game/modes/arcade_scenes/level_scene.h"
#include "game/modes/arcade_scenes/stage_scene.h"
#include "game/modes/arcade_scenes/statistics_scene.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"
#include "game/shell/paint.h"

namespace game {

using game::arcade::Notice;

// With the pocket foul sound switched off here, the sound for a lost cue ball comes from the
// CueBallLost notice in handleNotices.
GameScene3::GameScene3(App& app)
    : TableScene(app, {.halos = false, .cueContactSound = false, .cuePocketFoulSound = false}) {}

// Reads the selection from the globals again at each set-up, so whoever opens this scene must
// store currStage and currLevel first.
game::table::TableSetup GameScene3::frameSetup() {
  stage_ = app_.g().currStage;
  level_ = app_.g().currLevel;
  // A selection outside the table is a programming error (levelEntry throws).
  const game::arcade::Level& lv = game::arcade::levelEntry(stage_, level_);
  // emplace destroys the rules of an earlier frame and builds new ones, so their score, potted
  // count and pending penalties are not carried into the new frame.
  rules_.emplace(static_cast<int>(lv.balls.size()));
  return game::table::TableSetup::arcade(lv);
}

namespace {
constexpr double kHudFont = 14;
constexpr double kPenaltyFont = 18;
constexpr double kBannerFont = 30;
// potSFX is played as the ball drops; this wait lets it sound before the nice-shot sound that the
// Pot notice brings.
constexpr double kNiceShotDelayMs = 600;

// Looks through the direct children, not deeper groups, and returns the first match, or null when
// there is none. Callers that can meet a missing id test the result.
engine::DisplayObject* childById(engine::Group& g, const std::string& id) {
  for (const auto& o : g.children())
    if (o->id == id) return o.get();
  return nullptr;
}
}  // namespace

// Creates the texts and groups that onFrameReset and handleNotices use without a null test, so it
// has to run before either. The wording given here is a placeholder, replaced at the frame reset.
void GameScene3::buildModeHud() {
  const Globals& g = app_.g();
  auto& assets = engine_.assets();
  // The pause button at the top centre, 40 x 42, 4 units down; the counters
  // stand level with it.
  engine::DisplayObject* pause = childById(*hudGroup(), "pause");
  // Half of the button's 42 units below its 4 unit margin: 4 + 21 = 25, the common centre line of
  // the button and the two counters.
  const double hudY = 4 + 42 / 2.0;
  if (pause != nullptr) {
    pause->setScale(40 / pause->width(), 42 / pause->height());
    pause->setPosition(g.W / 2, hudY);
  }
  engine::TextDef d;
  d.font = g.customFont;
  d.fontSize = kHudFont;
  d.text = "Cue x5";
  cueText_ = hudGroup()->make<engine::Text>(assets, d);
  // Anchored at its left edge, so a longer number grows to the right and the margin of 8 stays.
  // The score below is anchored at its right edge and grows to the left.
  cueText_->setAnchor(0, 0.5);
  cueText_->setPosition(8, hudY);
  cueText_->id = "cueCounter";
  paintGold(*cueText_);
  d.text = "Score: 0";
  scoreText_ = hudGroup()->make<engine::Text>(assets, d);
  scoreText_->setAnchor(1, 0.5);
  scoreText_->setPosition(g.W - 20, hudY);
  scoreText_->id = "score";
  paintGold(*scoreText_);
  // The level label takes the clock's place in the bottom row, but lives
  // outside controlGroup so it stays while the controls are hidden.
  clock()->text().setVisible(false);
  d.text = "Level 1-1";
  levelLabel_ = hudGroup()->make<engine::Text>(assets, d);
  levelLabel_->setAnchor(1, 0.5);
  levelLabel_->id = "levelLabel";
  paintGold(*levelLabel_);
  if (engine::DisplayObject* point = childById(*controlGroup(), "contactPoint")) {
    // The label's right edge ends 24 units left of the contact point's bounds, at the same height.
    // Without a contact point the label is left where it was created.
    const auto b = point->contentBounds();
    levelLabel_->setPosition(b.x - 24, point->y());
  }
  // Notices and the banner have separate groups so that one can be emptied alone: win and lose
  // clear the penalty texts without touching a banner.
  noticeGroup_ = hudGroup()->make<engine::Group>();
  bannerGroup_ = hudGroup()->make<engine::Group>();
}

void GameScene3::setCueText(int n) { cueText_->setText("Cue x" + std::to_string(n)); }

// Sprite 0 is the cue ball, so the object balls count from 1. The chosen sequences are kept in
// ballColors_ for dumpMode.
void GameScene3::paintBalls() {
  // A new colour for every ball at every set-up, from the app's seeded
  // random so a scripted run repeats.
  ballColors_.clear();
  for (int i = 1; i <= rules_->balls(); ++i) {
    engine::Sprite* s = ballSprite(i);
    // A missing sprite ends the loop, which leaves ballColors_ shorter than the rules' ball count.
    if (s == nullptr) break;
    const std::string seq = "ballColor" + std::to_string(engine_.random().range(1, 4));
    s->setSequence(seq);
    s->name = "ball";
    ballColors_.push_back(seq);
  }
}

// Needs the rules from frameSetup and the texts from buildModeHud, as it uses both untested. It
// clears what the last frame left on screen before showing the new level's starting figures.
void GameScene3::onFrameReset() {
  penaltiesShown_ = 0;
  noticeGroup_->removeAll();
  bannerGroup_->removeAll();
  paintBalls();
  setCueText(rules_->getRemainingCue());
  scoreText_->setText("Score: 0");
  levelLabel_->setText("Level " + std::to_string(stage_) + "-" + std::to_string(level_));
}

// Slides the level's number through the screen: 600 ms in, 800 ms standing, 600 ms out, 2 seconds
// together. The text is placed by its centre, so half its width hides it beyond an edge. With W =
// 480 and a text 100 wide, x goes from -50 to 240 and then to 530.
void GameScene3::runBanner() {
  const Globals& g = app_.g();
  // Drops a banner left from an earlier run, so two cannot overlap.
  bannerGroup_->removeAll();
  engine::TextDef d;
  d.font = g.customFont;
  d.fontSize = kBannerFont;
  d.text = "Level " + std::to_string(level_);
  auto* t = bannerGroup_->make<engine::Text>(engine_.assets(), d);
  t->id = "levelBanner";
  t->setAlpha(0.8);
  const double half = t->width() / 2;
  t->setPosition(-half, g.H / 2 - 60);
  engine::TweenDef in;
  in.timeMs = 600;
  in.easing = engine::easing::outExpo;
  // The way out is started from the completion of the way in, and the text removes itself once it
  // has left the screen.
  in.onComplete = [this, t, half] {
    engine::TweenDef out;
    out.delayMs = 800;
    out.timeMs = 600;
    out.easing = engine::easing::inExpo;
    out.onComplete = [t] { t->removeSelf(); };
    engine::tweenTo(engine_.tweens(), *t, {{engine::Prop::X, app_.g().W + half}}, out);
  };
  engine::tweenTo(engine_.tweens(), *t, {{engine::Prop::X, g.W / 2}}, in);
}

void GameScene3::show(const engine::SceneEvent& e) {
  TableScene::show(e);
  if (e.phase == engine::ScenePhase::Did) runBanner();
  // A hook id other than 0 means the hook is already in place. A second one would advance the
  // rules and handle their notices twice a frame.
  if (e.phase != engine::ScenePhase::Will || rulesHook_ != 0) return;
  // After the table's step: the penalties run on the table's time, so a
  // paused table holds them too.
  rulesHook_ = engine_.loop().addStageHook(engine::FrameStage::Collisions, [this](double) {
    // Penalties fall due by time, without a table event, so the notices have to be collected after
    // this advance as well as in feed.
    if (!rules_ || table_->paused()) return;
    rules_->advance(table_->nowMs());
    handleNotices();
  });
}

void GameScene3::hide(const engine::SceneEvent& e) {
  TableScene::hide(e);
  // The hook stays through the leaving transition and goes once the scene is hidden. The id
  // returns to 0 so that the next show can add the hook again.
  if (e.phase == engine::ScenePhase::Did && rulesHook_ != 0) {
    engine_.loop().removeStageHook(rulesHook_);
    rulesHook_ = 0;
  }
}

// A point half of ballSpan above the cue ball, as y grows downwards. Without a cue ball on the
// table it is a default Point.
game::table::Point GameScene3::cueBallPoint() const {
  const auto b = table_->ball(0);
  if (!b) return {};
  return {b->position.x, b->position.y - geom_.ballSpan / 2};
}

// Hands one event to the rules with the table's time and a point on the screen, then shows the
// outcome in the same call. For a pocketed cue ball the point is the pocket's centre instead of
// the spot above the ball.
void GameScene3::feed(const game::table::TableEvent& ev) {
  if (!rules_) return;
  game::table::Point at = cueBallPoint();
  if (ev.kind == game::table::TableEventKind::CueBallPocketed) at = geom_.pocket(ev.pocket).centre;
  rules_->onEvent(ev, table_->nowMs(), at);
  handleNotices();
}

// Notices that a strike may queue are not collected here; they wait for the next feed or the next
// frame's hook.
void GameScene3::onUserStrike(const game::table::StrikePlan&) {
  if (rules_) rules_->strike();
}

void GameScene3::onBallPocketed(const game::table::TableEvent& ev) {
  const auto b = table_->ball(ev.ball);
  // A ball that is missing or already marked as touched is neither sunk nor reported, so a
  // repeated event for it does not count another pot.
  if (!b || b->hasTouched) return;
  // This ball has not reached the rules yet, hence the + 1: with 5 balls the test holds when 4 are
  // potted. It has to come before feed, which reports the pot and can end the level.
  if (rules_ && rules_->outcome() == game::arcade::Outcome::Playing && rules_->potted() + 1 == rules_->balls()) {
    // The last ball wins at once and stays as it dropped.
    app_.playSound(app_.catalogue().potSFX);
  } else {
    sinkBall(ev.ball);
  }
  feed(ev);
}

void GameScene3::onCueBallPocketed(const game::table::TableEvent& ev) { feed(ev); }

// The rest of the table arrives as a call, not an event, so an AtRest event is built to let the
// rules see it by the same path as a pot.
void GameScene3::endOfShot() {
  game::table::TableEvent rest;
  rest.kind = game::table::TableEventKind::AtRest;
  feed(rest);
}

// Handles the queued notices in their order. Won and Lost return at once, so notices behind them
// in the same batch are dropped.
void GameScene3::handleNotices() {
  if (!rules_) return;
  const auto& cat = app_.catalogue();
  for (const Notice& n : rules_->takeNotices()) {
    switch (n.kind) {
      case Notice::Kind::Pot:
        scoreText_->setText("Score: " + std::to_string(rules_->score()));
        if (n.flash) {
          const game::table::Point p = geom_.pocket(n.pocket).centre;
          app_.showFlashEffect(p.x, p.y);
        }
        // potSFX was played as the ball dropped.
        engine_.timers().performWithDelay(
            kNiceShotDelayMs, [this](const engine::Timers::Event&) { app_.playSound(app_.catalogue().niceShotSFX); }, 1,
            view()->liveness());
        playCheer(2);
        break;
      case Notice::Kind::CueBallLost:
        app_.playSound(cat.foulSFX);
        break;
      case Notice::Kind::PenaltyStarted: {
        engine::TextDef d;
        d.font = app_.g().customFont;
        d.fontSize = kPenaltyFont;
        d.text = "-1 Cue";
        auto* t = noticeGroup_->make<engine::Text>(engine_.assets(), d);
        t->setPosition(n.at.x, n.at.y);
        // The id ties the later notices of this penalty to its text: PenaltyMoves and CueLowered
        // for penalty 2 both look for "penalty2".
        t->id = "penalty" + std::to_string(n.penalty);
        ++penaltiesShown_;
        break;
      }
      case Notice::Kind::PenaltyMoves:
        // The text goes to the counter it is about to lower.
        if (engine::DisplayObject* o = childById(*noticeGroup_, "penalty" + std::to_string(n.penalty))) {
          engine::TweenDef fly;
          // The flight lasts as long as the rules' own move time, so the text arrives when they
          // take the move to be over.
          fly.timeMs = game::arcade::kPenaltyMoveMs;
          fly.tag = kTableTweenTag;
          engine::tweenTo(engine_.tweens(), *o,
                          {{engine::Prop::X, 32}, {engine::Prop::Y, 16}, {engine::Prop::Alpha, 0}}, fly);
        }
        break;
      case Notice::Kind::PenaltySound:
        app_.playSound(cat.foulSFX);
        break;
      case Notice::Kind::CueLowered:
        for (const auto& o : noticeGroup_->children())
          if (o->id == "penalty" + std::to_string(n.penalty)) {
            // Removing the text changes the list being walked, so the loop must stop right here.
            o->removeSelf();
            break;
          }
        setCueText(n.cues);
        break;
      // A foul shows its text and respots the cue ball, then falls through to the clean-up of an
      // ordinary shot. Only the foul goes on to ball in hand, which is why the kind is tested
      // again below.
      case Notice::Kind::Foul:
        showFoulText("You");
        respotCueBall();
        [[fallthrough]];
      case Notice::Kind::ShotOver:
        touchIsAvailable = true;
        resetCue();
        resetStrikePoint();
        controlGroup()->setVisible(true);
        if (n.kind == Notice::Kind::Foul) startBallInHand();
        isFoul = false;
        break;
      case Notice::Kind::Won:
        win();
        return;
      case Notice::Kind::Lost:
        lose();
        return;
    }
  }
}

// Ends the level as won: stops play, stores the progress and moves on to the statistics.
void GameScene3::win() {
  if (app_.g().existData.isAdsActive) app_.showFullscreenAd();
  engine_.audio().fadeOut(MUSIC_CHANNEL, 800);
  // The stage hook returns early on a paused table, so this stops the penalties' clock too.
  table_->setPaused(true);
  table_->cancelRestWatch();
  isRunning = false;
  overlayState = OverlayState::WinOverlay;
  noticeGroup_->removeAll();
  // Texts still in flight were just removed and will not lower the counter any more, so it takes
  // the rules' final figure directly.
  setCueText(rules_->getRemainingCue());
  app_.playSound(app_.catalogue().niceShotSFX);
  // The next level opens at the win, whatever is done on the next screen.
  game::arcade::storeLevelWon(app_.g().existData, stage_, level_, app_.store());
  engine::GotoOptions o;
  o.effect = engine::Effect::Fade;
  o.timeMs = 500;
  // The figures travel as parameters, taken from the rules while this scene still holds them.
  o.params = {{"stage", stage_},
              {"level", level_},
              {"score", rules_->score()},
              {"remainingCue", rules_->getRemainingCue()},
              {"accuracy", rules_->accuracyText()},
              {"balls", rules_->balls()}};
  engine_.scenes().gotoScene("statisticsScene", o);
}

// Stops play as win does, but stays in this scene beneath an overlay and stores nothing. onBackKey
// relies on the overlay state set here to bring the music back.
void GameScene3::lose() {
  if (app_.g().existData.isAdsActive) app_.showFullscreenAd();
  app_.playSound(app_.catalogue().crowdSFX);
  table_->setPaused(true);
  table_->cancelRestWatch();
  isRunning = false;
  overlayState = OverlayState::LoseOverlay;
  noticeGroup_->removeAll();
  setCueText(rules_->getRemainingCue());
  engine::OverlayOptions o;
  o.effect = engine::Effect::Fade;
  o.timeMs = 300;
  // No figures: the overlay shows its placeholders.
  engine_.scenes().showOverlay("loseOverlay", o);
}

// Leaving the lose overlay by the back key: the overlay faded the music out,
// so the menu music comes back as it does with the overlay's own button.
void GameScene3::onBackKey() {
  if (overlayState == OverlayState::LoseOverlay) app_.playMusicLater(app_.catalogue().menuMusic, 600);
  TableScene::onBackKey();
}

// Can run before the first set-up: the rules' figures are then left out and the texts are empty
// strings.
void GameScene3::dumpMode(nlohmann::json& out) const {
  out["stage"] = stage_;
  out["level"] = level_;
  if (rules_) {
    out["remainingCue"] = rules_->getRemainingCue();
    out["score"] = rules_->score();
    out["potted"] = rules_->potted();
    out["pendingPenalties"] = rules_->pendingPenalties();
  }
  out["cueText"] = cueText_ ? cueText_->text() : "";
  out["scoreText"] = scoreText_ ? scoreText_->text() : "";
  out["penaltiesShown"] = penaltiesShown_;
  out["levelLabel"] = levelLabel_ ? levelLabel_->text() : "";
  out["ballColors"] = ballColors_;
}

// Stores factories, not scenes. They hold the App by reference, so it has to outlive their use by
// the scene manager.
void registerArcadeScenes(App& app) {
  auto& sm = app.engine().scenes();
  sm.registerScene("gameScene3", [&app] { return std::make_unique<GameScene3>(app); });
  sm.registerScene("levelScene", [&app] { return std::make_unique<LevelScene>(app); });
  sm.registerScene("stageScene", [&app] { return std::make_unique<StageScene>(app); });
  sm.registerScene("statisticsScene", [&app] { return std::make_unique<StatisticsScene>(app); });
}

}  // namespace game
