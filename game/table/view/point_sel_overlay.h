#pragma once
// The strike point overlay: a big cue ball with a red dot the user drags;
// OK or cancel sets xOffsetPercent from the dot's horizontal position, and
// on a table that takes both axes (Pro) yOffsetPercent from its height, with
// a ring where the miscue limit lies. With
// the parameter mode "tutorialMode" it guides the user through both steps
// and sends "psOverlayHide" when OK is tapped.
#include <memory>
#include <string>

#include "game/table/view/hole_dimmer.h"

#include "engine/scene/scene.h"

namespace engine {
class DisplayObject;
class Group;
class Text;
class Sprite;
}  // namespace engine

namespace game {

class App;

class PointSelOverlay : public engine::Scene {
 public:
  explicit PointSelOverlay(App& app) : app_(app) {}
  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;
  void destroy(const engine::SceneEvent& e) override;
  void dumpState(nlohmann::json& out) const override;

  // (x of the dot − W/2) / 100.
  double dotOffset() const;
  // −(y of the dot − H/2) / 100: above the centre is positive.
  double dotOffsetY() const;

 private:
  void build(engine::Group& view, bool guided);
  void close();
  void takeDot();
  void pointGuideAtOk();
  App& app_;
  engine::Group* content_ = nullptr;
  engine::Sprite* dot_ = nullptr;
  engine::DisplayObject* ok_ = nullptr;
  engine::Group* guide_ = nullptr;
  std::unique_ptr<HoleDimmer> dimmer_;  // guided: the hole over the ball, then over OK
  engine::DisplayObject* guideArrow_ = nullptr;
  engine::Text* guideText_ = nullptr;
  bool guided_ = false;
  std::string step_;  // guided: "redCircle", then "ok"
  double okBeganY_ = 0;
};

}  // namespace game
