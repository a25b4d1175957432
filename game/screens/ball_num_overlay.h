#pragma once
// The ball-number overlay: eight-ball or nine-ball rack, for practice (from
// mode selection) or for an online frame (from the main menu). The choice
// goes to defaultPracticeMode or defaultOLMode, 15 or 9, and the app moves
// on to the practice table or the online match. For an online frame it also
// shows the table model the search is for, with the other one to switch to
// (the saved record's tablePhysics: players meet only on the same model).
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/scene.h"
#include "game/screens/choice_pill.h"

namespace engine {
class Text;
}

namespace game {

class App;

// The title for the overlay's caller: "PRACTICE MODE" for "practice", else "VS MODE".
std::string ballNumTitleFor(const std::string& nextScene);

class BallNumOverlay : public engine::Scene {
 public:
  explicit BallNumOverlay(App& app) : app_(app) {}
  // Built afresh on every opening, with the caller's nextScene.
  void show(const engine::SceneEvent& e) override;
  void destroy(const engine::SceneEvent& e) override;
  void dumpState(nlohmann::json& out) const override;

  const std::string& nextScene() const { return nextScene_; }

 private:
  void build(engine::Group& view);
  void buildTableChoice(engine::Group& view, double y);
  void chooseTable(const std::string& model);
  void lightTableChoice();
  void choose(int balls);

  App& app_;
  std::string nextScene_ = "online";
  engine::Text* title_ = nullptr;
  std::vector<std::pair<std::string, ChoicePill>> tableChoice_;  // by model name; online only
};

}  // namespace game
