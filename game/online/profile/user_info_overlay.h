#pragma once
// `userInfoOverlay`: a player's profile card. Parameters "name", "sex",
// "fb" and "winsLoses", any of them missing. A touch that ends on the card
// closes it.
#include <string>

#include "engine/scene/scene.h"

namespace engine {
class Text;
}

namespace game {

class App;

// What the card shows for its parameters.
struct ProfileCardTexts {
  std::string name, sex, winsLoses, fb;
};
ProfileCardTexts profileCardTexts(const nlohmann::json& params);

class UserInfoOverlay : public engine::Scene {
 public:
  explicit UserInfoOverlay(App& app) : app_(app) {}

  void create(const engine::SceneEvent& e) override;
  void show(const engine::SceneEvent& e) override;
  void destroy(const engine::SceneEvent& e) override;
  void dumpState(nlohmann::json& out) const override;

 private:
  void fill(const nlohmann::json& params);

  App& app_;
  engine::Text* name_ = nullptr;
  engine::Text* sex_ = nullptr;
  engine::Text* winsLoses_ = nullptr;
  engine::Text* fb_ = nullptr;
};

}  // namespace game
