#include "game/online/match/online_match_scene.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/backend/engine.h"
#include "engine/core/easing.h"
#include "engine/display/group.h"
#include "engine/display/sprite.h"
#include "engine/display/tween_props.h"
#include "game/modes/bot_driver/bot_turn.h"
#include "game/modes/rules/bot.h"
#include "game/modes/rules/table_adapter.h"
#include "game/online/client/client.h"
#include "game/online/client/online_services.h"
#include "game/online/match/online_hud.h"
#include "game/online/match/online_intro.h"
#include "game/online/profile/profile_kit.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"

namespace game {

using engine::Prop;
using nlohmann::json;

namespace {
constexpr double kSyncTickMs = 1000;

// FNV-1a of the battle's identifier.
std::uint64_t rackSeedOf(const std::string& battleId) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : battleId) h = (h ^ c) * 1099511628211ull;
  return h;
}
// The bot's thinking time before a placement or a strike.
constexpr double kAutoplayDelayMs = 1200;
// A shot struck in the last second of the striker's clock is still on its
// way when ours runs out: it is waited for this long before the link's
// liveness has the say.
constexpr double kClockGraceMs = 5000;
// Unacknowledged messages are looked at, and acknowledgements owed sent, this often.
constexpr double kStreamTickMs = 1000;
}  // namespace

OnlineMatchScene::OnlineMatchScene(App& app, online::Client& client)
    : MatchScene(app, {.halos = true, .potSound = false}), client_(client) {}

game::table::TableSetup OnlineMatchScene::frameSetup() {
  const bool nine = app_.g().defaultOLMode == 9;
  game::table::TableSetup s = nine ? game::table::TableSetup::nineBall() : game::table::TableSetup::eightBall();
  // The online table's cushions are the soft ones in both modes.
  s.cushion = game::table::CushionMaterial::soft();
  s.sinkDrift = {5, 5};
  s.cuePocketSpin = 0;
  // The Pro table shuffles its rack by the seed: both sides take it from the
  // battle they were paired in (until then, the last one's).
  s.rackSeed = rackSeedOf(app_.g().battleId.value_or(""));
  return s;
}

game::table::TableKind OnlineMatchScene::tableKind() const { return chosenTableKind(app_.g()); }

void OnlineMatchScene::create(const engine::SceneEvent& e) {
  MatchScene::create(e);
  PeerLink& link = *this;
  OnlineFrameView& view = *this;
  frame_ = std::make_unique<OnlineFrame>(*table_, link, view, app_.g().W, app_.g().H);
  const auto& names = app_.g().fakePlayerName;
  if (!names.empty())
    fakeName_ = names[static_cast<std::size_t>(engine_.random().range(0, static_cast<long long>(names.size()) - 1))];
  buildTargetArrow();  // shown by nine-ball frames only
  intro_ = std::make_unique<OnlineIntro>(app_, *e.view, fakeName_, [this] { askLeave(); });
  buildHud(*e.view);
  intro_->buildVersusGroup(*e.view, *hudGroup());
  opponentLabel_ = intro_->opponentLabel();
  hud_->attachOpponentLabel(*opponentLabel_);
}

void OnlineMatchScene::pointAtTarget(int ball) {
  targetArrowBall_ = ball;
  if (auto b = table_->ball(ball)) showTargetArrow(b->position.x, b->position.y);
}

void OnlineMatchScene::onFrameReset() {
  isGuest_ = false;
  matched_ = false;
  intro_->reset();
  touchIsAvailable = true;
  stopBlink();
  if (opponentLabel_) opponentLabel_->setAlpha(1);
  controlGroup()->setVisible(true);
  startMatch(game::rules::startFrame(app_.g().defaultOLMode == 9 ? game::rules::GameMode::NineBall
                                                                 : game::rules::GameMode::EightBall));
  hud_->trimPottedIcons(game::rules::Player::User, 0);
  hud_->trimPottedIcons(game::rules::Player::Bot, 0);
  timeoutCount = 0;
  // The table model is the player's choice and may have changed since the
  // last frame, and with it the table.
  if (&frame_->table() != table_.get()) {
    PeerLink& link = *this;
    OnlineFrameView& view = *this;
    frame_ = std::make_unique<OnlineFrame>(*table_, link, view, app_.g().W, app_.g().H);
  }
  frame_->reset(*match_, frameSetup());
  stopSyncTimer();
  if (autoTimer_ != 0) engine_.timers().cancel(autoTimer_);
  autoTimer_ = 0;
  autoplay = app_.g().onlineAutoplay == 1;
  endOfShots_ = autoStrikes_ = 0;
  notice_.clear();
  lastFoulText_.clear();
  targetArrowBall_ = 0;
  hideTargetArrow();
  spinnerShown_ = false;
  clockAlerts_ = 0;
  clockAlertShown_ = false;
  result_ = json();
  notices_ = json::array();
  lostOnTime_ = false;
  if (hud_) hud_->reset();
}

void OnlineMatchScene::show(const engine::SceneEvent& e) {
  if (e.phase == engine::ScenePhase::Will) {
    MatchScene::show(e);
    loadOverlayState(true);
    return;
  }
  MatchScene::show(e);
  // The table stays untouchable and the clock waits until the intro is over.
  isRunning = false;
  clock()->stop();
  clientEventsOn_ = true;
  listeners_.push_back(engine_.events().addListener(
      std::string(online::CLIENT_EVENT), [this](const json& p) { onClientEvent(p); }, intro_->liveness()));
  client_.clientFindPlayer(app_.g().defaultOLMode == 9 ? 9 : 8, game::table::tableKindName(table_->kind()));
}

void OnlineMatchScene::loadOverlayState(bool shown) {
  if (shown) {
    overlayState = OverlayState::LoadOverlay;
    // A record that never chose a table sees the search screen as it always was.
    const bool chosen = app_.g().existData.tablePhysics.has_value();
    intro_->showSearch(!chosen ? ""
                       : table_->kind() == game::table::TableKind::Pro ? "PRO TABLE"
                                                                         : "CLASSIC TABLE");
    return;
  }
  overlayState = OverlayState::Normal;
  changeMusic(app_, app_.catalogue().bgMusic);
  intro_->hideSearch([this] { isRunning = true; });
  intro_->showPlayerInfo(app_.g().matchPlayerName, [this] { finishIntro(); });
}

void OnlineMatchScene::stopBlink() {
  if (blinkTimer_ != 0) engine_.timers().cancel(blinkTimer_);
  blinkTimer_ = 0;
  if (opponentLabel_) opponentLabel_->setVisible(true);
}

void OnlineMatchScene::askLeave() {
  if (!intro_->stage().empty()) return;
  app_.alerts().show("LEAVE TABLE", "Are you sure to stop finding player?", {"Yes", "No"}, [this](int button) {
    if (button != 1) return;
    client_.clientDisconnect();
    leaveToMenu();
  });
}

void OnlineMatchScene::leaveToMenu() {
  changeMusic(app_, app_.catalogue().menuMusic);
  gotoSceneOrMenu("menuScene", 500);
}

void OnlineMatchScene::networkError() {
  intro_->stopDotsTimer();
  app_.alerts().show("Network Error", "Network errors occur. Please check your network.", {"Back to menu"},
                     [this](int) { leaveToMenu(); });
}

void OnlineMatchScene::onClientEvent(const json& params) {
  if (!params.is_object() || !params.contains("type") || !params["type"].is_string()) return;
  // A decided frame hears nothing more of its match; the opponent's messages
  // are still acknowledged, so that neither side sends its last ones on and on.
  if (!clientEventsOn_) {
    if (matched_ && params["type"] == CLIENT_PUBLISH_CONTENTS && params.contains("contents"))
      frame_->acknowledgeOnly(params["contents"]);
    return;
  }
  const std::string type = params["type"];
  if (type == CLIENT_NETWORK_ERROR || type == CLIENT_SOCKET_CREATE_FAILED) {
    // Only the search ends this way; a running frame has its own rules.
    if (overlayState == OverlayState::LoadOverlay) networkError();
  } else if (type == CLIENT_AVAILABLE_PLAYER_NOT_FOUNT) {
    // The waiting tune: the music channel, full volume, looped, faded in.
    if (app_.g().existData.isSoundOn) {
      auto& audio = engine_.audio();
      audio.setVolume(1, MUSIC_CHANNEL);
      engine::audio::PlayOptions o;
      o.channel = MUSIC_CHANNEL;
      o.loops = -1;
      o.fadeInMs = 1000;
      audio.play(app_.catalogue().notFoundSFX, o);
    }
  } else if (type == CLIENT_AVAILABLE_PLAYER_FOUND) {
    onMatchFound(params);
  } else if (type == CLIENT_PUBLISH_CONTENTS) {
    const json contents = params.value("contents", json());
    // Anything from the opponent in this match means its link is back. Its
    // messages of another match (it went on to a new pairing, and this one
    // it never joined) say nothing of this one.
    if (frame_->fromThisMatch(contents)) {
      heardInGrace_ = heardOpponent_ = true;
      if (opponentWaitTimer_ != 0) opponentBack();
    }
    frame_->handleMessage(contents);
  } else if (type == CLIENT_OPPONENT_LINK_LOST) {
    // Even during the intro: a link that drops there comes back as any
    // other, and ending the frame at once would be a win the opponent,
    // back a second later, never hears of.
    waitForOpponent();
  } else if (type == CLIENT_RELAY_LOST) {
    ownLinkLost();
  } else if (type == CLIENT_RELAY_BACK) {
    ownLinkBack();
  } else if (type == CLIENT_RELAY_GONE) {
    if (!matched_ || frameOver_) return;
    ownLinkDown_ = false;
    perform(match_->concede(game::rules::Player::User));
    app_.alerts().show("CONNECTION LOST", "The connection did not come back in time.", {"OK"}, [this](int) {
      client_.clientDisconnect();
      leaveToMenu();
    });
  } else if (type == CLIENT_NAME_REFUSED) {
    nameRefused(params.value("reason", std::string()));
  } else if (type == CLIENT_MY_INFO_RECEIVED) {
    app_.g().myInfo = params.contains("info") && params["info"].is_object() ? params["info"] : json::object();
  }
}

void OnlineMatchScene::onMatchFound(const json& params) {
  // One pairing per frame: a repeated announcement must not restart the intro.
  if (matched_ || overlayState != OverlayState::LoadOverlay) return;
  matched_ = true;
  heardOpponent_ = false;
  frame_->setMatched(true);
  if (streamTimer_ != 0) engine_.timers().cancel(streamTimer_);
  streamTimer_ = engine_.timers().performWithDelay(
      kStreamTickMs, [this](const engine::Timers::Event&) { frame_->streamTick(); }, 0, std::weak_ptr<void>(alive_));
  if (params.contains("matchPlayerName") && params["matchPlayerName"].is_string())
    app_.g().matchPlayerName = params["matchPlayerName"].get<std::string>();
  isGuest_ = params.value("isGuest", false) == true;
  if (isGuest_) {
    match_->setTurn(game::rules::Player::Bot);
    controlGroup()->setVisible(false);
    touchIsAvailable = false;
    if (opponentLabel_) blinkTimer_ = myEffect().blink(opponentLabel_);
  } else {
    match_->setTurn(game::rules::Player::User);
    controlGroup()->setVisible(true);
    touchIsAvailable = true;
  }
  if (table_->kind() != game::table::TableKind::Classic) {
    // The pairing's battle is known now: the same rack on both tables.
    table_->setUp(frameSetup());
    syncSprites();
  }
  resetCue();
  loadOverlayState(false);
  publishProfile();
}

void OnlineMatchScene::publishProfile() {
  const Globals& g = app_.g();
  json d{{"stickIndex", g.existData.purchasesData.empty() ? 1 : g.existData.purchasesData[0]},
         {"realName", g.existData.userName.value_or("")},
         {"winsLoses", std::to_string(g.existData.totalWin) + "/" + std::to_string(g.existData.totalLose)}};
  if (g.myInfo.is_object() && g.myInfo.contains("sex")) d["gender"] = g.myInfo["sex"];
  if (g.myInfo.is_object() && g.myInfo.contains("fb")) d["fb"] = g.myInfo["fb"];
  frame_->publishProfile(d);
}

void OnlineMatchScene::anotherPlayerShot(double r, double xForce, double yForce, double ctX, double ctY) {
  animateReplay({r, xForce, yForce, ctX, ctY, std::nullopt});
}

void OnlineMatchScene::animateReplay(const PeerShot& shot) {
  const double r = shot.r;
  engine::Group* cue = cueGroup();
  cue->setVisible(true);
  engine::DisplayObject* stick = cueStick();
  engine::TweenDef turn;
  turn.timeMs = 1000;
  turn.easing = engine::easing::outExpo;
  turn.tag = kTableTweenTag;
  turn.onComplete = [this, stick, shot] {
    engine::TweenDef back;
    back.timeMs = 1000;
    back.easing = engine::easing::outExpo;
    back.tag = kTableTweenTag;
    back.onComplete = [this, stick, shot] {
      engine::TweenDef push;
      push.timeMs = 100;
      push.tag = kTableTweenTag;
      push.onComplete = [this, shot] {
        if (!frame_->strikeReplay(shot)) return;
        ++shotsReplayed_;
        app_.explosionEffect(cueGroup()->x() - geom_.ballSpan / 2, cueGroup()->y());
        app_.playSound(app_.catalogue().cueShotSFX);
      };
      engine::tweenTo(engine_.tweens(), *stick, {{Prop::X, 0}}, push);
    };
    engine::tweenTo(engine_.tweens(), *stick, {{Prop::X, static_cast<double>(CUE_MOVE_DIST)}}, back);
  };
  cueAngle = r;
  engine::tweenTo(engine_.tweens(), *cue, {{Prop::Rotation, r}}, turn);
}

void OnlineMatchScene::finishIntro() {
  clock()->countdown(PLAYER_SHOT_TIMEOUT);
  if (ownLinkDown_ || opponentWaitTimer_ != 0) clock()->pause();
  if (match_->turn() == game::rules::Player::User) frame_->publishTurnClock(PLAYER_SHOT_TIMEOUT);
  if (clockListener_ == 0)
    clockListener_ = engine_.events().addListener(
        std::string(EVENT_CLOCK_TIMEOUT),
        [this](const json& p) {
          if (p.is_object() && p.contains("type") && p["type"].is_string()) onTimesUp(p["type"].get<std::string>());
        },
        std::weak_ptr<void>(alive_));
  scheduleAutoplay();
}

void OnlineMatchScene::endOfShot() { onRest(); }

void OnlineMatchScene::onBackKey() {
  if (overlayState == OverlayState::LoadOverlay) return;
  if (onScreenBackKey()) return;
  MatchScene::onBackKey();
}

void OnlineMatchScene::hide(const engine::SceneEvent& e) {
  if (e.phase == engine::ScenePhase::Will) {
    for (auto id : listeners_) engine_.events().removeListener(id);
    listeners_.clear();
    clientEventsOn_ = false;
    if (clockListener_ != 0) engine_.events().removeListener(clockListener_);
    clockListener_ = 0;
    frame_->stopWaiting();
    MatchScene::hide(e);
    return;
  }
  MatchScene::hide(e);
  stopSyncTimer();
  for (auto* t : {&autoTimer_, &clockAlertTimer_, &graceTimer_, &opponentWaitTimer_, &streamTimer_}) {
    if (*t != 0) engine_.timers().cancel(*t);
    *t = 0;
  }
  table_->cancelRestWatch();
  intro_->onHidden();
  stopBlink();
  clock()->stop();
  app_.g().matchPlayerName.reset();
  if (hud_) hud_->onHidden();
}

void OnlineMatchScene::destroy(const engine::SceneEvent& e) {
  for (auto id : listeners_) engine_.events().removeListener(id);
  listeners_.clear();
  if (clockListener_ != 0) engine_.events().removeListener(clockListener_);
  clockListener_ = 0;
  stopSyncTimer();
  if (intro_) intro_->stopDotsTimer();
  stopBlink();
  MatchScene::destroy(e);
}

void OnlineMatchScene::dumpMode(json& out) const {
  intro_->dump(out);
  out["role"] = matched_ ? (isGuest_ ? "guest" : "host") : "";
  out["clockTicks"] = const_cast<OnlineMatchScene*>(this)->clock()->getTicks();
  out["opponentName"] = opponentLabel_ ? opponentLabel_->text() : "";
  frame_->dump(out);
  out["shotsReplayed"] = shotsReplayed_;
  out["mode"] = nineBall() ? "nineBall" : "eightBall";
  out["rules"] = json::parse(match_->toJson());
  out["frameOver"] = frameOver_;
  out["autoplay"] = autoplay;
  out["timeoutCount"] = timeoutCount;
  out["link"] = {{"ownDown", ownLinkDown_},
                 {"drops", linkDrops_},
                 {"opponentDrops", opponentDrops_},
                 {"opponentWaitLeft", opponentWaitLeft_},
                 {"reconnectAttempts", client_.reconnectAttempts()}};
  out["cueSequence"] = cueStick() ? cueStick()->sequence() : "";
  out["endOfShots"] = endOfShots_;
  out["autoStrikes"] = autoStrikes_;
  out["userIcons"] = hud_->pottedIcons(game::rules::Player::User);
  out["pottedBounds"] = hud_->pottedBounds();
  out["botIcons"] = hud_->pottedIcons(game::rules::Player::Bot);
  out["notice"] = notice_;
  out["notices"] = notices_;
  out["lastFoulText"] = lastFoulText_;
  out["targetArrow"] = targetArrowBall_;
  if (const auto* a = targetArrow())
    out["targetArrowSprite"] = {{"visible", a->isVisible()}, {"x", a->x()}, {"y", a->y()}};
  out["spinner"] = spinnerShown_;
  out["clockAlert"] = {{"count", clockAlerts_}, {"shown", clockAlertShown_}};
  out["clockRunning"] = const_cast<OnlineMatchScene*>(this)->clock()->running();
  out["result"] = result_;
  out["tableXY"] = {frame_->box().x, frame_->box().y};
  if (hud_) hud_->dump(out);
}

void registerOnlineMatchScene(App& app, online::OnlineServices& services) {
  online::Client& client = services.client();
  app.engine().scenes().registerScene("gameScene4",
                                      [&app, &client] { return std::make_unique<OnlineMatchScene>(app, client); });
  // The relay link outlives the scene, so testers see it from any scene.
  app.engine().automation().addDumpSource("online", [&app, &client] {
    return nlohmann::json{{"socketOpen", client.isSocketOpen()},
                          {"myMatchName", client.myMatchName()},
                          {"matchPlayerName", app.g().matchPlayerName.value_or("")}};
  });
}

}  // namespace game

// ---------------------------------------------------------------- the frame between two devices

namespace game {

std::string OnlineMatchScene::opponentName(const char* fallback) const {
  const Globals& g = app_.g();
  if (g.matchPlayerName && !g.matchPlayerName->empty()) return *g.matchPlayerName;
  if (fallback == std::string("Rival") && !intro_->opponentBoardName().empty()) return intro_->opponentBoardName();
  return fallback;
}

void OnlineMatchScene::blinkOpponent() {
  stopBlink();
  if (opponentLabel_) blinkTimer_ = myEffect().blink(opponentLabel_);
}

// --- what the frame object asks of the screen ---

void OnlineMatchScene::publish(const json& message) { client_.publish(client_.ownGameTopic(), message); }
void OnlineMatchScene::log(const std::string& line) { app_.log(line); }

void OnlineMatchScene::showPotted(game::rules::Player p, int ball) { hud_->addPottedIcon(p, ball, s_); }
void OnlineMatchScene::trimIcons(game::rules::Player p, std::size_t keep) { hud_->trimPottedIcons(p, keep); }
void OnlineMatchScene::setIcons(game::rules::Player p, const std::vector<int>& balls) {
  hud_->trimPottedIcons(p, 0);
  for (int b : balls) hud_->addPottedIcon(p, b, s_);
}
std::string OnlineMatchScene::ownMatchName() const { return client_.myMatchName(); }
std::string OnlineMatchScene::opponentMatchName() const { return app_.g().matchPlayerName.value_or(""); }
std::string OnlineMatchScene::matchId() const { return app_.g().battleId.value_or(""); }
int OnlineMatchScene::clockRemaining() {
  const long long t = clock()->getTicks();
  return static_cast<int>(std::clamp<long long>(t, 1, PLAYER_SHOT_TIMEOUT));
}
std::vector<int> OnlineMatchScene::boardIcons(game::rules::Player p) const { return hud_->pottedIcons(p); }

void OnlineMatchScene::replayShot(const PeerShot& shot) {
  callOffPlacement();
  animateReplay(shot);
  clock()->stop();
  cancelGrace();
}

void OnlineMatchScene::ballInPlayChanged(int ball, bool inPlay) {
  engine::Sprite* sp = ballSprite(ball);
  if (!sp) return;
  engine_.tweens().cancelTarget(sp->liveness());
  sp->setVisible(inPlay);
  sp->setAlpha(1);
  sp->setScale(s_, s_);
}

void OnlineMatchScene::profileReceived() {
  if (match_->turn() == game::rules::Player::Bot && table_->shotOver()) cueStick()->setSequence(opponentCue());
}

// --- the match's events, as they look online ---

void OnlineMatchScene::cheer(const game::rules::Cheer& e) {
  // Online the cheer comes at once, before the icon.
  const auto& list = e.player == game::rules::Player::User ? app_.catalogue().yeahs : app_.catalogue().yeahs2;
  const std::size_t i = static_cast<std::size_t>(e.index - 1);
  if (i < list.size()) app_.playSound(list[i]);
}

void OnlineMatchScene::applaud(const game::rules::Applause& e, int lastPotted) {
  // Online eight-ball applauds a stripe at once, a solid 800 ms later.
  const double delay = !nineBall() && lastPotted >= 9 ? 0 : e.delayMs;
  auto snd = app_.catalogue().niceShotSFX;
  engine_.timers().after(
      delay, [this, snd] { app_.playSound(snd); }, std::weak_ptr<void>(alive_));
}

// The opponent's pots do not flash.
bool OnlineMatchScene::flashesPocket() const { return match_->turn() == game::rules::Player::User; }

void OnlineMatchScene::showFrameOver(const game::rules::FrameOver& e) {
  endOnline(e.userWon, e.how == game::rules::FrameEnd::Conceded ? "PLAYER QUIT!" : "");
}

void OnlineMatchScene::showFoul(const game::rules::Foul& e) {
  const std::string name = e.shooter == game::rules::Player::User ? "You" : opponentName("Rival");
  showFoulText(name);
  lastFoulText_ = name + " fouled!";
  showMainInfo("Oops! " + name + " fouled!");
  controlGroup()->setVisible(false);
}

void OnlineMatchScene::resetLabels() {
  stopBlink();
  if (opponentLabel_) opponentLabel_->setAlpha(1);
}

void OnlineMatchScene::giveBallInHand(const game::rules::BallInHand& e) {
  callOffPlacement();
  if (e.player == game::rules::Player::User) {
    startOwnPlacement();
  } else {
    // The opponent places on its own device; ours waits on the spot.
    table_->placeCueBall(geom_.cueStart);
    resetCue();
  }
}

// --- the strike and the replay ---

void OnlineMatchScene::onUserStrike(const game::table::StrikePlan& plan) {
  MatchScene::onUserStrike(plan);
  frame_->publishShot(cueAngle, plan, lastStrike());
  if (autoTimer_ != 0) engine_.timers().cancel(autoTimer_);
  autoTimer_ = 0;
  clock()->stop();
}

// --- rest and synchronisation ---

void OnlineMatchScene::onRest() {
  if (frameOver_) return;
  if (frame_->adoptHeldResume()) return;
  if (match_->turn() == game::rules::Player::User) {
    stopSyncTimer();
    if (restTick()) return;
    syncTimer_ = engine_.timers().performWithDelay(
        kSyncTickMs,
        [this](const engine::Timers::Event&) {
          if (restTick()) stopSyncTimer();
        },
        0, std::weak_ptr<void>(alive_));
    return;
  }
  frame_->watchForSync();
}

bool OnlineMatchScene::restTick() {
  if (frameOver_) return true;
  showWaitSpinner(true);
  if (!frame_->restTick()) return false;
  showWaitSpinner(false);
  finishShot(true);
  return true;
}

void OnlineMatchScene::stopSyncTimer() {
  if (syncTimer_ != 0) engine_.timers().cancel(syncTimer_);
  syncTimer_ = 0;
  if (frame_) frame_->stopResting();
}

// --- the end of the shot ---

void OnlineMatchScene::finishShot(bool shiftOwn) {
  if (frameOver_) return;
  ++endOfShots_;
  stopSyncTimer();
  if (spinnerShown_) showWaitSpinner(false);
  callOffPlacement();
  frame_->rebuildWorld(shiftOwn);
  const game::rules::Player shooter = match_->turn();
  if (shooter == game::rules::Player::User) frame_->checkRest();
  clock()->countdown(PLAYER_SHOT_TIMEOUT);
  // While a link is down the next turn's clock waits with the rest.
  if (ownLinkDown_ || opponentWaitTimer_ != 0) clock()->pause();
  touchIsAvailable = true;
  const bool nineBreak = nineBall() && match_->rules().targetBall() == 0;
  perform(match_->endOfShot());
  if (frameOver_) return;
  const int target = match_->rules().targetBall();
  if (nineBreak && target != 0 && match_->turn() == game::rules::Player::User) pointAtTarget(target);
  cancelGrace();
  if (match_->turn() == game::rules::Player::User) frame_->publishTurnClock(PLAYER_SHOT_TIMEOUT);
  if (match_->turn() == game::rules::Player::Bot) {
    touchIsAvailable = false;
    controlGroup()->setVisible(false);
    cueStick()->setSequence(opponentCue());
    const std::string name = opponentName("your rival");
    if (shooter == game::rules::Player::User)
      showMainInfo("Now, wait for " + name + " action");
    else
      showMainInfo("Wow! " + name + " pocket a ball");
  }
  scheduleAutoplay();
  frame_->handleDeferred();
  if (frame_->resumeOffered()) frame_->sendOfferedResume(clockRemaining());
}

// --- ball in hand ---

void OnlineMatchScene::callOffPlacement() {
  if (!table_->isFindingPlace()) return;
  freeBallMarker()->setVisible(false);
  forbiddenMarker()->setVisible(false);
  table_->releaseCueBallAt(table_->handPosition());
  resetCue();
  resetStrikePoint();
  joystick()->joystickStop();
  placeGroup()->setVisible(false);
}

void OnlineMatchScene::startOwnPlacement() { beginBallInHand(); }

bool OnlineMatchScene::onControl(const std::string& id, engine::TouchPhase phase) {
  if (onScreenControl(id, phase)) return true;
  if (id == "confirm" && phase == engine::TouchPhase::Ended) {
    confirmOwnPlacement(false);
    return true;
  }
  return false;
}

void OnlineMatchScene::confirmOwnPlacement(bool anywhere) {
  if (!table_->isFindingPlace() || frameOver_) return;
  if (!confirmPlacement()) {
    if (!anywhere) return;
    // The bot's chosen spot is taken after all: it goes there as the bot's
    // own placement does, and the controls come back as after a confirm.
    table_->releaseCueBallAt(table_->handPosition());
    match_->place(game::rules::Player::User);
    freeBallMarker()->setVisible(false);
    forbiddenMarker()->setVisible(false);
    resetCue();
    resetStrikePoint();
    controlGroup()->setVisible(true);
    showHint = true;
    joystick()->joystickStop();
    placeGroup()->setVisible(false);
  }
  const auto cb = table_->ball(game::table::kCueBall);
  if (!cb) return;
  frame_->publishPlacement(cb->position);
  scheduleAutoplay();
}

// --- shot clock ---

void OnlineMatchScene::onTimesUp(const std::string& type) {
  if (frameOver_ || lostOnTime_ || intro_->stage() != "done") return;
  if (type == "showClockAlert") {
    showClockAlert();
    return;
  }
  if (type != "countdown0") return;
  if (match_->turn() == game::rules::Player::Bot) {
    // The striker alone decides its time-out and tells us; its shot may be
    // on its way.
    log("online: the opponent's clock is out; waiting for its shot or its time-out");
    cancelGrace();
    heardInGrace_ = false;
    graceTimer_ = engine_.timers().after(
        kClockGraceMs,
        [this] {
          graceTimer_ = 0;
          log("online: no shot nor time-out from the opponent within the grace; the link decides");
          // Not a word from it either: its link may be dead without the
          // relay having said so (a pairing it never heard, a relay node
          // gone). It is counted down as a dropped link; any word ends that.
          if (!heardInGrace_ && !frameOver_) waitForOpponent();
        },
        std::weak_ptr<void>(alive_));
    return;
  }
  ++timeoutCount;
  if (timeoutCount == MAX_TIMEOUT_FOUL) {
    // Lost on time: nothing of this match is handled any more.
    lostOnTime_ = true;
    clientEventsOn_ = false;
    isRunning = false;
    touchIsAvailable = false;
    clock()->stop();
    if (autoTimer_ != 0) engine_.timers().cancel(autoTimer_);
    autoTimer_ = 0;
    app_.alerts().show("YOU LOSE", "You didn't strike within 45 seconds!", {"OK"}, [this](int) {
      frame_->publishQuit();
      client_.clientDisconnect();
      gotoSceneOrMenu("menuScene", 500);
    });
    return;
  }
  if (!table_->shotOver() || frame_->replayPending()) return;
  frame_->publishTimeOut();
  match_->timeOut();
  finishShot(false);
}

void OnlineMatchScene::waitForOpponent() {
  if (frameOver_ || !matched_ || opponentWaitTimer_ != 0) return;
  ++opponentDrops_;
  opponentWaitLeft_ = RECONNECT_WINDOW_MS / 1000;
  clock()->pause();
  showMainInfo("Opponent reconnecting... " + std::to_string(opponentWaitLeft_));
  log("online: the opponent's link is down; waiting " + std::to_string(opponentWaitLeft_) + " s");
  // A word that stays unacknowledged until the opponent is back to take it:
  // its acknowledgement ends our wait even if its own word to us was lost.
  publishProfile();
  opponentWaitTimer_ = engine_.timers().performWithDelay(
      1000,
      [this](const engine::Timers::Event&) {
        // While our own link is down the opponent's absence proves nothing:
        // its count waits. Both gone past the window, each side gives the
        // frame up on its own link's end, and neither wins.
        if (ownLinkDown_) return;
        if (--opponentWaitLeft_ > 0) {
          showMainInfo("Opponent reconnecting... " + std::to_string(opponentWaitLeft_));
          return;
        }
        engine_.timers().cancel(opponentWaitTimer_);
        opponentWaitTimer_ = 0;
        if (!heardOpponent_) return noOpponent();
        log("online: the opponent did not come back in time");
        onQuitRecord();
      },
      0, std::weak_ptr<void>(alive_));
}

void OnlineMatchScene::opponentBack() {
  if (opponentWaitTimer_ != 0) engine_.timers().cancel(opponentWaitTimer_);
  opponentWaitTimer_ = 0;
  opponentWaitLeft_ = 0;
  log("online: the opponent is back");
  showMainInfo("Opponent is back");
  if (!ownLinkDown_) clock()->resume();
  // What it missed goes again in order; then our table, whole, now or once
  // ours rests, for it to check its own against.
  frame_->resendUnacknowledged();
  frame_->offerResume(clockRemaining());
}

void OnlineMatchScene::resumed(int remaining) {
  if (frameOver_ || lostOnTime_) return;
  stopSyncTimer();
  if (spinnerShown_) showWaitSpinner(false);
  callOffPlacement();
  cancelGrace();
  hideTargetArrow();
  resetCue();
  clock()->countdown(remaining);
  if (ownLinkDown_ || opponentWaitTimer_ != 0) clock()->pause();
  showMainInfo("Frame resumed");
  if (match_->turn() == game::rules::Player::User) {
    touchIsAvailable = true;
    controlGroup()->setVisible(true);
    cueStick()->setSequence("cue" + std::to_string(app_.g().existData.purchasesData.empty()
                                                         ? 1
                                                         : app_.g().existData.purchasesData[0]));
    if (nineBall() && match_->rules().targetBall() != 0) pointAtTarget(match_->rules().targetBall());
    if (match_->ballInHand() == game::rules::Player::User) startOwnPlacement();
    scheduleAutoplay();
  } else {
    touchIsAvailable = false;
    controlGroup()->setVisible(false);
    cueStick()->setSequence(opponentCue());
    if (autoTimer_ != 0) engine_.timers().cancel(autoTimer_);
    autoTimer_ = 0;
  }
}

void OnlineMatchScene::ownLinkLost() {
  if (frameOver_ || !matched_) return;
  ownLinkDown_ = true;
  ++linkDrops_;
  clock()->pause();
  showMainInfo("Connection lost, reconnecting...");
}

void OnlineMatchScene::ownLinkBack() {
  if (frameOver_ || !matched_) return;
  ownLinkDown_ = false;
  showMainInfo("Connected again");
  if (opponentWaitTimer_ == 0) clock()->resume();
  // A word to the opponent, so its wait for us ends; the profile is harmless to repeat.
  publishProfile();
  frame_->resendUnacknowledged();
}

void OnlineMatchScene::endWithoutResult() {
  frameOver_ = true;
  clientEventsOn_ = false;
  isRunning = false;
  touchIsAvailable = false;
  clock()->stop();
  stopSyncTimer();
}

void OnlineMatchScene::noOpponent() {
  if (frameOver_) return;
  // Not one word from the opponent since the pairing: it never joined this
  // table (a pairing it missed), so there is no frame to win, and its device
  // has none to lose.
  endWithoutResult();
  if (autoTimer_ != 0) engine_.timers().cancel(autoTimer_);
  autoTimer_ = 0;
  log("online: the opponent never joined the table; no frame is counted");
  app_.alerts().show("NO OPPONENT", "Your opponent never joined the table.", {"OK"}, [this](int) {
    client_.clientDisconnect();
    leaveToMenu();
  });
}

void OnlineMatchScene::nameRefused(const std::string& reason) {
  if (frameOver_) return;
  endWithoutResult();
  log("online: our name is refused by the relay (" + reason + "); leaving the match");
  app_.alerts().show("NAME IN USE", "Another device is playing under your name.", {"OK"}, [this](int) {
    client_.clientDisconnect();
    leaveToMenu();
  });
}

void OnlineMatchScene::cancelGrace() {
  if (graceTimer_ != 0) engine_.timers().cancel(graceTimer_);
  graceTimer_ = 0;
}

void OnlineMatchScene::opponentTimedOut() {
  if (frameOver_ || lostOnTime_) return;
  cancelGrace();
  match_->timeOut();
  finishShot(false);
}

void OnlineMatchScene::turnTakenByOpponent() {
  if (frameOver_ || lostOnTime_) return;
  callOffPlacement();
  if (autoTimer_ != 0) engine_.timers().cancel(autoTimer_);
  autoTimer_ = 0;
  hideTargetArrow();
  resetCue();
  touchIsAvailable = false;
  controlGroup()->setVisible(false);
  cueStick()->setSequence(opponentCue());
  showMainInfo("Now, wait for " + opponentName("your rival") + " action");
}

void OnlineMatchScene::opponentClock(int remaining) {
  if (frameOver_ || lostOnTime_ || intro_->stage() != "done") return;
  cancelGrace();
  clock()->countdown(remaining);
}

// --- leaving and the end of the frame ---

void OnlineMatchScene::onQuitRecord() {
  if (frameOver_ || !matched_) return;
  perform(match_->concede(game::rules::Player::Bot));
  const std::string name = app_.g().matchPlayerName.value_or(opponentLabel_ ? opponentLabel_->text() : "");
  app_.alerts().show("PLAYER QUIT!", name + " leave table, you win!", {"OK"}, [](int) {});
}

void OnlineMatchScene::endOnline(bool won, const std::string& reason) {
  if (frameOver_) return;
  Globals& g = app_.g();
  frameOver_ = true;
  clientEventsOn_ = false;
  if (g.existData.isAdsActive) app_.showFullscreenAd();
  app_.playSound(won ? app_.catalogue().niceShotSFX : app_.catalogue().crowdSFX);
  table_->setPaused(true);
  table_->cancelRestWatch();
  stopSyncTimer();
  frame_->stopWaiting();
  if (autoTimer_ != 0) engine_.timers().cancel(autoTimer_);
  autoTimer_ = 0;
  stopBlink();
  clock()->stop();
  isRunning = false;
  touchIsAvailable = false;
  showResult(won, reason);
}

void OnlineMatchScene::leaveMatch() {
  changeMusic(app_, app_.catalogue().menuMusic);
  frame_->publishQuit();
  client_.clientDisconnect();
  frameOver_ = true;
  clientEventsOn_ = false;
  stopSyncTimer();
  clock()->stop();
  gotoSceneOrMenu("menuScene", 500);
}

void OnlineMatchScene::sendChat(const std::string& text) { frame_->publishChat(text); }

// --- autoplay: the bot's logic on the local side, through the user's strike ---

void OnlineMatchScene::scheduleAutoplay() {
  if (!autoplay || frameOver_ || match_->turn() != game::rules::Player::User) return;
  if (autoTimer_ != 0) engine_.timers().cancel(autoTimer_);
  autoTimer_ = engine_.timers().after(
      kAutoplayDelayMs,
      [this] {
        autoTimer_ = 0;
        autoplayTurn();
      },
      std::weak_ptr<void>(alive_));
}

void OnlineMatchScene::autoplayTurn() {
  if (!autoplay || frameOver_ || lostOnTime_ || match_->turn() != game::rules::Player::User || !table_->shotOver())
    return;
  if (!isRunning || intro_->stage() != "done") {
    scheduleAutoplay();
    return;
  }
  if (table_->isFindingPlace()) {
    const std::vector<int> cands = match_->rules().placeCandidates(game::rules::Player::User);
    const game::rules::Placement p = game::rules::botPlaceCueBall(
        cands, game::table::botView(*table_), game::table::rulesLayout(geom_), game::table::rulesRayCast(*table_));
    table_->placeCueBall({p.pos.x, p.pos.y});
    confirmOwnPlacement(true);
    return;
  }
  if (!touchIsAvailable) return;
  const std::vector<int> cands = match_->rules().shootCandidates(game::rules::Player::User);
  const modes::BotTurnPlan plan = modes::planBotTurn(*table_, cands);
  setCueAngle(plan.shot.cueRotation);
  app_.g().xOffsetPercent = 0;
  // The upgrade scales the slider, so the planned force is reached at less.
  const double power =
      std::clamp(plan.shot.force / (MAX_FORCE * strikeForceScale()), game::table::kCancelPower + 0.01, 1.0);
  if (userStrike(power)) {
    controlGroup()->setVisible(false);
    ++autoStrikes_;
  }
}

// --- peer messages ---

}  // namespace game
