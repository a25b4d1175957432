#pragma once
// `statisticsScene`: the level complete screen. Rates the level it is given
// (stage, level, score, remainingCue, accuracy, balls), keeps the best
// rating in the record, then offers continue (the next level), replay and
// back (the level selection).
#include <string>

#include "engine/scene/scene.h"
#include "game/modes/arcade/rating.h"

namespace engine {
class Engine;
class Group;
}

namespace game {

class App;

class StatisticsScene : public engine::Scene {
 public:
  explicit StatisticsScene(App& app);

  void show(const engine::SceneEvent& e) override;
  void dumpState(nlohmann::json& out) const override;

  const arcade::Rating& rating() const { return rating_; }

 private:
  void build();
  void play(int level);

  App& app_;
  int stage_ = 1;
  int level_ = 1;
  int score_ = 0;
  int remainingCue_ = 0;
  std::string accuracy_;
  int balls_ = 0;
  arcade::Rating rating_;
  std::vector<std::string> lines_;
};

}  // namespace game
