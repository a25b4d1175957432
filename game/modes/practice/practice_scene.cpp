/*
 * Runs the solo frame on top of TableScene through its hooks. frameSetup fixes the ball count,
 * each counted pot adds to the score and the tally, and the pot that brings the tally up to the
 * ball count stops play and opens the win overlay. Between shots, endOfShot advances the on-screen
 * counter and hands control back to the player. That counter is separate from userShots, which
 * supplies the strikes shown on the overlay.
 */
#include "game/modes/practice/practice_scene.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/backend/engine.h"
#include "engine/display/text.h"
#include "game/shell/app.h"
#include "game/table/sim/rack.h"

namespace game {

PracticeScene::PracticeScene(App& app)
    : TableScene(app, {.halos = false, .cueContactSound = false, .cuePocketFoulSound = false}) {}

// 15 balls in 20 strikes give 75.00, while 15 in 12 would be 125 and is capped at 100.00. The
// width of 5 pads a smaller value with a leading space, so 1 ball in 15 strikes reads " 6.67".
std::string PracticeScene::accuracyText(int balls, int strikes) {
  // No strike yet cannot happen at a win, but never divide by zero.
  const double acc = std::min(100.0, balls * 100.0 / std::max(1, strikes));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%5.2f", acc);
  return buf;
}

game::table::TableKind PracticeScene::tableKind() const { return chosenTableKind(app_.g()); }

// Must run before any pot is judged, since ballCount_ set here is the target for the win. A mode
// other than 9 means 15 balls. The Pro table gets a rack kind and a seed; the other path lists
// each spot itself and therefore sets the rack to Empty.
game::table::TableSetup PracticeScene::frameSetup() {
  ballCount_ = app_.g().defaultPracticeMode == 9 ? 9 : 15;
  game::table::TableSetup s = game::table::TableSetup::practice(ballCount_);
  if (table_->kind() == game::table::TableKind::Pro) {
    // The standard racks of the Pro table, shuffled anew each frame.
    s.rack = ballCount_ == 9 ? game::table::RackKind::NineBall : game::table::RackKind::EightBall;
    s.rackSeed = static_cast<std::uint64_t>(engine_.random().range(0, 0x7fffffff));
    return s;
  }
  // The same spots and numbering as the eight- and nine-ball racks; here
  // every ball is just a "ball".
  s.spots = ballCount_ == 9 ? game::table::nineBallRack(geom_) : game::table::eightBallRack(geom_);
  for (auto& spot : s.spots) spot.name = "ball";
  s.rack = game::table::RackKind::Empty;
  return s;
}

void PracticeScene::buildModeHud() {
  const Globals& g = app_.g();
  engine::TextDef d;
  d.font = g.customFont;
  d.fontSize = 16;
  d.text = "Cue x0";
  cueText_ = hudGroup()->make<engine::Text>(engine_.assets(), d);
  cueText_->setAnchor(0, 0.5);
  cueText_->setPosition(12, 20);
  cueText_->id = "cueCounter";
  d.text = "Score: 0";
  scoreText_ = hudGroup()->make<engine::Text>(engine_.assets(), d);
  scoreText_->setAnchor(1, 0.5);
  scoreText_->setPosition(g.W - 12, 20);
  scoreText_->id = "score";
}

// Despite the name, the number counts up from 0: endOfShot passes the old value plus one. The
// label is used without a null check, so buildModeHud must have run first; the same holds for
// updateScore.
void PracticeScene::setRemainingCue(int n) {
  completedShots_ = n;
  cueText_->setText("Cue x" + std::to_string(n));
}

void PracticeScene::updateScore(int score) {
  score_ = score;
  scoreText_->setText("Score: " + std::to_string(score));
}

// Score and pots start over, but the cue counter is written back unchanged, so it carries on from
// frame to frame until hide clears it.
void PracticeScene::onFrameReset() {
  potted_ = 0;
  updateScore(0);
  setRemainingCue(completedShots_);
}

void PracticeScene::onBallPocketed(const game::table::TableEvent& ev) {
  const auto b = table_->ball(ev.ball);
  // A ball the table cannot find, or one already marked hasTouched, earns no points and does not
  // move the frame closer to its end.
  if (!b || b->hasTouched) return;
  ++potted_;
  updateScore(score_ + 100);
  if (ev.speed > 18) {
    const game::table::Point p = geom_.pocket(ev.pocket).centre;
    app_.showFlashEffect(p.x, p.y);
  }
  playCheer(1);
  engine_.timers().performWithDelay(
      800, [this](const engine::Timers::Event&) { app_.playSound(app_.catalogue().niceShotSFX); }, 1,
      ballSprite(0) != nullptr ? ballSprite(0)->liveness() : std::weak_ptr<void>());
  // Decided from the tally just raised: with 9 balls, the ninth counted pot wins. The last ball is
  // still sunk like the others before win stops the table.
  const bool won = potted_ >= ballCount_;
  sinkBall(ev.ball);
  if (won) win();
}

// The clock is paused before its text is read for the overlay, so the time shown is the time play
// ended. Pausing the table and cancelling the rest watch keep the finished frame from going on to
// another shot.
void PracticeScene::win() {
  if (app_.g().existData.isAdsActive) app_.showFullscreenAd();
  clock()->pause();
  app_.playSound(app_.catalogue().niceShotSFX);
  table_->setPaused(true);
  table_->cancelRestWatch();
  isRunning = false;
  overlayState = OverlayState::WinOverlay;
  engine::OverlayOptions o;
  o.effect = engine::Effect::Fade;
  o.timeMs = 300;
  o.params = {
      {"accuracy", accuracyText(ballCount_, userShots)}, {"totalCues", userShots}, {"time", clock()->text().text()}};
  engine_.scenes().showOverlay("winOverlay", o);
}

// Leaving the win overlay by the back key: the overlay faded the music out,
// so the menu music comes back as it does with the overlay's own button.
void PracticeScene::onBackKey() {
  if (overlayState == OverlayState::WinOverlay) app_.playMusicLater(app_.catalogue().menuMusic, 600);
  TableScene::onBackKey();
}

// isFoul is read twice and so is cleared last. After a foul the cue ball is respotted before the
// cue is reset, and ball in hand starts only once the cue and the controls are back.
void PracticeScene::endOfShot() {
  setRemainingCue(getRemainingCue() + 1);
  touchIsAvailable = true;
  if (isFoul) {
    showFoulText("You");
    respotCueBall();
  }
  resetCue();
  resetStrikePoint();
  controlGroup()->setVisible(true);
  if (isFoul) startBallInHand();
  isFoul = false;
}

void PracticeScene::hide(const engine::SceneEvent& e) {
  TableScene::hide(e);
  // Cleared only in the Did phase, after the base class has handled the event.
  if (e.phase == engine::ScenePhase::Did) setRemainingCue(0);
}

// The labels are null until buildModeHud creates them, so a dump taken earlier reports empty
// texts.
void PracticeScene::dumpMode(nlohmann::json& out) const {
  out["ballCount"] = ballCount_;
  out["score"] = score_;
  out["ballsPotted"] = potted_;
  out["completedShots"] = completedShots_;
  out["cueText"] = cueText_ ? cueText_->text() : "";
  out["scoreText"] = scoreText_ ? scoreText_->text() : "";
}

void registerPracticeScene(App& app) {
  app.engine().scenes().registerScene("practiceScene", [&app] { return std::make_unique<PracticeScene>(app); });
}

}  // namespace game
