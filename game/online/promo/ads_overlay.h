#pragma once
// "adsOverlay": the cross-promotion popup the main menu opens when both
// "icon1.png" and "icon2.png" are in the documents directory. It shows the
// two icons on the panel with a pulsing caption; touching an icon opens its
// link (existData.appUrl entry 1 or 2) when the touch ends, wherever the
// finger is then; "close" dispatches "hideTutorial" and fades the overlay
// out in 500 ms.
//
// Show it modally:
//   app.engine().scenes().showOverlay("adsOverlay",
//       {engine::Effect::ZoomOutInFadeRotate, 500, true, {}});
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/timers.h"
#include "engine/core/tweens.h"
#include "engine/scene/scene.h"

namespace engine {
class Image;
class Sprite;
class Text;
}  // namespace engine

namespace game {
class App;
class MyEffect;
}  // namespace game

namespace game::online {

inline constexpr std::string_view ADS_OVERLAY = "adsOverlay";
inline constexpr std::string_view HIDE_TUTORIAL_EVENT = "hideTutorial";
inline constexpr std::string_view ADS_CAPTION = "HOT GAME! CLICK TO SEE!";

// Caption pulse and icon shake timing, in milliseconds.
inline constexpr double ADS_PULSE_MS = 1000;
inline constexpr double ADS_PULSE_SCALE = 1.4;
inline constexpr double ADS_SHAKE_EVERY_MS = 1800;

class AdsOverlay : public engine::Scene {
 public:
  explicit AdsOverlay(App& app);
  ~AdsOverlay() override;

  // Built afresh on every opening: the icons may have been replaced since.
  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;
  void destroy(const engine::SceneEvent& e) override;
  // "icons": the icon files shown, "links": the addresses their touches
  // open, "pulsing", "shakes": shakes of the first icon so far.
  void dumpState(nlohmann::json& out) const override;

 private:
  void build(engine::Group& view);
  void startAnimations();
  void stopAnimations();
  void pulse(bool grow);
  void openLink(int index);
  void close();

  App& app_;
  std::unique_ptr<MyEffect> effect_;
  engine::Text* caption_ = nullptr;
  std::array<engine::Image*, 2> icons_{};
  std::array<std::string, 2> shown_;
  engine::Sprite* close_ = nullptr;
  engine::Tweens::TweenId pulseTween_ = 0;
  engine::Timers::TimerId shakeTimer_ = 0;
  int shakes_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Registers "adsOverlay" with the app's scene manager.
void registerPromoScreens(App& app);

}  // namespace game::online
