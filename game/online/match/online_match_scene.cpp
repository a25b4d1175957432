#include "game/online/match/online_match_scene.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/backend/engine.h"
#include "engine/core/easing.h"
#include "engine/display/group.h"
#include "engine/display/shapes.h"
#include "engine/display/sprite.h"
#include "engine/display/text.h"
#include "engine/display/tween_props.h"
#include "game/modes/bot_driver/bot_turn.h"
#include "game/modes/rules/bot.h"
#include "game/modes/rules/state_json.h"
#include "game/online/client/client.h"
#include "game/online/client/online_services.h"
#include "game/online/match/online_hud.h"
#include "game/online/profile/profile_kit.h"
#include "game/shell/screen_kit.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"
#include "game/shell/screen_fill.h"
#include "game/table/sim/rules_adapter.h"

namespace game {

using nlohmann::json;
using engine::Prop;

namespace {
constexpr double kDotsIntervalMs = 1000;
constexpr double kSyncTickMs = 1000;
constexpr double kClockAlertMs = 4000;
// The bot's thinking time before a placement or a strike.
constexpr double kAutoplayDelayMs = 1200;
// A peer message is small; anything beyond these is not ours.
constexpr std::size_t kMaxIcons = 16;
constexpr std::size_t kMaxChat = 200;
constexpr std::size_t kMaxDeferred = 4;
constexpr int kSettleFramesMax = 600;

// The rules' choices (praise word, cheer) from the engine's seeded source.
class SceneRandom final : public rules::Random {
 public:
  explicit SceneRandom(engine::Engine& e) : engine_(e) {}
  int below(int n) override { return static_cast<int>(engine_.random().range(0, n - 1)); }

 private:
  engine::Engine& engine_;
};

bool finiteNumber(const json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

// A sprite from whichever sheet holds the sequence; an empty group stands in
// when no sheet has it, so a missing frame never stops a match.
engine::DisplayObject* art(engine::Group& parent, const AssetCatalogue& c, const std::string& seq) {
  for (auto [sheet, seqs] : {std::pair{&c.gameSheet, &c.gameSequenceData},
                             std::pair{&c.buttonSheet, &c.buttonSequenceData}}) {
    for (const auto& s : *seqs) {
      if (s.name != seq || !*sheet) continue;
      auto* sp = parent.make<engine::Sprite>(*sheet, *seqs);
      sp->setSequence(seq);
      sp->id = seq;
      return sp;
    }
  }
  auto* g = parent.make<engine::Group>();
  g->id = seq;
  return g;
}

}  // namespace

OnlineMatchScene::OnlineMatchScene(App& app, online::Client& client)
    : TableScene(app, {.halos = true, .potSound = false}),
      client_(client),
      rng_(std::make_unique<SceneRandom>(app.engine())) {}

table::TableSetup OnlineMatchScene::frameSetup() {
  nineBall_ = app_.g().defaultOLMode == 9;
  options_.hitsByIndex = nineBall_;
  table::TableSetup s = nineBall_ ? table::TableSetup::nineBall() : table::TableSetup::eightBall();
  // The online table's cushions are the soft ones in both modes.
  s.cushion = table::CushionMaterial::soft();
  s.sinkDrift = {5, 5};
  s.cuePocketSpin = 0;
  return s;
}

void OnlineMatchScene::create(const engine::SceneEvent& e) {
  TableScene::create(e);
  const auto& names = app_.g().fakePlayerName;
  if (!names.empty())
    fakeName_ = names[static_cast<std::size_t>(engine_.random().range(0, static_cast<long long>(names.size()) - 1))];
  buildTargetArrow();  // shown by nine-ball frames only
  buildSearchOverlay(*e.view);
  buildHud(*e.view);
  buildVersusGroup(*e.view);
  hud_->attachOpponentLabel(*opponentLabel_);
}

void OnlineMatchScene::buildSearchOverlay(engine::Group& view) {
  const Globals& g = app_.g();
  searchOverlay_ = view.make<engine::Group>();
  searchOverlay_->id = "searchOverlay";
  const engine::Rect screen = wholeScreen(engine_.stage());  // letterbox bands included
  auto* dark = searchOverlay_->make<engine::RectShape>(screen.width, screen.height);
  dark->setFillColor(0, 0, 0, 0.8f);
  dark->setAnchor(0, 0);
  dark->setPosition(screen.x, screen.y);
  dark->addTouchListener([](const engine::TouchEvent&) { return true; });
  addTitle(app_, *searchOverlay_, "FIND AVAILABLE PLAYER", 24, g.W / 2.0, g.H / 2.0 - 90);
  addTitle(app_, *searchOverlay_, "PLEASE WAIT", 16, g.W / 2.0, g.H / 2.0 - 55);
  art(*searchOverlay_, app_.catalogue(), "phone")->setPosition(g.W / 2.0 - 90, g.H / 2.0 + 20);
  art(*searchOverlay_, app_.catalogue(), "phone")->setPosition(g.W / 2.0 + 90, g.H / 2.0 + 20);
  dotsText_ = addTitle(app_, *searchOverlay_, "", 24, g.W / 2.0, g.H / 2.0 + 20);
  dotsText_->id = "searchDots";
}

void OnlineMatchScene::buildVersusGroup(engine::Group& view) {
  const Globals& g = app_.g();
  const auto& c = app_.catalogue();
  versusGroup_ = view.make<engine::Group>();
  versusGroup_->id = "versusGroup";
  const engine::Rect screen = wholeScreen(engine_.stage());  // letterbox bands included
  auto* dim = versusGroup_->make<engine::RectShape>(screen.width, screen.height);
  dim->setFillColor(0, 0, 0, 1);
  dim->setAnchor(0, 0);
  dim->setPosition(screen.x, screen.y);
  dim->setAlpha(0);
  dim->id = "versusDimmer";
  // Swallows touches only while it is seen.
  dim->addTouchListener([dim](const engine::TouchEvent&) { return dim->alpha() > 0; });
  dimmer_ = dim;

  const double boardW = g.W / 2.0;
  leftParkX_ = -boardW / 2.0;
  rightParkX_ = g.W + boardW / 2.0;
  leftBoard_ = versusGroup_->make<engine::Group>();
  art(*leftBoard_, c, "playerInfoBoard");
  leftAvatar_ = art(*leftBoard_, c, "playerIMG1");
  leftAvatar_->setPosition(boardW / 2.0 - 50, 0);
  leftName_ = addTitle(app_, *leftBoard_, g.existData.userName.value_or("Guest"), 18, 0, 0);
  leftName_->id = "myName";
  leftBoard_->setPosition(leftParkX_, g.H / 2.0);
  rightBoard_ = versusGroup_->make<engine::Group>();
  art(*rightBoard_, c, "playerInfoBoard");
  rightAvatar_ = art(*rightBoard_, c, "playerIMG2");
  rightAvatar_->setPosition(-boardW / 2.0 + 50, 0);
  rightName_ = addTitle(app_, *rightBoard_, fakeName_, 18, 0, 0);
  rightName_->id = "opponentBoardName";
  placeVersusNames();
  // Parked wholly off screen: the board art is wider than half the screen.
  leftParkX_ = std::min(leftParkX_, -leftBoard_->contentBounds().width / 2.0 - 2);
  rightParkX_ = std::max(rightParkX_, g.W + rightBoard_->contentBounds().width / 2.0 + 2);
  leftBoard_->setPosition(leftParkX_, g.H / 2.0);
  rightBoard_->setPosition(rightParkX_, g.H / 2.0);

  auto mk = [&](const char* seq, double y) {
    auto* o = art(*versusGroup_, c, seq);
    o->setPosition(g.W / 2.0, y);
    o->setAlpha(0);
    return dynamic_cast<engine::Sprite*>(o);
  };
  vs_ = mk("vs", g.H / 2.0);
  ready_ = mk("ready", g.H / 4.0);
  go_ = mk("go", g.H / 4.0);
  for (auto* s : {ready_, go_})
    if (s) s->setScale(0.1, 0.1);

  // Small, as the other screens' close buttons: the 68-unit art centred
  // 24 units in would hang off the corner.
  auto* close = art(*versusGroup_, c, "close");
  fitInside(*close, 34, 34);
  close->setPosition(24, 24);
  close->addTouchListener([this, close](const engine::TouchEvent& e) {
    if (e.phase == engine::TouchPhase::Began) e.setFocus(close);
    if (e.phase == engine::TouchPhase::Ended || e.phase == engine::TouchPhase::Cancelled) {
      e.setFocus(nullptr);
      if (e.phase == engine::TouchPhase::Ended) askLeave();
    }
    return true;
  });
  close_ = dynamic_cast<engine::Sprite*>(close);

  opponentLabel_ = addTitle(app_, *hudGroup(), fakeName_, 14, g.W - 90, 14);
  opponentLabel_->id = "opponentName";
}

void OnlineMatchScene::placeVersusNames() {
  // The boards stop centred on the screen's edges, so only their inner
  // halves are seen, and the avatar fills those from top to bottom: beside
  // it a name ran off the screen. Under it, centred on it, a name may be as
  // wide as twice the avatar's distance from the edge, less a margin.
  for (auto [name, avatar] : {std::pair{leftName_, leftAvatar_}, std::pair{rightName_, rightAvatar_}}) {
    name->setScale(1, 1);
    const double room = 2 * std::abs(avatar->x()) - 8;
    if (name->width() > room && room > 0) name->setScale(room / name->width(), room / name->width());
    // Clear of the board's frame, which runs a little below the avatar.
    name->setPosition(avatar->x(), avatar->height() / 2 + 12 + name->height() * name->yScale() / 2);
  }
}

void OnlineMatchScene::pointAtTarget(int ball) {
  targetArrowBall_ = ball;
  if (auto b = table_->ball(ball)) showTargetArrow(b->position.x, b->position.y);
}

void OnlineMatchScene::onFrameReset() {
  isGuest_ = false;
  matched_ = false;
  introStage_.clear();
  opponentProfile_ = json();
  currentPlayer = "user";
  touchIsAvailable = true;
  if (close_) close_->setVisible(true);
  stopBlink();
  if (opponentLabel_) opponentLabel_->setAlpha(1);
  controlGroup()->setVisible(true);
  eight_ = rules::startEightBallFrame();
  nine_ = rules::startNineBallFrame();
  frameOver_ = false;
  clearIcons();
  timeoutCount = 0;
  opponentStick = 1;
  remoteRested = true;
  syncRetries = 0;
  pendingSync.reset();
  matchPlayerInfo = json();
  stopSyncTimer();
  if (posUpdateListener_ != 0) engine_.events().removeListener(posUpdateListener_);
  posUpdateListener_ = 0;
  if (autoTimer_ != 0) engine_.timers().cancel(autoTimer_);
  autoTimer_ = 0;
  autoplay = app_.g().onlineAutoplay == 1;
  syncsSent_ = syncsSentTotal_ = syncsApplied_ = desyncs_ = endOfShots_ = ignoredMessages_ = 0;
  placementsSent_ = placementsReceived_ = autoStrikes_ = 0;
  lastSyncDiff_ = 0;
  notice_.clear();
  lastFoulText_.clear();
  targetArrowBall_ = 0;
  hideTargetArrow();
  spinnerShown_ = false;
  clockAlerts_ = 0;
  clockAlertShown_ = false;
  chatReceived_ = json::array();
  chatSent_ = json::array();
  result_ = json();
  notices_ = json::array();
  deferred_.clear();
  lostOnTime_ = false;
  replayPending_ = false;
  mirrorState();
  if (hud_) hud_->reset();
}

void OnlineMatchScene::show(const engine::SceneEvent& e) {
  if (e.phase == engine::ScenePhase::Will) {
    TableScene::show(e);
    loadOverlayState(true);
    return;
  }
  TableScene::show(e);
  // The table stays untouchable and the clock waits until the intro is over.
  isRunning = false;
  clock()->stop();
  clientEventsOn_ = true;
  listeners_.push_back(engine_.events().addListener(
      std::string(online::CLIENT_EVENT), [this](const json& p) { onClientEvent(p); }, searchOverlay_->liveness()));
  client_.clientFindPlayer(app_.g().defaultOLMode == 9 ? 9 : 8);
}

void OnlineMatchScene::loadOverlayState(bool shown) {
  if (shown) {
    overlayState = "loadOverlay";
    searchOverlay_->setAlpha(1);
    searchOverlay_->setVisible(true);
    stopDotsTimer();
    dotsTimer_ = engine_.timers().performWithDelay(
        kDotsIntervalMs, [this](const engine::Timers::Event&) { connectAnimDisplay(); }, 0, searchOverlay_->liveness());
    return;
  }
  overlayState = "normal";
  changeMusic(app_, app_.catalogue().bgMusic);
  stopDotsTimer();
  engine::TweenDef fade;
  fade.timeMs = 300;
  fade.tag = kTableTweenTag;
  fade.onComplete = [this] {
    isRunning = true;
    searchOverlay_->setVisible(false);
  };
  engine::tweenTo(engine_.tweens(), *searchOverlay_, {{Prop::Alpha, 0}}, fade);
  searchTicks = 0;
  showPlayerInfo();
}

void OnlineMatchScene::stopDotsTimer() {
  if (dotsTimer_ != 0) engine_.timers().cancel(dotsTimer_);
  dotsTimer_ = 0;
}

void OnlineMatchScene::stopBlink() {
  if (blinkTimer_ != 0) engine_.timers().cancel(blinkTimer_);
  blinkTimer_ = 0;
  if (opponentLabel_) opponentLabel_->setVisible(true);
}

void OnlineMatchScene::connectAnimDisplay() {
  ++searchTicks;
  ticking(searchTicks);
}

void OnlineMatchScene::ticking(int count) {
  if (count < 0) return;
  if (count % 7 == 0) dotsText_->setText("");
  else dotsText_->setText(dotsText_->text() + ".");
}

const std::string& OnlineMatchScene::dots() const { return dotsText_->text(); }

void OnlineMatchScene::askLeave() {
  if (!introStage_.empty()) return;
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
  stopDotsTimer();
  app_.alerts().show("Network Error", "Network errors occur. Please check your network.", {"Back to menu"},
                     [this](int) { leaveToMenu(); });
}

void OnlineMatchScene::onClientEvent(const json& params) {
  // A decided frame hears nothing more of its match.
  if (!clientEventsOn_) return;
  if (!params.is_object() || !params.contains("type") || !params["type"].is_string()) return;
  const std::string type = params["type"];
  if (type == CLIENT_NETWORK_ERROR || type == CLIENT_SOCKET_CREATE_FAILED) {
    // Only the search ends this way; a running frame has its own rules.
    if (overlayState == "loadOverlay") networkError();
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
    if (params.contains("contents")) handleMessage(params["contents"]);
  } else if (type == CLIENT_MY_INFO_RECEIVED) {
    app_.g().myInfo = params.contains("info") && params["info"].is_object() ? params["info"] : json::object();
  }
}

void OnlineMatchScene::onMatchFound(const json& params) {
  // One pairing per frame: a repeated announcement must not restart the intro.
  if (matched_ || overlayState != "loadOverlay") return;
  matched_ = true;
  if (params.contains("matchPlayerName") && params["matchPlayerName"].is_string())
    app_.g().matchPlayerName = params["matchPlayerName"].get<std::string>();
  isGuest_ = params.value("isGuest", false) == true;
  if (isGuest_) {
    shot().currentPlayer = rules::Player::Bot;
    currentPlayer = "bot";
    controlGroup()->setVisible(false);
    touchIsAvailable = false;
    if (opponentLabel_) blinkTimer_ = myEffect().blink(opponentLabel_);
  } else {
    shot().currentPlayer = rules::Player::User;
    currentPlayer = "user";
    controlGroup()->setVisible(true);
    touchIsAvailable = true;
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
  client_.publish(client_.ownGameTopic(), json{{"state", STATE_GET_PLAYER_STICK_INDEX}, {"data", d}});
}

void OnlineMatchScene::anotherPlayerShot(double r, double xForce, double yForce, double ctX, double ctY) {
  engine::Group* cue = cueGroup();
  cue->setVisible(true);
  engine::DisplayObject* stick = cueStick();
  engine::TweenDef turn;
  turn.timeMs = 1000;
  turn.easing = engine::easing::outExpo;
  turn.tag = kTableTweenTag;
  turn.onComplete = [this, stick, xForce, yForce, ctX, ctY] {
    engine::TweenDef back;
    back.timeMs = 1000;
    back.easing = engine::easing::outExpo;
    back.tag = kTableTweenTag;
    back.onComplete = [this, stick, xForce, yForce, ctX, ctY] {
      engine::TweenDef push;
      push.timeMs = 100;
      push.tag = kTableTweenTag;
      push.onComplete = [this, xForce, yForce, ctX, ctY] {
        replayPending_ = false;
        if (nineBall_) rules::onStrike(nine_);
        else rules::onStrike(eight_);
        if (!table_->strikeAt({xForce, yForce}, {ctX, ctY})) return;
        ++shotsReplayed_;
        app_.explosionEffect(cueGroup()->x() - geom_.ballSpan / 2, cueGroup()->y());
        app_.playSound(app_.catalogue().cueShotSFX);
      };
      engine::tweenTo(engine_.tweens(), *stick, {{Prop::X, 0}}, push);
    };
    engine::tweenTo(engine_.tweens(), *stick, {{Prop::X, static_cast<double>(CUE_MOVE_DIST)}}, back);
  };
  cueAngle = r;
  replayPending_ = true;
  engine::tweenTo(engine_.tweens(), *cue, {{Prop::Rotation, r}}, turn);
}

void OnlineMatchScene::showPlayerInfo() {
  const Globals& g = app_.g();
  introStage_ = "vs";
  engine::TweenDef slide;
  slide.timeMs = 500;
  slide.easing = engine::easing::outExpo;
  slide.tag = kTableTweenTag;
  engine::tweenTo(engine_.tweens(), *leftBoard_, {{Prop::X, 0}}, slide);
  engine::tweenTo(engine_.tweens(), *rightBoard_, {{Prop::X, static_cast<double>(g.W)}}, slide);
  engine::TweenDef dim;
  dim.timeMs = 500;
  dim.tag = kTableTweenTag;
  engine::tweenTo(engine_.tweens(), *dimmer_, {{Prop::Alpha, 0.5}}, dim);
  if (vs_) {
    vs_->setScale(5, 5);
    engine::TweenDef in;
    in.timeMs = 300;
    in.delayMs = 500;
    in.tag = kTableTweenTag;
    engine::tweenTo(engine_.tweens(), *vs_, {{Prop::Alpha, 1}, {Prop::XScale, 1}, {Prop::YScale, 1}}, in);
  }
  if (close_) close_->setVisible(false);
  if (g.matchPlayerName) {
    rightName_->setText(*g.matchPlayerName);
    opponentLabel_->setText(*g.matchPlayerName);
  } else {
    opponentLabel_->setText(rightName_->text());
  }
  placeVersusNames();

  // ready grows (1200 ms delay + 600), shrinks away (100 + 400), go grows
  // (600) and shrinks away (400): the clock starts 3300 ms after the fade.
  auto grow = [this](engine::DisplayObject& o, double delay, std::function<void()> then) {
    engine::TweenDef d;
    d.timeMs = 600;
    d.delayMs = delay;
    d.tag = kTableTweenTag;
    d.onComplete = std::move(then);
    engine::tweenTo(engine_.tweens(), o, {{Prop::Alpha, 1}, {Prop::XScale, 1}, {Prop::YScale, 1}}, d);
  };
  auto vanish = [this](engine::DisplayObject& o, double delay, std::function<void()> then) {
    engine::TweenDef d;
    d.timeMs = 400;
    d.delayMs = delay;
    d.tag = kTableTweenTag;
    d.onComplete = std::move(then);
    engine::tweenTo(engine_.tweens(), o, {{Prop::Alpha, 0}, {Prop::XScale, 0.8}, {Prop::YScale, 0.8}}, d);
  };
  // Stand-ins when the art lacks a frame keep the same timing.
  engine::DisplayObject& readyObj = ready_ ? static_cast<engine::DisplayObject&>(*ready_) : *dimmer_;
  engine::DisplayObject& goObj = go_ ? static_cast<engine::DisplayObject&>(*go_) : *dimmer_;
  grow(readyObj, 1200, [this, &readyObj, &goObj, grow, vanish] {
    introStage_ = "ready";
    app_.playSound(app_.catalogue().readySFX);
    vanish(readyObj, 100, [this, &readyObj, &goObj, grow, vanish] {
      readyObj.setScale(0.1, 0.1);
      grow(goObj, 0, [this, &goObj, vanish] {
        introStage_ = "go";
        vanish(goObj, 0, [this] { finishIntro(); });
      });
    });
  });
}

void OnlineMatchScene::finishIntro() {
  const Globals& g = app_.g();
  if (go_) go_->setScale(0.1, 0.1);
  engine::TweenDef slide;
  slide.timeMs = 500;
  slide.easing = engine::easing::outExpo;
  slide.tag = kTableTweenTag;
  engine::tweenTo(engine_.tweens(), *leftBoard_, {{Prop::X, leftParkX_}}, slide);
  engine::tweenTo(engine_.tweens(), *rightBoard_, {{Prop::X, rightParkX_}}, slide);
  (void)g;
  engine::TweenDef dim;
  dim.timeMs = 500;
  dim.tag = kTableTweenTag;
  engine::tweenTo(engine_.tweens(), *dimmer_, {{Prop::Alpha, 0}}, dim);
  if (vs_) {
    engine::TweenDef out;
    out.timeMs = 300;
    out.easing = engine::easing::outExpo;
    out.tag = kTableTweenTag;
    engine::tweenTo(engine_.tweens(), *vs_, {{Prop::Alpha, 0}}, out);
  }
  introStage_ = "done";
  clock()->countdown(PLAYER_SHOT_TIMEOUT);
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
  if (overlayState == "loadOverlay") return;
  if (onScreenBackKey()) return;
  TableScene::onBackKey();
}

void OnlineMatchScene::hide(const engine::SceneEvent& e) {
  if (e.phase == engine::ScenePhase::Will) {
    for (auto id : listeners_) engine_.events().removeListener(id);
    listeners_.clear();
    clientEventsOn_ = false;
    if (clockListener_ != 0) engine_.events().removeListener(clockListener_);
    clockListener_ = 0;
    if (posUpdateListener_ != 0) engine_.events().removeListener(posUpdateListener_);
    posUpdateListener_ = 0;
    TableScene::hide(e);
    return;
  }
  TableScene::hide(e);
  stopSyncTimer();
  for (auto* t : {&autoTimer_, &clockAlertTimer_}) {
    if (*t != 0) engine_.timers().cancel(*t);
    *t = 0;
  }
  table_->cancelRestWatch();
  stopDotsTimer();
  stopBlink();
  clock()->stop();
  searchTicks = 0;
  dotsText_->setText("");
  introStage_.clear();
  app_.g().matchPlayerName.reset();
  if (hud_) hud_->onHidden();
}

void OnlineMatchScene::destroy(const engine::SceneEvent& e) {
  for (auto id : listeners_) engine_.events().removeListener(id);
  listeners_.clear();
  for (auto id : {clockListener_, posUpdateListener_})
    if (id != 0) engine_.events().removeListener(id);
  clockListener_ = posUpdateListener_ = 0;
  stopSyncTimer();
  stopDotsTimer();
  stopBlink();
  TableScene::destroy(e);
}

void OnlineMatchScene::dumpMode(json& out) const {
  out["searchTicks"] = searchTicks;
  out["dots"] = dotsText_ ? dotsText_->text() : "";
  out["intro"] = introStage_;
  out["role"] = matched_ ? (isGuest_ ? "guest" : "host") : "";
  out["clockTicks"] = const_cast<OnlineMatchScene*>(this)->clock()->getTicks();
  out["closeVisible"] = close_ != nullptr && close_->isVisible();
  out["opponentName"] = opponentLabel_ ? opponentLabel_->text() : "";
  if (leftName_ && rightName_) {
    auto rect = [](const engine::DisplayObject& o) {
      const engine::Rect r = o.contentBounds();
      return json{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
    };
    out["versus"] = {{"myName", rect(*leftName_)}, {"myAvatar", rect(*leftAvatar_)},
                     {"opponentName", rect(*rightName_)}, {"opponentAvatar", rect(*rightAvatar_)}};
  }
  out["opponentProfile"] = opponentProfile_;
  out["shotsReplayed"] = shotsReplayed_;
  out["mode"] = nineBall_ ? "nineBall" : "eightBall";
  out["rules"] = json::parse(nineBall_ ? rules::toJson(nine_) : rules::toJson(eight_));
  out["frameOver"] = frameOver_;
  out["autoplay"] = autoplay;
  out["timeoutCount"] = timeoutCount;
  out["opponentStick"] = opponentStick;
  out["cueSequence"] = cueStick() ? cueStick()->sequence() : "";
  out["remoteRested"] = remoteRested;
  out["syncRetries"] = syncRetries;
  out["pendingSync"] = pendingSync.has_value();
  out["waitingSync"] = posUpdateListener_ != 0;
  out["sync"] = {{"sentThisShot", syncsSent_}, {"sent", syncsSentTotal_}, {"applied", syncsApplied_},
                 {"desyncs", desyncs_}, {"lastDiff", lastSyncDiff_}};
  out["endOfShots"] = endOfShots_;
  out["ignoredMessages"] = ignoredMessages_;
  out["placements"] = {{"sent", placementsSent_}, {"received", placementsReceived_}};
  out["autoStrikes"] = autoStrikes_;
  out["userIcons"] = userIcons_;
  auto bounds = [](const std::vector<engine::DisplayObject*>& sprites) {
    json a = json::array();
    for (const auto* o : sprites) {
      const engine::Rect r = o->contentBounds();
      a.push_back({{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
    }
    return a;
  };
  out["pottedBounds"] = {{"user", bounds(userIconSprites_)}, {"bot", bounds(botIconSprites_)}};
  out["botIcons"] = botIcons_;
  out["notice"] = notice_;
  out["notices"] = notices_;
  out["lastFoulText"] = lastFoulText_;
  out["targetArrow"] = targetArrowBall_;
  if (const auto* a = targetArrow())
    out["targetArrowSprite"] = {{"visible", a->isVisible()}, {"x", a->x()}, {"y", a->y()}};
  out["spinner"] = spinnerShown_;
  out["clockAlert"] = {{"count", clockAlerts_}, {"shown", clockAlertShown_}};
  out["clockRunning"] = const_cast<OnlineMatchScene*>(this)->clock()->running();
  out["matchPlayerInfo"] = matchPlayerInfo;
  out["chatReceived"] = chatReceived_;
  out["chatSent"] = chatSent_;
  out["result"] = result_;
  out["tableXY"] = {getTableXY().x, getTableXY().y};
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

rules::ShotRecord& OnlineMatchScene::shot() { return nineBall_ ? nine_.shot : eight_.shot; }

void OnlineMatchScene::mirrorState() {
  const rules::ShotRecord& s = shot();
  currentPlayer = rules::playerName(s.currentPlayer);
  isFoul = s.isFoul;
  turnPasses = s.turnPasses;
}

void OnlineMatchScene::publish(const json& message) { client_.publish(client_.ownGameTopic(), message); }

std::string OnlineMatchScene::opponentName(const char* fallback) const {
  const Globals& g = app_.g();
  if (g.matchPlayerName && !g.matchPlayerName->empty()) return *g.matchPlayerName;
  if (fallback == std::string("Rival") && rightName_ && !rightName_->text().empty()) return rightName_->text();
  return fallback;
}

table::Point OnlineMatchScene::getTableXY() const {
  const table::Point wh = getTableWH();
  return {geom_.centre.x - wh.x / 2, geom_.centre.y - wh.y / 2};
}

table::Point OnlineMatchScene::getTableWH() const {
  return {geom_.art.tableTopWidth * s_, geom_.art.tableTopHeight * s_};
}

bool OnlineMatchScene::insideTable(double x, double y) const {
  const table::Point tl = getTableXY(), wh = getTableWH();
  return std::isfinite(x) && std::isfinite(y) && x >= tl.x && x <= tl.x + wh.x && y >= tl.y && y <= tl.y + wh.y;
}

// --- icons of pocketed balls ---

void OnlineMatchScene::addIcon(rules::Player p, int ball) {
  const Globals& g = app_.g();
  auto& list = p == rules::Player::User ? userIcons_ : botIcons_;
  auto& sprites = p == rules::Player::User ? userIconSprites_ : botIconSprites_;
  engine::DisplayObject* icon = art(*hudGroup(), app_.catalogue(), "ball" + std::to_string(ball));
  icon->setScale(s_, s_);
  // Side by side at their own width, in the boards' row: ours right of the
  // message button, theirs left of the opponent's avatar.
  const double w = icon->width() > 0 ? icon->width() * s_ : 20 * s_, n = static_cast<double>(list.size());
  const double userLeft = hud_ ? hud_->userPottedLeft() : 60 - w / 2;
  const double botRight = hud_ ? hud_->botPottedRight() : g.W - 60 + w / 2;
  icon->setPosition(p == rules::Player::User ? userLeft + w / 2 + n * w : botRight - w / 2 - n * w, 25);
  icon->id = p == rules::Player::User ? "userPotted" : "botPotted";
  list.push_back(ball);
  sprites.push_back(icon);
}

void OnlineMatchScene::trimIcons(rules::Player p, std::size_t keep) {
  auto& list = p == rules::Player::User ? userIcons_ : botIcons_;
  auto& sprites = p == rules::Player::User ? userIconSprites_ : botIconSprites_;
  while (list.size() > keep) {
    list.pop_back();
    if (!sprites.empty()) {
      sprites.back()->removeSelf();
      sprites.pop_back();
    }
  }
}

void OnlineMatchScene::clearIcons() {
  trimIcons(rules::Player::User, 0);
  trimIcons(rules::Player::Bot, 0);
}

void OnlineMatchScene::blinkOpponent() {
  stopBlink();
  if (opponentLabel_) blinkTimer_ = myEffect().blink(opponentLabel_);
}

// --- the table's events fed to the rules ---

void OnlineMatchScene::onCueBallHit(const table::TableEvent& ev) {
  if (nineBall_) rules::onCueBallHit(nine_, ev.ball);
  else rules::onCueBallHit(eight_, ev.ball);
}

void OnlineMatchScene::onCueBallPocketed(const table::TableEvent&) {
  if (nineBall_) rules::onCueBallPocketed(nine_);
  else rules::onCueBallPocketed(eight_);
  mirrorState();
}

void OnlineMatchScene::onBallPocketed(const table::TableEvent& ev) {
  if (frameOver_) return;
  perform(nineBall_ ? rules::onBallPocketed(nine_, ev.ball, ev.pocket, ev.speed, *rng_)
                    : rules::onBallPocketed(eight_, ev.ball, ev.pocket, ev.speed, *rng_));
}

void OnlineMatchScene::perform(const rules::Effects& fx) {
  using rules::EffectKind;
  const auto& cat = app_.catalogue();
  const std::string own = "cue" + std::to_string(app_.g().existData.purchasesData.at(0));
  int potted = 0;  // the ball this list put on a board
  for (const rules::Effect& e : fx) {
    switch (e.kind) {
      case EffectKind::SinkBall:
        sinkBall(e.ball);
        if (e.flag) app_.playSound(cat.potSFX);
        break;
      case EffectKind::AddPotted:
        addIcon(e.player, e.ball);
        potted = e.ball;
        break;
      case EffectKind::ShowPraise: praise(); break;
      case EffectKind::PlayCheer: {
        // Online the cheer comes at once, before the icon.
        const auto& list = e.player == rules::Player::User ? cat.yeahs : cat.yeahs2;
        const std::size_t i = static_cast<std::size_t>(e.index - 1);
        if (i < list.size()) app_.playSound(list[i]);
        break;
      }
      case EffectKind::PlaySound: {
        auto snd = e.text == "crowdSFX" ? cat.crowdSFX : cat.niceShotSFX;
        // Online eight-ball applauds a stripe at once, a solid 800 ms later.
        const double delay = !nineBall_ && e.text == rules::kApplauseSound && potted >= 9 ? 0 : e.delayMs;
        engine_.timers().after(delay, [this, snd] { app_.playSound(snd); }, std::weak_ptr<void>(alive_));
        break;
      }
      case EffectKind::Flash:
        // The opponent's pots do not flash.
        if (shot().currentPlayer == rules::Player::User) {
          const table::Point c = geom_.pocket(e.pocket).centre;
          app_.showFlashEffect(c.x, c.y);
        }
        break;
      case EffectKind::WinFrame: endOnline(true, ""); break;
      case EffectKind::LoseFrame: endOnline(false, ""); break;
      case EffectKind::PlaceAimSensors: table_->placeAimSensors(); break;
      case EffectKind::EnableTouch: touchIsAvailable = true; break;
      case EffectKind::ShowFoulText: {
        const std::string name = shooter_ == rules::Player::User ? "You" : opponentName("Rival");
        showFoulText(name);
        lastFoulText_ = name + " fouled!";
        showMainInfo("Oops! " + name + " fouled!");
        controlGroup()->setVisible(false);
        break;
      }
      case EffectKind::RespotCueBall: respotCueBall(); break;
      case EffectKind::ResetCue: resetCue(); break;
      case EffectKind::ResetStrikePoint: resetStrikePoint(); break;
      case EffectKind::ShowBotCue: cueStick()->setSequence("cue" + std::to_string(opponentStick)); break;
      case EffectKind::ShowUserCue: cueStick()->setSequence(own); break;
      case EffectKind::ShowShotControls: controlGroup()->setVisible(true); break;
      case EffectKind::BlinkPlayerText: blinkOpponent(); break;
      case EffectKind::ResetPlayerText:
        stopBlink();
        if (opponentLabel_) opponentLabel_->setAlpha(1);
        break;
      case EffectKind::ShowHalos: break;  // no halos on the online table
      case EffectKind::BallInHand:
        callOffPlacement();
        if (e.player == rules::Player::User) {
          startOwnPlacement();
        } else {
          // The opponent places on its own device; ours waits on the spot.
          table_->placeCueBall(geom_.cueStart);
          resetCue();
        }
        break;
      case EffectKind::BotShoots: break;  // the opponent strikes on its own device
      case EffectKind::ShowTargetArrow: pointAtTarget(e.ball); break;
    }
    if (frameOver_) break;
  }
  if (!frameOver_) mirrorState();
}

// --- the strike and the replay ---

void OnlineMatchScene::onUserStrike(const table::StrikePlan& plan) {
  if (nineBall_) rules::onStrike(nine_);
  else rules::onStrike(eight_);
  publish(json{{"state", STATE_PLAYER_SHOT},
               {"data",
                {{"r", cueAngle},
                 {"xForce", plan.forceVector.x},
                 {"yForce", plan.forceVector.y},
                 {"ctX", plan.applicationPoint.x - plan.centre.x},
                 {"ctY", plan.applicationPoint.y - plan.centre.y}}}});
  remoteRested = false;
  syncRetries = 0;
  syncsSent_ = 0;
  if (autoTimer_ != 0) engine_.timers().cancel(autoTimer_);
  autoTimer_ = 0;
  clock()->stop();
}

// --- rest and synchronisation ---

void OnlineMatchScene::onRest() {
  if (frameOver_) return;
  if (currentPlayer == "user") {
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
  if (pendingSync) {
    adoptPendingAndFinish();
    return;
  }
  if (posUpdateListener_ == 0)
    posUpdateListener_ = engine_.events().addListener(
        std::string(EVENT_UPDATE), [this](const json&) { updateCallback(); }, std::weak_ptr<void>(alive_));
}

bool OnlineMatchScene::restTick() {
  if (frameOver_) return true;
  showWaitSpinner(true);
  publishPositions();
  if (!remoteRested) {
    if (++syncRetries == 3) {
      remoteRested = true;
      syncRetries = 0;
    }
    return false;
  }
  showWaitSpinner(false);
  finishShot(true);
  return true;
}

void OnlineMatchScene::stopSyncTimer() {
  if (syncTimer_ != 0) engine_.timers().cancel(syncTimer_);
  syncTimer_ = 0;
}

void OnlineMatchScene::updateCallback() {
  if (posUpdateListener_ != 0) engine_.events().removeListener(posUpdateListener_);
  posUpdateListener_ = 0;
  if (pendingSync) adoptPendingAndFinish();
}

void OnlineMatchScene::adoptPendingAndFinish() {
  const json data = *pendingSync;
  applyPositions(data);
  finishShot(false);
  publish(json{{"state", STATE_ALL_BALL_SLEEP}});
}

void OnlineMatchScene::publishPositions() {
  const Globals& g = app_.g();
  json pos = json::array(), active = json::array();
  const auto states = table_->balls();
  for (std::size_t i = 1; i < states.size(); ++i) {
    pos.push_back({states[i].position.x, states[i].position.y});
    active.push_back(states[i].active && !states[i].hasTouched);
  }
  pos.push_back({states.front().position.x, states.front().position.y});
  const table::Point tl = getTableXY();
  const int mine = nineBall_ ? nine_.userPotted : eight_.userPotted;
  const int theirs = nineBall_ ? nine_.botPotted : eight_.botPotted;
  publish(json{{"state", STATE_SYNCHRONOUS},
               {"data",
                {{"ballsPos", pos},
                 {"deviceW", g.W},
                 {"deviceH", g.H},
                 {"tableX", tl.x},
                 {"tableY", tl.y},
                 {"isPlayerFouled", shot().isFoul},
                 {"myBalls", mine},
                 {"playerBalls", theirs},
                 {"myBallIcons", userIcons_},
                 {"playerBallIcons", botIcons_},
                 {"ballActive", active}}}});
  ++syncsSent_;
  ++syncsSentTotal_;
  app_.log("synchronous complete");
}

bool OnlineMatchScene::checkSync(const json& d, std::string& why) const {
  const std::size_t n = table_->balls().size() - 1;
  if (!d.is_object()) return why = "data is not an object", false;
  if (d.contains("isPlayerFouled") && !d["isPlayerFouled"].is_boolean()) return why = "isPlayerFouled", false;
  for (const char* k : {"myBalls", "playerBalls"})
    if (d.contains(k) && (!d[k].is_number_integer() || d[k].get<long long>() < 0 ||
                          d[k].get<long long>() > static_cast<long long>(n)))
      return why = k, false;
  for (const char* k : {"myBallIcons", "playerBallIcons"}) {
    if (!d.contains(k)) continue;
    if (!d[k].is_array() || d[k].size() > kMaxIcons) return why = k, false;
    for (const json& v : d[k])
      if (!v.is_number_integer()) return why = k, false;
  }
  if (d.contains("ballActive")) {
    if (!d["ballActive"].is_array() || d["ballActive"].size() != n) return why = "ballActive", false;
    for (const json& v : d["ballActive"])
      if (!v.is_boolean()) return why = "ballActive", false;
  }
  if (!d.contains("ballsPos")) return true;
  if (!finiteNumber(d.value("tableX", json())) || !finiteNumber(d.value("tableY", json())))
    return why = "tableX/tableY", false;
  const json& pos = d["ballsPos"];
  if (!pos.is_array() || pos.size() != n + 1) return why = "ballsPos size", false;
  const table::Point tl = getTableXY();
  const double tx = d["tableX"].get<double>(), ty = d["tableY"].get<double>();
  for (const json& p : pos) {
    if (!p.is_array() || p.size() != 2 || !finiteNumber(p[0]) || !finiteNumber(p[1])) return why = "ballsPos entry", false;
    if (!insideTable(tl.x + (p[0].get<double>() - tx), tl.y + (p[1].get<double>() - ty)))
      return why = "ballsPos outside the table", false;
  }
  return true;
}

void OnlineMatchScene::applyPositions(const json& d) {
  // The sender's "my" is our opponent.
  if (d.contains("isPlayerFouled")) shot().isFoul = d["isPlayerFouled"].get<bool>();
  int& userPotted = nineBall_ ? nine_.userPotted : eight_.userPotted;
  int& botPotted = nineBall_ ? nine_.botPotted : eight_.botPotted;
  if (d.contains("playerBalls")) userPotted = d["playerBalls"].get<int>();
  if (d.contains("myBalls")) botPotted = d["myBalls"].get<int>();
  if (d.contains("ballsPos")) {
    const table::Point tl = getTableXY();
    const double tx = d["tableX"].get<double>(), ty = d["tableY"].get<double>();
    const json& pos = d["ballsPos"];
    const auto states = table_->balls();
    const std::size_t n = states.size() - 1;
    double worst = 0;
    bool mismatch = false;
    auto adopt = [&](const table::BallState& b, const json& p, std::optional<bool> activeThere) {
      const table::Point at{tl.x + (p[0].get<double>() - tx), tl.y + (p[1].get<double>() - ty)};
      const bool activeHere = b.active && !b.hasTouched;
      if (b.index == table::kCueBall || (activeHere && activeThere.value_or(true)))
        worst = std::max(worst, std::hypot(at.x - b.position.x, at.y - b.position.y));
      table_->setBallPosition(b.index, at);
      if (b.index == table::kCueBall || !activeThere || *activeThere == activeHere) return;
      mismatch = true;
      table_->setBallInPlay(b.index, *activeThere);
      if (nineBall_ && b.index <= 9) nine_.sunk[static_cast<std::size_t>(b.index)] = !*activeThere;
      if (!nineBall_ && b.index <= 15) eight_.sunk[static_cast<std::size_t>(b.index)] = !*activeThere;
      if (engine::Sprite* sp = ballSprite(b.index)) {
        engine_.tweens().cancelTarget(sp->liveness());
        sp->setVisible(*activeThere);
        sp->setAlpha(1);
        sp->setScale(s_, s_);
      }
    };
    for (std::size_t i = 0; i < n; ++i) {
      std::optional<bool> there;
      if (d.contains("ballActive")) there = d["ballActive"][i].get<bool>();
      adopt(states[i + 1], pos[i], there);
    }
    adopt(states.front(), pos[n], std::nullopt);
    // Icons are only ever trimmed here, never added.
    if (d.contains("playerBallIcons")) trimIcons(rules::Player::User, d["playerBallIcons"].size());
    if (d.contains("myBallIcons")) trimIcons(rules::Player::Bot, d["myBallIcons"].size());
    lastSyncDiff_ = worst;
    if (mismatch || worst > geom_.ballRadius) ++desyncs_;
    app_.log("all balls position has updated");
  }
  ++syncsApplied_;
  pendingSync.reset();
  mirrorState();
}

void OnlineMatchScene::rebuildWorld(bool shiftOwn) {
  const auto states = table_->balls();
  table::TableSetup setup = frameSetup();
  setup.rack = table::RackKind::Empty;
  setup.spots.clear();
  const table::Point tl = getTableXY();
  for (const table::BallState& b : states) {
    table::Point p = b.position;
    if (shiftOwn) p = {tl.x + (p.x - tl.x), tl.y + (p.y - tl.y)};
    if (b.index == table::kCueBall) setup.cueBall = p;
    else setup.spots.push_back({b.index, p, b.name});
  }
  table_->setUp(setup);
  for (const table::BallState& b : states)
    if (b.index != table::kCueBall && (!b.active || b.hasTouched)) table_->setBallInPlay(b.index, false);
  // New bodies are awake, and balls that touch meet as new contacts. Settle
  // the world here until it sleeps, the same steps on both devices, so the
  // next strike meets a sleeping world however long the players take; the
  // contacts of balls that already lay together are no part of any shot.
  for (int i = 0; i < kSettleFramesMax && !table_->allAsleep(); ++i) table_->step();
  (void)table_->events();
}

// --- the end of the shot ---

void OnlineMatchScene::finishShot(bool shiftOwn) {
  if (frameOver_) return;
  ++endOfShots_;
  stopSyncTimer();
  if (spinnerShown_) showWaitSpinner(false);
  callOffPlacement();
  rebuildWorld(shiftOwn);
  shooter_ = shot().currentPlayer;
  clock()->countdown(PLAYER_SHOT_TIMEOUT);
  touchIsAvailable = true;
  const bool nineBreak = nineBall_ && nine_.targetBall == 0;
  perform(nineBall_ ? rules::endOfShot(nine_) : rules::endOfShot(eight_));
  if (frameOver_) return;
  if (nineBall_ && nineBreak && nine_.targetBall != 0 && shot().currentPlayer == rules::Player::User)
    pointAtTarget(nine_.targetBall);
  if (shot().currentPlayer == rules::Player::Bot) {
    touchIsAvailable = false;
    controlGroup()->setVisible(false);
    cueStick()->setSequence("cue" + std::to_string(opponentStick));
    const std::string name = opponentName("your rival");
    if (shooter_ == rules::Player::User) showMainInfo("Now, wait for " + name + " action");
    else showMainInfo("Wow! " + name + " pocket a ball");
  }
  scheduleAutoplay();
  std::vector<json> early;
  early.swap(deferred_);
  for (const json& m : early) handleMessage(m);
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

void OnlineMatchScene::startOwnPlacement() {
  isFoul = true;  // the table's ball in hand runs after a foul only
  startBallInHand();
}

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
    freeBallMarker()->setVisible(false);
    forbiddenMarker()->setVisible(false);
    resetCue();
    resetStrikePoint();
    controlGroup()->setVisible(true);
    showHint = true;
    joystick()->joystickStop();
    placeGroup()->setVisible(false);
  }
  const auto cb = table_->ball(table::kCueBall);
  if (!cb) return;
  publish(json{{"state", STATE_PLACE_CUE_BALL}, {"data", {{"cbX", cb->position.x}, {"cbY", cb->position.y}}}});
  ++placementsSent_;
  rebuildWorld(false);
  scheduleAutoplay();
}

void OnlineMatchScene::onOpponentPlacement(double x, double y) {
  if (currentPlayer != "bot" || !table_->shotOver() || replayPending_) {
    app_.log("online: placement out of turn, ignored");
    ++ignoredMessages_;
    return;
  }
  // The sender's content coordinates as they are, not shifted.
  table_->placeCueBall({x, y});
  resetCue();
  ++placementsReceived_;
  rebuildWorld(false);
}

// --- shot clock ---

void OnlineMatchScene::onTimesUp(const std::string& type) {
  if (frameOver_ || lostOnTime_ || introStage_ != "done") return;
  if (type == "showClockAlert") {
    showClockAlert();
    return;
  }
  if (type != "countdown0") return;
  if (currentPlayer == "user") ++timeoutCount;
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
      publish(json{{"state", STATE_PLAYER_QUIT}});
      client_.clientDisconnect();
      gotoSceneOrMenu("menuScene", 500);
    });
    return;
  }
  if (!table_->shotOver() || replayPending_) return;
  shot().isFoul = true;
  isFoul = true;
  finishShot(false);
}

// --- leaving and the end of the frame ---

void OnlineMatchScene::onQuitRecord() {
  if (frameOver_ || !matched_) return;
  endOnline(true, "PLAYER QUIT!");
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
  if (posUpdateListener_ != 0) engine_.events().removeListener(posUpdateListener_);
  posUpdateListener_ = 0;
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
  publish(json{{"state", STATE_PLAYER_QUIT}});
  client_.clientDisconnect();
  frameOver_ = true;
  clientEventsOn_ = false;
  stopSyncTimer();
  clock()->stop();
  gotoSceneOrMenu("menuScene", 500);
}

void OnlineMatchScene::sendChat(const std::string& text) {
  publish(json{{"state", STATE_CHAT}, {"data", {{"contents", text}}}});
  chatSent_.push_back(text);
}

// --- autoplay: the bot's logic on the local side, through the user's strike ---

void OnlineMatchScene::scheduleAutoplay() {
  if (!autoplay || frameOver_ || currentPlayer != "user") return;
  if (autoTimer_ != 0) engine_.timers().cancel(autoTimer_);
  autoTimer_ = engine_.timers().after(kAutoplayDelayMs, [this] {
    autoTimer_ = 0;
    autoplayTurn();
  }, std::weak_ptr<void>(alive_));
}

void OnlineMatchScene::autoplayTurn() {
  if (!autoplay || frameOver_ || lostOnTime_ || currentPlayer != "user" || !table_->shotOver()) return;
  if (!isRunning || introStage_ != "done") {
    scheduleAutoplay();
    return;
  }
  if (table_->isFindingPlace()) {
    const std::vector<int> cands =
        nineBall_ ? rules::botPlaceCandidates(nine_) : rules::candidatesFor(eight_, rules::Player::User);
    const rules::Placement p = rules::botPlaceCueBall(cands, table::botView(*table_), table::rulesLayout(geom_),
                                                      table::rulesRayCast(*table_));
    table_->placeCueBall({p.pos.x, p.pos.y});
    confirmOwnPlacement(true);
    return;
  }
  if (!touchIsAvailable) return;
  const std::vector<int> cands =
      nineBall_ ? rules::botCandidates(nine_) : rules::candidatesFor(eight_, rules::Player::User);
  const modes::BotTurnPlan plan = modes::planBotTurn(*table_, cands);
  setCueAngle(plan.shot.cueRotation);
  app_.g().xOffsetPercent = 0;
  const double power = std::clamp(plan.shot.force / MAX_FORCE, table::kCancelPower + 0.01, 1.0);
  if (userStrike(power)) {
    controlGroup()->setVisible(false);
    ++autoStrikes_;
  }
}

// --- peer messages ---

void OnlineMatchScene::ignoreMessage(const std::string& why) {
  ++ignoredMessages_;
  app_.log("online: message ignored: " + why);
}

void OnlineMatchScene::handleMessage(const json& message) {
  json c = message;
  if (c.is_string()) {
    try {
      c = json::parse(c.get<std::string>());
    } catch (const json::exception&) {
      return ignoreMessage("not JSON");
    }
  }
  if (!c.is_object() || !c.contains("state") || !c["state"].is_number_integer())
    return ignoreMessage("no numeric state");
  if (!matched_) return ignoreMessage("no match yet");
  const long long state = c["state"].get<long long>();
  const json data = c.contains("data") ? c["data"] : json();
  if (state >= STATE_REQUEST_CONNECT && state <= STATE_CONFIRM_CONNECT) return;  // never sent; nothing to do
  if (state == STATE_PLAYER_QUIT) return onQuitRecord();
  if (state == STATE_ALL_BALL_SLEEP) {
    remoteRested = true;
    return;
  }
  if (state != STATE_PLACE_CUE_BALL && state != STATE_SYNCHRONOUS && state != STATE_PLAYER_SHOT &&
      state != STATE_CHAT && state != STATE_GET_PLAYER_STICK_INDEX)
    return ignoreMessage("unknown state " + std::to_string(state));
  if (!data.is_object()) return ignoreMessage("state " + std::to_string(state) + " without a data object");
  // The two ends of a shot do not come at once: the watcher ends it as soon
  // as it has adopted our positions, up to a tick before we do, and a
  // striker that heard no acknowledgement goes on while a slow watcher still
  // replays. A placement or strike that comes while our own shot is not
  // over yet is handled right after our end of the shot.
  const bool ourShotOpen = syncTimer_ != 0 || posUpdateListener_ != 0 || replayPending_ || !table_->shotOver();
  if ((state == STATE_PLACE_CUE_BALL || state == STATE_PLAYER_SHOT) && ourShotOpen && !frameOver_) {
    if (deferred_.size() >= kMaxDeferred) return ignoreMessage("too many messages during the handshake");
    deferred_.push_back(c);
    return;
  }

  if (state == STATE_PLAYER_SHOT) return onPeerShot(data);
  if (state == STATE_SYNCHRONOUS) return onPeerSync(data);
  if (state == STATE_PLACE_CUE_BALL) return onPeerPlacement(data);
  if (state == STATE_CHAT) return onPeerChat(data);
  onPeerProfile(c, data);  // STATE_GET_PLAYER_STICK_INDEX
}

void OnlineMatchScene::onPeerShot(const json& data) {
  double v[5];
  const char* keys[5] = {"r", "xForce", "yForce", "ctX", "ctY"};
  for (int i = 0; i < 5; ++i) {
    if (!data.contains(keys[i]) || !finiteNumber(data[keys[i]]))
      return ignoreMessage(std::string("shot without a usable \"") + keys[i] + "\"");
    v[i] = data[keys[i]].get<double>();
  }
  // A release past the slider's end may exceed full power a little; far
  // beyond it, or a point off the ball, is no shot of ours.
  if (std::hypot(v[1], v[2]) > 4 * MAX_FORCE || std::hypot(v[3], v[4]) > geom_.ballSpan)
    return ignoreMessage("shot force or point out of range");
  // Only the opponent's turn is replayed; a strike out of turn would put
  // two shots on one table.
  if (currentPlayer != "bot" || !table_->shotOver() || replayPending_ || frameOver_)
    return ignoreMessage("shot out of turn");
  callOffPlacement();
  syncsSent_ = 0;
  // The striker publishes its shot before any synchronisation of it, so
  // whatever is pending now belongs to an earlier shot (the repeats sent
  // after our acknowledgement): adopting it would undo this shot.
  pendingSync.reset();
  anotherPlayerShot(v[0], v[1], v[2], v[3], v[4]);
  clock()->stop();
}

void OnlineMatchScene::onPeerSync(const json& data) {
  std::string why;
  if (!checkSync(data, why)) return ignoreMessage("synchronisation with a bad \"" + why + "\"");
  pendingSync = data;
  engine_.events().dispatch(std::string(EVENT_UPDATE));
}

void OnlineMatchScene::onPeerPlacement(const json& data) {
  if (!finiteNumber(data.value("cbX", json())) || !finiteNumber(data.value("cbY", json())))
    return ignoreMessage("placement without numeric cbX/cbY");
  const double x = data["cbX"].get<double>(), y = data["cbY"].get<double>();
  if (!insideTable(x, y)) return ignoreMessage("placement outside the table");
  onOpponentPlacement(x, y);
}

void OnlineMatchScene::onPeerChat(const json& data) {
  if (!data.contains("contents") || !data["contents"].is_string()) return ignoreMessage("chat without text");
  const std::string text = data["contents"].get<std::string>();
  if (text.size() > kMaxChat) return ignoreMessage("chat text too long");
  app_.log("Chat content: " + text);
  onChat(text);
}

void OnlineMatchScene::onPeerProfile(const json& message, const json& data) {
  const bool first = opponentProfile_.is_null();
  opponentProfile_ = message;
  opponentStick = 1;
  if (data.contains("stickIndex")) {
    const json& si = data["stickIndex"];
    if (si.is_number_integer() && si.get<long long>() >= 1 && si.get<long long>() <= 160)
      opponentStick = si.get<int>();
    else
      app_.log("online: profile with a bad stickIndex, stick 1 kept");
  }
  auto text = [&](const char* k) { return data.contains(k) && data[k].is_string() ? data[k] : json(); };
  matchPlayerInfo = json{{"name", text("realName")}, {"sex", data.value("gender", json())},
                         {"fb", data.value("fb", json())}, {"winsLoses", text("winsLoses")}};
  if (currentPlayer == "bot" && table_->shotOver()) cueStick()->setSequence("cue" + std::to_string(opponentStick));
  // Either side may publish its profile at the pairing before the other has
  // subscribed to its topic, and that copy is lost. Both can't be lost (each
  // subscribes before it publishes), so whoever hears first sends its own
  // once more: the other side is listening by then.
  if (first) publishProfile();
}

// ---------------------------------------------------------------- screen parts
// What the screen was asked, for the dump; online_match_screen.cpp draws it.

void OnlineMatchScene::onChat(const std::string& text) {
  chatReceived_.push_back(text);
  if (hud_) hud_->showChatBox(text, "opponent");
}

void OnlineMatchScene::showWaitSpinner(bool shown) {
  spinnerShown_ = shown;
  if (!hud_) return;
  if (shown) hud_->showSpinner();
  else hud_->hideSpinner();
}

void OnlineMatchScene::showClockAlert() {
  ++clockAlerts_;
  clockAlertShown_ = true;
  if (hud_) hud_->showClockIcon();
  if (clockAlertTimer_ != 0) engine_.timers().cancel(clockAlertTimer_);
  clockAlertTimer_ = engine_.timers().after(kClockAlertMs, [this] {
    clockAlertShown_ = false;
    clockAlertTimer_ = 0;
    if (hud_) hud_->hideClockIcon();
  }, std::weak_ptr<void>(alive_));
}

void OnlineMatchScene::showMainInfo(const std::string& text) {
  notice_ = text;
  if (notices_.size() < 64) notices_.push_back(text);
  if (hud_) hud_->showMainInfo(text);
}

}  // namespace game
