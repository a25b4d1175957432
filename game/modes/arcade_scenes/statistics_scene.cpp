#include "game/modes/arcade_scenes/statistics_scene.h"

#include "engine/backend/engine.h"
#include "engine/display/group.h"
#include "engine/display/text.h"
#include "engine/ui/button.h"
#include "game/shell/app.h"

namespace game {

StatisticsScene::StatisticsScene(App& app) : app_(app) {}

void StatisticsScene::show(const engine::SceneEvent& e) {
  if (e.phase != engine::ScenePhase::Will) return;
  const auto& p = e.params;
  stage_ = p.value("stage", 1);
  level_ = p.value("level", 1);
  score_ = p.value("score", 0);
  remainingCue_ = p.value("remainingCue", 0);
  accuracy_ = p.value("accuracy", std::string("0"));
  balls_ = p.value("balls", 0);
  rating_ = arcade::rateLevel(score_, remainingCue_, accuracy_, balls_);
  // Stored before anything can be pressed, so leaving at once keeps it.
  arcade::storeBestRating(app_.g().existData, stage_, level_, rating_.stars, app_.store());
  build();
}

void StatisticsScene::build() {
  engine::Group* v = view();
  v->removeAll();
  const Globals& g = app_.g();
  lines_ = {"Level " + std::to_string(stage_) + "-" + std::to_string(level_) + " Complete",
            "Score: " + std::to_string(score_),
            "Cue Left: " + std::to_string(remainingCue_),
            "Accuracy: " + std::to_string(arcade::accuracyPercent(accuracy_)) + "%",
            "Total: " + std::to_string(rating_.total)};
  engine::TextDef d;
  d.font = g.customFont;
  d.fontSize = 18;
  double y = g.H * 0.2;
  for (const auto& line : lines_) {
    d.text = line;
    auto* t = v->make<engine::Text>(app_.engine().assets(), d);
    t->setPosition(g.W / 2, y);
    y += 26;
  }
  struct Choice {
    const char* id;
    const char* label;
    double x;
    std::function<void()> go;
  };
  const Choice choices[] = {
      {"back", "Back", g.W * 0.25, [this] { app_.engine().scenes().gotoScene("levelScene", {engine::Effect::Fade, 500, {}}); }},
      {"replay", "Replay", g.W * 0.5, [this] { play(level_); }},
      {"continue", "Continue", g.W * 0.75, [this] { play(arcade::continueLevel(level_)); }},
  };
  for (const auto& c : choices) {
    d.text = c.label;
    auto* t = v->make<engine::Text>(app_.engine().assets(), d);
    t->setPosition(c.x, g.H * 0.85);
    t->id = c.id;
    engine::ui::makePressable(*t, [](bool) {}, c.go);
  }
}

void StatisticsScene::play(int level) {
  app_.g().currStage = stage_;
  app_.g().currLevel = level;
  app_.engine().scenes().gotoScene("gameScene3", {engine::Effect::Fade, 500, {}});
}

void StatisticsScene::dumpState(nlohmann::json& out) const {
  out["stage"] = stage_;
  out["level"] = level_;
  out["total"] = rating_.total;
  out["d"] = rating_.d;
  out["stars"] = rating_.stars;
  out["lines"] = lines_;
}

}  // namespace game
