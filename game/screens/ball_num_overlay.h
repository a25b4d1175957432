#pragma once
// The ball-number overlay: eight-ball or nine-ball rack, for practice (from
// mode selection) or for an online frame (from the main menu). The choice
// goes to defaultPracticeMode or defaultOLMode, 15 or 9, and the app moves
// on to the practice table or the online match.
#include <string>

#include "engine/scene/scene.h"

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
  void choose(int balls);

  App& app_;
  std::string nextScene_ = "online";
  engine::Text* title_ = nullptr;
};

}  // namespace game
