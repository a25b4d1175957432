#include "game/modes/arcade_scenes/game_scene3.h"

#include <memory>

#include "engine/backend/engine.h"
#include "engine/display/text.h"
#include "game/modes/arcade/level_data.h"
#include "game/modes/arcade/rating.h"
#include "game/modes/arcade_scenes/level_scene.h"
#include "game/modes/arcade_scenes/stage_scene.h"
#include "game/modes/arcade_scenes/statistics_scene.h"
#include "game/shell/app.h"

namespace game {

using arcade::Notice;

GameScene3::GameScene3(App& app)
    : TableScene(app, {.halos = false, .cueContactSound = false, .cuePocketFoulSound = false}) {}

table::TableSetup GameScene3::frameSetup() {
  stage_ = app_.g().currStage;
  level_ = app_.g().currLevel;
  // A selection outside the table is a programming error (levelEntry throws).
  const arcade::Level& lv = arcade::levelEntry(stage_, level_);
  rules_.emplace(static_cast<int>(lv.balls.size()));
  return table::TableSetup::arcade(lv);
}

void GameScene3::buildModeHud() {
  const Globals& g = app_.g();
  engine::TextDef d;
  d.font = g.customFont;
  d.fontSize = 16;
  d.text = "Cue x5";
  cueText_ = hudGroup()->make<engine::Text>(engine_.assets(), d);
  cueText_->setAnchor(0, 0.5);
  cueText_->setPosition(12, 20);
  cueText_->id = "cueCounter";
  d.text = "Score: 0";
  scoreText_ = hudGroup()->make<engine::Text>(engine_.assets(), d);
  scoreText_->setAnchor(1, 0.5);
  scoreText_->setPosition(g.W - 12, 20);
  scoreText_->id = "score";
  noticeGroup_ = hudGroup()->make<engine::Group>();
}

void GameScene3::setCueText(int n) { cueText_->setText("Cue x" + std::to_string(n)); }

void GameScene3::onFrameReset() {
  penaltiesShown_ = 0;
  noticeGroup_->removeAll();
  setCueText(rules_->getRemainingCue());
  scoreText_->setText("Score: 0");
}

void GameScene3::show(const engine::SceneEvent& e) {
  TableScene::show(e);
  if (e.phase != engine::ScenePhase::Will || rulesHook_ != 0) return;
  // After the table's step: the penalties run on the table's time, so a
  // paused table holds them too.
  rulesHook_ = engine_.loop().addStageHook(engine::FrameStage::Collisions, [this](double) {
    if (!rules_ || table_->paused()) return;
    rules_->advance(table_->nowMs());
    handleNotices();
  });
}

void GameScene3::hide(const engine::SceneEvent& e) {
  TableScene::hide(e);
  if (e.phase == engine::ScenePhase::Did && rulesHook_ != 0) {
    engine_.loop().removeStageHook(rulesHook_);
    rulesHook_ = 0;
  }
}

table::Point GameScene3::cueBallPoint() const {
  const auto b = table_->ball(0);
  if (!b) return {};
  return {b->position.x, b->position.y - geom_.ballSpan / 2};
}

void GameScene3::feed(const table::TableEvent& ev) {
  if (!rules_) return;
  table::Point at = cueBallPoint();
  if (ev.kind == table::TableEventKind::CueBallPocketed) at = geom_.pocket(ev.pocket).centre;
  rules_->onEvent(ev, table_->nowMs(), at);
  handleNotices();
}

void GameScene3::onUserStrike(const table::StrikePlan&) {
  if (rules_) rules_->strike();
}

void GameScene3::onBallPocketed(const table::TableEvent& ev) {
  const auto b = table_->ball(ev.ball);
  if (!b || b->hasTouched) return;
  sinkBall(ev.ball);
  feed(ev);
}

void GameScene3::onCueBallPocketed(const table::TableEvent& ev) { feed(ev); }

void GameScene3::endOfShot() {
  table::TableEvent rest;
  rest.kind = table::TableEventKind::AtRest;
  feed(rest);
}

void GameScene3::handleNotices() {
  if (!rules_) return;
  const auto& cat = app_.catalogue();
  for (const Notice& n : rules_->takeNotices()) {
    switch (n.kind) {
      case Notice::Kind::Pot:
        scoreText_->setText("Score: " + std::to_string(rules_->score()));
        if (n.flash) {
          const table::Point p = geom_.pocket(n.pocket).centre;
          app_.showFlashEffect(p.x, p.y);
        }
        app_.playSound(cat.niceShotSFX);
        break;
      case Notice::Kind::CueBallLost:
        app_.playSound(cat.foulSFX);
        break;
      case Notice::Kind::PenaltyStarted: {
        engine::TextDef d;
        d.font = app_.g().customFont;
        d.fontSize = 16;
        d.text = "-1 Cue";
        auto* t = noticeGroup_->make<engine::Text>(engine_.assets(), d);
        t->setPosition(n.at.x, n.at.y);
        t->id = "penalty" + std::to_string(n.penalty);
        ++penaltiesShown_;
        break;
      }
      case Notice::Kind::PenaltyMoves:
        // The text goes to the counter it is about to lower.
        for (const auto& o : noticeGroup_->children())
          if (o->id == "penalty" + std::to_string(n.penalty)) o->setPosition(32, 16);
        break;
      case Notice::Kind::PenaltySound:
        app_.playSound(cat.foulSFX);
        break;
      case Notice::Kind::CueLowered:
        for (const auto& o : noticeGroup_->children())
          if (o->id == "penalty" + std::to_string(n.penalty)) {
            o->removeSelf();
            break;
          }
        setCueText(n.cues);
        break;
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

void GameScene3::win() {
  table_->setPaused(true);
  table_->cancelRestWatch();
  isRunning = false;
  overlayState = "winOverlay";
  noticeGroup_->removeAll();
  setCueText(rules_->getRemainingCue());
  app_.playSound(app_.catalogue().niceShotSFX);
  // The next level opens at the win, whatever is done on the next screen.
  arcade::storeLevelWon(app_.g().existData, stage_, level_, app_.store());
  engine::GotoOptions o;
  o.effect = engine::Effect::Fade;
  o.timeMs = 500;
  o.params = {{"stage", stage_},
              {"level", level_},
              {"score", rules_->score()},
              {"remainingCue", rules_->getRemainingCue()},
              {"accuracy", rules_->accuracyText()},
              {"balls", rules_->balls()}};
  engine_.scenes().gotoScene("statisticsScene", o);
}

void GameScene3::lose() {
  table_->setPaused(true);
  table_->cancelRestWatch();
  isRunning = false;
  overlayState = "loseOverlay";
  noticeGroup_->removeAll();
  setCueText(rules_->getRemainingCue());
  engine::OverlayOptions o;
  o.effect = engine::Effect::Fade;
  o.timeMs = 300;
  o.params = {{"mode", "arcade"}, {"stage", stage_}, {"level", level_}};
  engine_.scenes().showOverlay("loseOverlay", o);
}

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
}

void registerArcadeScenes(App& app) {
  auto& sm = app.engine().scenes();
  sm.registerScene("gameScene3", [&app] { return std::make_unique<GameScene3>(app); });
  sm.registerScene("levelScene", [&app] { return std::make_unique<LevelScene>(app); });
  sm.registerScene("stageScene", [&app] { return std::make_unique<StageScene>(app); });
  sm.registerScene("statisticsScene", [&app] { return std::make_unique<StatisticsScene>(app); });
}

}  // namespace game
