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
  // The widths the texts may take: the name's and the sex's columns, and a
  // whole row for the other two.
  double nameRoom_ = 0, sexRoom_ = 0, rowRoom_ = 0;
};

}  // namespace game
