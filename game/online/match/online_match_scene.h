#pragma once
// `gameScene4`: the online frame, eight-ball or nine-ball against a person
// on another device. This part covers the start of it: the search overlay
// with its waiting dots and close button, the search results and the roles
// (the lobby waiter hosts and breaks), the versus intro with "ready" and
// "go", and the first 45 s turn clock once the intro is over.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/event_bus.h"
#include "engine/core/timers.h"
#include "game/shell/constants.h"
#include "game/table/view/table_scene.h"

namespace engine {
class Text;
class Sprite;
class Group;
}  // namespace engine

namespace game {
namespace online {
class Client;
class OnlineServices;
}  // namespace online
class OnlineHud;


class OnlineMatchScene : public TableScene {
 public:
  OnlineMatchScene(App& app, online::Client& client);
  ~OnlineMatchScene() override;

  void create(const engine::SceneEvent& e) override;
  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;
  void destroy(const engine::SceneEvent& e) override;

  void loadOverlayState(bool shown);
  void connectAnimDisplay();
  // Empties the dots on a multiple of 7, else appends one; negative refused.
  void ticking(int count);
  void showPlayerInfo();
  // The close button's action: the "LEAVE TABLE" question.
  void askLeave();
  // Replays the opponent's strike: the stick turns to r, draws back and
  // pushes (2100 ms), then the same force hits the cue ball at the same point.
  void anotherPlayerShot(double r, double xForce, double yForce, double ctX, double ctY);
  int shotsReplayed() const { return shotsReplayed_; }

  // --- screen parts (online_match_screen.cpp, drawn by OnlineHud) ---
  // The frame is decided: counts it (totalWin or totalLose, saved), sends
  // a win to the leaderboard and the game server (clientSubmitScore) and
  // shows the result screen (overlayState "gameoverScene"). Once a frame.
  // reason: "" when the rules decided, "PLAYER QUIT!" when the opponent left.
  void showResult(bool won, const std::string& reason);
  // A received chat text, in the bubble at the opponent's place.
  void onChat(const std::string& text);
  // The striker's spinner while it waits for the watcher's acknowledgement.
  void showWaitSpinner(bool on);
  // The shot clock's warning: the clock alert shakes.
  void showClockAlert();
  // The notice banner ("Oops! ... fouled!", "Now, wait for ... action", ...).
  void showMainInfo(const std::string& text);
  // The local player leaves the table: STATE_PLAYER_QUIT, disconnect, menu.
  void leaveMatch();
  // Publishes a quick message as STATE_CHAT.
  void sendChat(const std::string& text);
  OnlineHud* hud() { return hud_.get(); }
  // Own balls pocketed this frame (the result screen's accuracy).
  int userPotted = 0;

  int searchTicks = 0;
  const std::string& dots() const;
  // "" before the intro, then "vs", "ready", "go", "done".
  const std::string& introStage() const { return introStage_; }
  bool isGuest() const { return isGuest_; }
  // The profile the opponent published (STATE_GET_PLAYER_STICK_INDEX), or null.
  const nlohmann::json& opponentProfile() const { return opponentProfile_; }

 protected:
  table::TableSetup frameSetup() override;
  void onFrameReset() override;
  void endOfShot() override;
  void onBackKey() override;
  void dumpMode(nlohmann::json& out) const override;
  void onUserStrike(const table::StrikePlan& plan) override;
  void onPausePressed() override;
  bool onControl(const std::string& id, engine::TouchPhase phase) override;

 private:
  void buildSearchOverlay(engine::Group& view);
  void buildVersusGroup(engine::Group& view);
  void onClientEvent(const nlohmann::json& params);
  void onMatchFound(const nlohmann::json& params);
  void onContents(const nlohmann::json& contents);
  void networkError();
  void leaveToMenu();
  void publishProfile();
  void stopDotsTimer();
  void stopBlink();
  void finishIntro();
  void buildHud(engine::Group& view);
  // The strike point button opens the scene's own chooser.
  bool onScreenControl(const std::string& id, engine::TouchPhase phase);
  // The back key over the pause group and the result screen; true when handled.
  bool onScreenBackKey();
  // The opponent's profile card record from its profile message.
  nlohmann::json opponentCard() const;

  online::Client& client_;
  engine::Group* searchOverlay_ = nullptr;
  engine::Text* dotsText_ = nullptr;
  engine::Group* versusGroup_ = nullptr;
  engine::DisplayObject* dimmer_ = nullptr;
  engine::Group* leftBoard_ = nullptr;
  engine::Group* rightBoard_ = nullptr;
  engine::Text* rightName_ = nullptr;
  engine::Text* leftName_ = nullptr;
  engine::Sprite* vs_ = nullptr;
  engine::Sprite* ready_ = nullptr;
  engine::Sprite* go_ = nullptr;
  engine::Sprite* close_ = nullptr;
  engine::Text* opponentLabel_ = nullptr;
  engine::Timers::TimerId dotsTimer_ = 0;
  engine::Timers::TimerId blinkTimer_ = 0;
  std::vector<engine::EventBus::ListenerId> listeners_;
  std::string fakeName_;
  std::string introStage_;
  bool isGuest_ = false;
  bool matched_ = false;
  int shotsReplayed_ = 0;
  nlohmann::json opponentProfile_;
  double leftParkX_ = 0, rightParkX_ = 0;
  std::unique_ptr<OnlineHud> hud_;
};

// Registers "gameScene4"; the scene talks through the services' client.
void registerOnlineMatchScene(App& app, online::OnlineServices& services);

}  // namespace game
