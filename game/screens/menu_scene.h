#pragma once
// The main menu: title logo with its turning glow, the four large buttons
// (online, offline, store, tutorial), the settings button with its tool
// column (sound, more games, share, leaderboard, profile), the rate button
// and the device back key, which asks before the app ends.
//
// The online entry: the online button opens `loginPopup`; "login" and
// "guest" lead to the ball-number overlay for online play (guest without a
// saved name by way of nameInputOverlay and "signInEvent"). While shown the
// menu asks the game server for the player's profile and the count of
// players online and listens for the answers ("clientEvent").
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event_bus.h"
#include "engine/core/timers.h"
#include "engine/scene/scene.h"
#include "game/shell/screen_kit.h"

namespace engine {
class Group;
class Sprite;
class Text;
class RectShape;
class DisplayObject;
namespace platform {
class Leaderboard;
}
}  // namespace engine

namespace game {

class App;
class LoginPopup;
namespace online {
class OnlineServices;
}

// The background image for a screen of pxW x pxH pixels (either orientation).
std::string menuBackgroundFor(int pxW, int pxH);

class MenuScene : public engine::Scene {
 public:
  // `online`: the app's online services (client, Facebook login, sharing);
  // null (the menu alone) makes no server calls, no login and no share popup.
  explicit MenuScene(App& app, online::OnlineServices* online = nullptr);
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
  const LoginPopup& loginPopup() const { return *loginPopup_; }

 private:
  void onOnline();
  void closeLoginPopup();
  void onLogin();
  void onGuest();
  // 400 ms later: menuState "ballNumOverlay" and the overlay for online play.
  void openBallNumLater();
  void openBallNumOverlay();
  void onClientEvent(const nlohmann::json& params);
  void onShop();
  void onShare();
  void onRename();
  // Shows a profile overlay modally with a 300 ms fade, when it is built.
  void showProfileOverlay(const std::string& name, const nlohmann::json& params);
  void fadeDimLayer(bool in);
  void onOffline();
  void onSetting();
  void onSound();
  bool onBack();
  void placeToolColumn(bool out, bool animate);

  App& app_;
  online::OnlineServices* online_ = nullptr;
  std::unique_ptr<LoginPopup> loginPopup_;
  std::string background_;
  std::string menuState_ = "normal";
  bool offlineArmed_ = false;
  bool toolColumnOut_ = false;
  bool soundShowsOn_ = true;
  engine::RectShape* dimLayer_ = nullptr;
  engine::Group* logoGlow_ = nullptr;
  engine::Sprite* titleLogo_ = nullptr;
  engine::Text* onlineLabel_ = nullptr;
  engine::DisplayObject* onlineButton_ = nullptr;
  engine::Sprite* settingBtn_ = nullptr;
  engine::Group* toolColumn_ = nullptr;
  engine::Sprite* soundBtn_ = nullptr;
  double toolOpenY_ = 0, toolClosedY_ = 0;
  BackKey backKey_;
  engine::EventBus::ListenerId glowListener_ = 0;
  engine::EventBus::ListenerId clientListener_ = 0;
  engine::EventBus::ListenerId signInListener_ = 0;
  engine::EventBus::ListenerId hideTutorialListener_ = 0;
  // Delayed openings of the ball-number overlay; cancelled when hidden.
  std::vector<engine::Timers::TimerId> ballNumTimers_;
  std::unique_ptr<engine::platform::Leaderboard> leaderboard_;
};

// The global functions of the menu, reaching the menu scene when it exists.
void offlineBtnReset(App& app);
void setSoundBtnState(App& app, bool on);

}  // namespace game
