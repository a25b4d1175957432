// gameScene4's screen furniture: the scene's side of the online HUD (boards,
// chat, banner, spinner, clock alert, strike point chooser, pause group,
// result screen) and the counting of a decided frame.
#include "engine/backend/engine.h"
#include "game/online/client/client.h"
#include "game/online/match/online_hud.h"
#include "game/online/match/online_intro.h"
#include "game/online/match/online_match_scene.h"
#include "game/shell/app.h"
#include "game/shell/progression.h"

namespace game {

using nlohmann::json;

namespace {
constexpr double kClockAlertMs = 4000;
}  // namespace

OnlineMatchScene::~OnlineMatchScene() = default;

void OnlineMatchScene::buildHud(engine::Group& view) {
  OnlineHudHooks hooks;
  hooks.sendChat = [this](const std::string& text) { sendChat(text); };
  hooks.leaveMatch = [this] { leaveMatch(); };
  hooks.opponentInfo = [this] { return frame_->matchPlayerInfo(); };
  hooks.userPotted = [this] { return match_->potted(game::rules::Player::User); };
  hud_ = std::make_unique<OnlineHud>(app_, *this, view, std::move(hooks));
}

void OnlineMatchScene::onPausePressed() {
  if (overlayState != OverlayState::Normal || !hud_) return;
  hud_->showPauseGroup(true);
}

bool OnlineMatchScene::onScreenControl(const std::string& id, engine::TouchPhase phase) {
  // The online scene's own strike point chooser replaces the overlay.
  if (id != "contactPoint" || !hud_) return false;
  if (phase == engine::TouchPhase::Ended) hud_->showCpSelGroup();
  return true;
}

bool OnlineMatchScene::onScreenBackKey() {
  if (!hud_) return false;
  // What is open above the table closes first; the pause group never
  // comes up underneath it.
  auto& scenes = engine_.scenes();
  if (scenes.overlayName() == "userInfoOverlay") {
    scenes.hideOverlay(engine::Effect::Fade, 300);
  } else if (hud_->cpShown()) {
    hud_->closeCpSelGroup();
  } else if (overlayState == OverlayState::Normal) {
    hud_->showPauseGroup(false);
  } else if (overlayState == OverlayState::PauseScene) {
    hud_->hidePauseGroup(false);
  } else if (overlayState == OverlayState::GameoverScene) {
    gotoSceneOrMenu("menuScene", 500);
  } else {
    return false;
  }
  return true;
}

void OnlineMatchScene::showResult(bool won, const std::string& reason) {
  // One result a frame, however many quit records follow the first.
  if (!hud_ || hud_->resultShown()) return;
  result_ = json{{"won", won}, {"reason", reason}};
  if (hud_->pauseShown()) hud_->hidePauseGroup(true);
  hud_->hideCpSelGroup();
  Globals& g = app_.g();
  if (won) {
    // totalWin + 1, the achievement due, saved.
    winFrame(g.existData, g.achievementIndex, g.shopData, app_.store());
    hud_->submitWin(g.existData.totalWin);
    client_.clientSubmitScore(g.myDeviceID, g.existData.userName, g.battleId, g.existData.totalWin);
  } else {
    loseFrame(g.existData, app_.store());
  }
  hud_->showGameOverlay(won ? "win" : "lose");
}

// ---------------------------------------------------------------- screen parts
// What the screen was asked, for the dump; the HUD draws it.

void OnlineMatchScene::onChat(const std::string& text) {
  if (hud_) hud_->showChatBox(text, "opponent");
}

void OnlineMatchScene::showWaitSpinner(bool shown) {
  spinnerShown_ = shown;
  if (!hud_) return;
  if (shown)
    hud_->showSpinner();
  else
    hud_->hideSpinner();
}

void OnlineMatchScene::showClockAlert() {
  ++clockAlerts_;
  clockAlertShown_ = true;
  if (hud_) hud_->showClockIcon();
  if (clockAlertTimer_ != 0) engine_.timers().cancel(clockAlertTimer_);
  clockAlertTimer_ = engine_.timers().after(
      kClockAlertMs,
      [this] {
        clockAlertShown_ = false;
        clockAlertTimer_ = 0;
        if (hud_) hud_->hideClockIcon();
      },
      std::weak_ptr<void>(alive_));
}

void OnlineMatchScene::showMainInfo(const std::string& text) {
  notice_ = text;
  if (notices_.size() < 64) notices_.push_back(text);
  if (hud_) hud_->showMainInfo(text);
}

}  // namespace game
