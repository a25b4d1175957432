#pragma once
// Mode selection: eight-ball, nine-ball, arcade and practice against a
// background chosen by the screen's shape; the buttons fly in from the
// right one after another each time the scene is shown. Beside them the
// choices for the offline frames: the table (Classic or Pro) and the bot's
// level (Easy, Normal, Hard), the last ones chosen lit.
#include <array>
#include <string>
#include <vector>

#include "engine/core/event_bus.h"
#include "engine/scene/scene.h"
#include "game/screens/choice_pill.h"
#include "game/shell/screen_kit.h"

namespace engine {
class RoundedRect;
class Sprite;
class Text;
}  // namespace engine

namespace game {

class App;

// "IMG/modeBGWide.jpg" above a 1.5 long-to-short ratio, "IMG/modeBGPad.jpg"
// below 1.4, else "IMG/modeBGNormal.jpg".
std::string modeBackgroundFor(int pxW, int pxH);

class ModeScene : public engine::Scene {
 public:
  explicit ModeScene(App& app) : app_(app), backKey_(app) {}
  void create(const engine::SceneEvent& e) override;
  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;
  void destroy(const engine::SceneEvent& e) override;
  void dumpState(nlohmann::json& out) const override;

  // "normal" or "ballNumOverlay": what the back key does.
  const std::string& modeState() const { return modeState_; }

 private:
  // eight-ball, nine-ball, arcade: one of them acts, the others wait for the next show.
  void direct(const std::string& scene, bool restartMusic);
  void openPractice();
  bool onBack();
  void parkButtons();
  void enter();
  // The two rows of choices, left of the mode buttons.
  void buildChoices(engine::Group& view);
  void choose(const std::string& member, const std::string& value);
  void lightChoices();

  struct Choice {
    std::string member;  // "tablePhysics" or "botLevel"
    std::string value;   // "classic", "pro", "easy", ...
    ChoicePill button;
  };
  std::vector<Choice> choices_;

  App& app_;
  std::string background_;
  std::string modeState_ = "normal";
  bool guard_ = false;
  std::array<engine::Sprite*, 4> buttons_{};
  std::array<double, 4> restX_{};
  BackKey backKey_;
};

}  // namespace game
