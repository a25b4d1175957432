/*
 * Carries reports from the table to the match and plays the match's answers back on screen.
 * Strikes, first hits and a pocketed cue ball only update match_, while a pocketed ball has its
 * events performed at once. perform walks a list in order, doing the shared table and cue work
 * itself and leaving boards, labels and texts to virtual hooks. frameOver_ gates both paths until
 * startMatch clears it.
 */
#include "game/modes/match_scene/match_scene.h"

#include <variant>

#include "engine/backend/engine.h"
#include "engine/display/sprite.h"
#include "game/shell/app.h"

namespace game {

using game::rules::Player;

// The upper bound passed is n - 1, so below(3) asks for 0 to 2; n must be at least 1.
int EngineRandom::below(int n) { return static_cast<int>(engine_.random().range(0, n - 1)); }

// The eight-ball match keeps match_ non-null until a derived class calls startMatch, since its
// rules cannot come from a virtual call here. rng_ is declared before match_, so it exists when
// the match takes it.
MatchScene::MatchScene(App& app, TableSceneOptions options)
    : TableScene(app, options),
      rng_(app.engine()),
      match_(std::make_unique<game::rules::Match>(game::rules::GameMode::EightBall, rng_)) {}

MatchScene::~MatchScene() = default;

// The old match is destroyed, so a reference taken from match() does not survive this call.
void MatchScene::startMatch(std::unique_ptr<game::rules::Rules> rules) {
  match_ = std::make_unique<game::rules::Match>(std::move(rules), rng_);
  frameOver_ = false;
}

// Entry 0 picks the art: a value of 3 gives "cue3". at throws if there is no such entry.
std::string MatchScene::ownCue() const { return "cue" + std::to_string(app_.g().existData.purchasesData.at(0)); }

void MatchScene::onUserStrike(const game::table::StrikePlan&) { match_->strike(); }
void MatchScene::onCueBallHit(const game::table::TableEvent& ev) { match_->cueBallHit(ev.ball); }
void MatchScene::onCueBallPocketed(const game::table::TableEvent&) { match_->cueBallPocketed(); }
void MatchScene::onBallPocketed(const game::table::TableEvent& ev) {
  // A ball dropping after the frame's end never reaches the match.
  if (frameOver_) return;
  perform(match_->ballPocketed(ev.ball, ev.pocket, ev.speed));
}

void MatchScene::dumpTurn(nlohmann::json& out) const {
  const nlohmann::json r = nlohmann::json::parse(match_->toJson());
  // r is const, so indexing cannot add a missing key: each name here must be one that toJson
  // writes.
  for (const char* k : {"currentPlayer", "isFoul", "turnPasses", "userHits", "botHits"}) out[k] = r[k];
}

void MatchScene::cheer(const game::rules::Cheer& e) {
  const auto& list = e.player == Player::User ? app_.catalogue().yeahs : app_.catalogue().yeahs2;
  // The index counts from 1, so 1 plays list[0]. An index of 0 wraps to a huge value and is
  // dropped by the range check with those past the end.
  const std::size_t i = static_cast<std::size_t>(e.index - 1);
  if (i >= list.size()) return;
  auto s = list[i];
  // The callback holds a raw this, so matchAlive_ goes along as a weak pointer, which expires with
  // the scene.
  engine_.timers().after(
      e.delayMs, [this, s] { app_.playSound(s); }, std::weak_ptr<void>(matchAlive_));
}

void MatchScene::applaud(const game::rules::Applause& e, int) {
  auto s = app_.catalogue().niceShotSFX;
  engine_.timers().after(
      e.delayMs, [this, s] { app_.playSound(s); }, std::weak_ptr<void>(matchAlive_));
}

void MatchScene::pointAtTarget(int ball) {
  if (auto b = table_->ball(ball)) showTargetArrow(b->position.x, b->position.y);
}

void MatchScene::perform(const game::rules::GameEvents& events) {
  int potted = 0;  // the ball this list put on a board
  for (const game::rules::GameEvent& ev : events) {
    // The end of the frame stops the effects, but the deciding ball still
    // goes on its board: the rules list its icon after the frame's end.
    if (frameOver_ && !std::holds_alternative<game::rules::BallPotted>(ev)) break;
    if (const auto* e = std::get_if<game::rules::BallSunk>(&ev)) {
      sinkBall(e->ball);
      if (e->potSound) app_.playSound(app_.catalogue().potSFX);
    } else if (const auto* e = std::get_if<game::rules::BallPotted>(&ev)) {
      showPotted(e->player, e->ball);
      potted = e->ball;
    } else if (std::holds_alternative<game::rules::Praise>(ev)) {
      praise();  // the word is the view's own draw
    } else if (const auto* e = std::get_if<game::rules::Cheer>(&ev)) {
      cheer(*e);
    } else if (const auto* e = std::get_if<game::rules::Applause>(&ev)) {
      // Gets the latest ball potted earlier in this same list, or 0 if there was none.
      applaud(*e, potted);
    } else if (const auto* e = std::get_if<game::rules::PocketFlash>(&ev)) {
      if (flashesPocket()) {
        const game::table::Point p = geom_.pocket(e->pocket).centre;
        app_.showFlashEffect(p.x, p.y);
      }
    } else if (const auto* e = std::get_if<game::rules::FrameOver>(&ev)) {
      // The flag is read again before each event, so a hook that sets frameOver_ here cuts off the
      // rest of this list.
      showFrameOver(*e);
    } else if (std::holds_alternative<game::rules::ShotOver>(ev)) {
      table_->placeAimSensors();
      touchIsAvailable = true;
    } else if (const auto* e = std::get_if<game::rules::Foul>(&ev)) {
      showFoul(*e);
      respotCueBall();
    } else if (const auto* e = std::get_if<game::rules::TurnPasses>(&ev)) {
      resetCue();
      resetStrikePoint();
      if (e->to == Player::Bot) {
        cueStick()->setSequence(opponentCue());
        blinkOpponentLabel();
      } else {
        cueStick()->setSequence(ownCue());
        controlGroup()->setVisible(true);
        resetCue();
        resetLabels();
      }
    } else if (const auto* e = std::get_if<game::rules::TurnKept>(&ev)) {
      resetCue();
      resetStrikePoint();
      // When the opponent keeps the turn, the controls stay as they were.
      if (e->player == Player::User) controlGroup()->setVisible(true);
    } else if (const auto* e = std::get_if<game::rules::Halos>(&ev)) {
      showHaloBalls(e->balls);
    } else if (const auto* e = std::get_if<game::rules::BallInHand>(&ev)) {
      giveBallInHand(*e);
    } else if (const auto* e = std::get_if<game::rules::BotToShoot>(&ev)) {
      opponentToShoot(e->candidates);
    } else if (const auto* e = std::get_if<game::rules::TargetBall>(&ev)) {
      pointAtTarget(e->ball);
    }
  }
}

}  // namespace game
