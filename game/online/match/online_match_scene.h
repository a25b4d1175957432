#pragma once
// `gameScene4`: the online frame, eight-ball or nine-ball against a person
// on another device. The search overlay with its waiting dots and close
// button, the search results and the roles (the lobby waiter hosts and
// breaks), the versus intro, then the frame itself: each device runs its own
// table and rules; the striker publishes its shot, the watcher replays it,
// the striker's resting positions are adopted by the watcher (the rest and
// synchronisation handshake), both judge the end of the shot, pass the turn,
// give ball in hand and run the 45 s shot clock with its time-outs.
//
// Both devices rebuild their physics world from the same synchronised
// numbers at every end of a shot and after every ball-in-hand placement, so
// each shot starts from the same world bit for bit on both.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/event_bus.h"
#include "engine/core/timers.h"
#include "game/modes/match_scene/match_scene.h"
#include "game/online/match/online_frame.h"
#include "game/shell/constants.h"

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
class OnlineIntro;

class OnlineMatchScene : public MatchScene, private PeerLink, private OnlineFrameView {
 public:
  OnlineMatchScene(App& app, online::Client& client);
  ~OnlineMatchScene() override;

  void create(const engine::SceneEvent& e) override;
  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;
  void destroy(const engine::SceneEvent& e) override;

  // The search overlay up (shown) or, once paired, away and the versus intro on.
  void loadOverlayState(bool shown);
  // The close button's action: the "LEAVE TABLE" question.
  void askLeave();
  // Replays the opponent's strike: the stick turns to r, draws back and
  // pushes (2100 ms), then the same force hits the cue ball at the same point.
  void anotherPlayerShot(double r, double xForce, double yForce, double ctX, double ctY);
  int shotsReplayed() const { return shotsReplayed_; }

  // --- the frame between the two devices (its messages and handshake are
  // the OnlineFrame's) ---
  OnlineFrame& frame() { return *frame_; }
  // The local player leaves the table: STATE_PLAYER_QUIT, disconnect, menu.
  // No loss is counted (the opponent's device counts its win).
  void leaveMatch();
  // Publishes a quick message as STATE_CHAT.
  void sendChat(const std::string& text);

  // --- screen parts (online_match_screen.cpp, drawn by OnlineHud) ---
  // The frame is decided and the world stopped: this counts it (totalWin or
  // totalLose, saved), submits the score on a win and shows the result
  // screen (overlayState "gameoverScene"). Called once a frame.
  // reason: "" when the rules decided, "PLAYER QUIT!" when the opponent left.
  void showResult(bool won, const std::string& reason);
  // A received chat text, shown in the opponent's chat bubble.
  void onChat(const std::string& text);
  // The striker's spinner while it waits for the watcher's acknowledgement.
  void showWaitSpinner(bool shown);
  // Ten seconds left on the shot clock.
  void showClockAlert();
  // The notice banner ("Oops! ... fouled!", "Now, wait for ... action", ...).
  void showMainInfo(const std::string& text);
  OnlineHud* hud() { return hud_.get(); }

  int timeoutCount = 0;
  // The local player's turns are played by the bot's logic (--set onlineAutoplay=1).
  bool autoplay = false;

  // The search overlay and the versus intro.
  OnlineIntro& intro() { return *intro_; }
  bool isGuest() const { return isGuest_; }

 protected:
  game::table::TableSetup frameSetup() override;
  // The saved choice (tablePhysics), Classic when there is none.
  game::table::TableKind tableKind() const override;
  void onFrameReset() override;
  void endOfShot() override;
  void onBackKey() override;
  void dumpMode(nlohmann::json& out) const override;
  void beforeUserStrike() override { frame_->beforeStrike(); }
  void onUserStrike(const game::table::StrikePlan& plan) override;
  bool onControl(const std::string& id, engine::TouchPhase phase) override;
  // The pause button shows the scene's own pause group.
  void onPausePressed() override;
  // The game runs on behind the pause screen: nothing stops.
  void pauseForOverlay() override {}
  void resumeFromOverlay() override {}

  // What the match's events look like online.
  void showPotted(game::rules::Player p, int ball) override;
  void cheer(const game::rules::Cheer& e) override;
  void applaud(const game::rules::Applause& e, int lastPotted) override;
  bool flashesPocket() const override;
  void showFrameOver(const game::rules::FrameOver& e) override;
  void showFoul(const game::rules::Foul& e) override;
  std::string opponentCue() const override { return "cue" + std::to_string(frame_->opponentStick()); }
  void blinkOpponentLabel() override { blinkOpponent(); }
  void resetLabels() override;
  void giveBallInHand(const game::rules::BallInHand& e) override;
  // Nine-ball: the arrow over the ball to hit first, at the start of our turn.
  void pointAtTarget(int ball) override;

 private:
  bool nineBall() const { return match_->mode() == game::rules::GameMode::NineBall; }
  void onClientEvent(const nlohmann::json& params);
  // The replay's cue animation, then the peer's shot on our table.
  void animateReplay(const PeerShot& shot);
  void onMatchFound(const nlohmann::json& params);
  void networkError();
  void leaveToMenu();
  void publishProfile();
  void stopBlink();
  // The intro is over: the shot clock starts.
  void finishIntro();
  void buildHud(engine::Group& view);
  // The strike point button opens the scene's own chooser.
  bool onScreenControl(const std::string& id, engine::TouchPhase phase);
  // The back key over the pause group and the result screen; true when handled.
  bool onScreenBackKey();
  void onRest();
  // One resting tick of the striker; true once the shot is finished.
  bool restTick();
  void stopSyncTimer();
  // The online end of a shot, after the handshake (and after a time-out).
  void finishShot(bool shiftOwn);
  void callOffPlacement();
  void startOwnPlacement();
  void confirmOwnPlacement(bool anywhere);
  void onTimesUp(const std::string& type);
  void onQuitRecord();
  void endOnline(bool won, const std::string& reason);
  std::string opponentName(const char* fallback) const;

  // PeerLink: the own game topic.
  void publish(const nlohmann::json& message) override;
  // OnlineFrameView.
  void replayShot(const PeerShot& shot) override;
  void settleShot(bool shiftOwn) override { finishShot(shiftOwn); }
  void ballInPlayChanged(int ball, bool inPlay) override;
  void trimIcons(game::rules::Player p, std::size_t keep) override;
  void setIcons(game::rules::Player p, const std::vector<int>& balls) override;
  void resumed(int remaining) override;
  std::string ownMatchName() const override;
  std::string opponentMatchName() const override;
  std::string matchId() const override;
  // The seconds left on the clock of the turn, for a resume.
  int clockRemaining();
  void opponentPlaced() override { resetCue(); }
  void chatReceived(const std::string& text) override { onChat(text); }
  void opponentQuit() override { onQuitRecord(); }
  void opponentTimedOut() override;
  void cancelGrace();
  // The opponent's link is down: its countdown, then the frame ends as a quit.
  void waitForOpponent();
  void opponentBack();
  // Our own link: down (clocks paused), back, or not back within the window.
  void ownLinkLost();
  void ownLinkBack();
  void nameRefused(const std::string& reason);
  // The opponent's window ended without one word of it since the pairing.
  void noOpponent();
  // The frame stops here with no result: no more play, events or clock.
  void endWithoutResult();
  void opponentClock(int remaining) override;
  void turnTakenByOpponent() override;
  void profileReceived() override;
  void republishProfile() override { publishProfile(); }
  std::vector<int> boardIcons(game::rules::Player p) const override;
  bool frameClosed() const override { return frameOver_; }
  void log(const std::string& line) override;
  void scheduleAutoplay();
  void autoplayTurn();
  void blinkOpponent();

  online::Client& client_;
  engine::Text* opponentLabel_ = nullptr;  // the intro's, in the table's HUD
  engine::Timers::TimerId blinkTimer_ = 0;
  std::vector<engine::EventBus::ListenerId> listeners_;
  std::string fakeName_;
  bool isGuest_ = false;
  bool matched_ = false;
  int shotsReplayed_ = 0;

  bool clientEventsOn_ = false;  // off once the frame is decided or lost
  bool clockListening_ = false;
  bool lostOnTime_ = false;
  nlohmann::json notices_ = nlohmann::json::array();
  engine::Timers::TimerId syncTimer_ = 0;
  engine::Timers::TimerId autoTimer_ = 0;
  engine::Timers::TimerId clockAlertTimer_ = 0;
  engine::Timers::TimerId graceTimer_ = 0;  // the opponent's clock is out: its shot may still come
  bool heardInGrace_ = false;               // any message of the opponent's since the grace began
  bool heardOpponent_ = false;              // any message of the opponent's in this match
  engine::Timers::TimerId opponentWaitTimer_ = 0;
  engine::Timers::TimerId streamTimer_ = 0;  // resends and acknowledgements, while matched
  int opponentWaitLeft_ = 0;  // seconds of the opponent's window, while its link is down
  bool ownLinkDown_ = false;
  int linkDrops_ = 0, opponentDrops_ = 0;  // for the dump
  engine::EventBus::ListenerId clockListener_ = 0;
  // Counters for testers and soaks (in the dump).
  int endOfShots_ = 0;
  int autoStrikes_ = 0;
  std::string notice_;
  std::string lastFoulText_;
  int targetArrowBall_ = 0;
  bool spinnerShown_ = false;
  int clockAlerts_ = 0;
  bool clockAlertShown_ = false;
  nlohmann::json result_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::unique_ptr<OnlineHud> hud_;
  std::unique_ptr<OnlineFrame> frame_;
  std::unique_ptr<OnlineIntro> intro_;
};

// Registers "gameScene4"; the scene talks through the services' client.
void registerOnlineMatchScene(App& app, online::OnlineServices& services);

}  // namespace game
