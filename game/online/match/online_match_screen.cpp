// gameScene4's screen furniture: the scene's side of the online HUD (boards,
// chat, banner, spinner, clock alert, strike point chooser, pause group,
// result screen) and the counting of a decided frame.
#include "engine/backend/engine.h"
#include "game/online/client/client.h"
#include "game/online/match/online_hud.h"
#include "game/online/match/online_match_scene.h"
#include "game/shell/app.h"
#include "game/shell/progression.h"

namespace game {

using nlohmann::json;

OnlineMatchScene::~OnlineMatchScene() = default;

void OnlineMatchScene::buildHud(engine::Group& view) {
  OnlineHudHooks hooks;
  hooks.sendChat = [this](const std::string& text) { sendChat(text); };
  hooks.leaveMatch = [this] { leaveMatch(); };
  hooks.opponentInfo = [this] { return opponentCard(); };
  hooks.userPotted = [this] { return userPotted; };
  hud_ = std::make_unique<OnlineHud>(app_, *this, view, std::move(hooks));
}

json OnlineMatchScene::opponentCard() const {
  const json& p = opponentProfile_;
  if (!p.is_object()) return json::object();
  // The profile message's own fields, from either envelope.
  const json& d = p.contains("data") && p["data"].is_object() ? p["data"] : p;
  json card = json::object();
  auto copy = [&](const char* from, const char* to) {
    if (d.contains(from) && (d[from].is_string() || d[from].is_number())) card[to] = d[from];
  };
  copy("realName", "name");
  copy("gender", "sex");
  copy("fb", "fb");
  copy("winsLoses", "winsLoses");
  return card;
}

void OnlineMatchScene::onPausePressed() {
  if (overlayState != "normal" || !hud_) return;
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
  if (overlayState == "normal") {
    hud_->showPauseGroup(false);
  } else if (overlayState == "pauseScene") {
    hud_->hidePauseGroup(false);
  } else if (overlayState == "gameoverScene") {
    gotoSceneOrMenu("menuScene", 500);
  } else {
    return false;
  }
  return true;
}

void OnlineMatchScene::showResult(bool won, const std::string& reason) {
  // One result a frame, however many quit records follow the first.
  if (!hud_ || hud_->resultShown()) return;
  Globals& g = app_.g();
  app_.log("online: frame " + std::string(won ? "won" : "lost") + (reason.empty() ? "" : " (" + reason + ")"));
  if (won) {
    winFrame(g.existData, g.achievementIndex, g.shopData, app_.store());
    hud_->submitWin(g.existData.totalWin);
    client_.clientSubmitScore(g.myDeviceID, g.existData.userName, g.battleId, g.existData.totalWin);
  } else {
    loseFrame(g.existData, app_.store());
  }
  hud_->showGameOverlay(won ? "win" : "lose");
}

void OnlineMatchScene::onChat(const std::string& text) {
  if (hud_) hud_->showChatBox(text, "opponent");
}

void OnlineMatchScene::showWaitSpinner(bool on) {
  if (!hud_) return;
  if (on) hud_->showSpinner();
  else hud_->hideSpinner();
}

void OnlineMatchScene::showClockAlert() {
  if (hud_) hud_->showClockIcon();
}

void OnlineMatchScene::showMainInfo(const std::string& text) {
  if (hud_) hud_->showMainInfo(text);
}

// The leaving and chat messages of the turn flow.
void OnlineMatchScene::leaveMatch() {
  changeMusic(app_, app_.catalogue().menuMusic);
  client_.publish(client_.ownGameTopic(), json{{"state", STATE_PLAYER_QUIT}});
  client_.clientDisconnect();
  gotoSceneOrMenu("menuScene", 500);
}

void OnlineMatchScene::sendChat(const std::string& text) {
  client_.publish(client_.ownGameTopic(), json{{"state", STATE_CHAT}, {"data", {{"contents", text}}}});
}

}  // namespace game
