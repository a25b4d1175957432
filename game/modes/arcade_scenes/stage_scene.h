#pragma once
// `stageScene`: the four stages as pages of a strip, swiped or stepped with
// the arrows; a tap on the middle page chooses the stage (currStage) and
// opens the level selection. The page is kept between visits.
#include <array>

#include "engine/core/event_bus.h"
#include "engine/core/timers.h"
#include "engine/core/tweens.h"
#include "game/shell/screen_kit.h"
#include "engine/scene/scene.h"

namespace engine {
class DisplayObject;
class Group;
class Sprite;
class Text;
struct TouchEvent;
}  // namespace engine

namespace game {

class App;

inline constexpr double kSwipeMin = 40;                      // a swipe must go further than this
inline constexpr double kTapZoneHalf = 320 * 0.9 * 0.9 / 2;  // 129.6 either side of the centre
inline constexpr double kArrowPulseEveryMs = 1300;
inline constexpr double kArrowPulseHalfMs = 600;  // down to 0.8, then back
inline constexpr double kArrowPulseScale = 0.8;

enum class SwipeResult { NextPage, PrevPage, Stay };
// What a release d = x − start units from the touch's start does on `page` of 4.
SwipeResult swipeResult(double d, int page);

class StageScene : public engine::Scene {
 public:
  explicit StageScene(App& app);
  void create(const engine::SceneEvent& e) override;
  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;
  void dumpState(nlohmann::json& out) const override;

  int page() const { return page_; }
  void changeLevelIndex(int n);
  void nextPage();
  void prevPage();
  void showLeftArrow();
  void hideLeftArrow();
  void showRightArrow();
  void hideRightArrow();
  void arrowStartScaling();
  void arrowStopScaling();

 private:
  bool onTouch(const engine::TouchEvent& e);
  void settleStrip(double x);
  void markPage(int page, bool current);
  void pulseArrows();

  App& app_;
  int page_ = 1;
  double startPos = 0, prevPos = 0, initPos = 0;
  bool isFocus = false;
  engine::Tweens::TweenId tween = 0;
  engine::Group* strip_ = nullptr;
  engine::Text* title_ = nullptr;
  engine::Text* titleShadow_ = nullptr;
  engine::DisplayObject* leftArrow_ = nullptr;
  engine::DisplayObject* rightArrow_ = nullptr;
  std::array<engine::DisplayObject*, 4> pages_{};
  std::array<engine::DisplayObject*, 4> indicators_{};
  BackKey backKey_;
  engine::Timers::TimerId pulseTimer_ = 0;
};

}  // namespace game
