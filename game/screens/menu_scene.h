#pragma once
// The main menu: title logo with its turning glow, the four large buttons
// (online, offline, store, tutorial), the settings button with its tool
// column (sound, more games, share, leaderboard, profile), the rate button
// and the device back key, which asks before the app ends.
#include <memory>
#include <string>

#include "engine/core/event_bus.h"
#include "engine/scene/scene.h"

namespace engine {
class Group;
class Sprite;
class Text;
class RectShape;
namespace platform {
class Leaderboard;
}
}  // namespace engine

namespace game {

class App;

// The background image for a screen of pxW x pxH pixels (either orientation).
std::string menuBackgroundFor(int pxW, int pxH);

class MenuScene : public engine::Scene {
 public:
  explicit MenuScene(App& app);
  ~MenuScene() override;
  void create(const engine::SceneEvent& e) override;
  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;
  void destroy(const engine::SceneEvent& e) override;
  void dumpState(nlohmann::json& out) const override;

  // "normal", "fbLoginOverlay" or "ballNumOverlay": what the back key does.
  const std::string& menuState() const { return menuState_; }
  // Clears the offline button's guard (one tap, one scene change).
  void offlineBtnReset() { offlineArmed_ = false; }
  // Shows "soundOn" or "soundOff" on the sound button.
  void setSoundBtnState(bool on);
  bool toolColumnOut() const { return toolColumnOut_; }
  engine::Sprite* titleLogo() const { return titleLogo_; }

 private:
  void onOnline();
  void onOffline();
  void onSetting();
  void onSound();
  bool onBack();
  void placeToolColumn(bool out, bool animate);

  App& app_;
  std::string background_;
  std::string menuState_ = "normal";
  bool offlineArmed_ = false;
  bool toolColumnOut_ = false;
  bool soundShowsOn_ = true;
  engine::RectShape* dimLayer_ = nullptr;
  engine::Group* logoGlow_ = nullptr;
  engine::Sprite* titleLogo_ = nullptr;
  engine::Text* onlineLabel_ = nullptr;
  engine::Sprite* settingBtn_ = nullptr;
  engine::Group* toolColumn_ = nullptr;
  engine::Sprite* soundBtn_ = nullptr;
  double toolOpenY_ = 0, toolClosedY_ = 0;
  engine::EventBus::ListenerId backListener_ = 0;
  engine::EventBus::ListenerId glowListener_ = 0;
  std::unique_ptr<engine::platform::Leaderboard> leaderboard_;
};

// The global functions of the menu, reaching the menu scene when it exists.
void offlineBtnReset(App& app);
void setSoundBtnState(App& app, bool on);

}  // namespace game
