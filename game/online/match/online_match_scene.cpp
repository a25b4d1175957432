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
#include "game/online/client/client.h"
#include "game/online/client/online_services.h"
#include "game/online/match/online_hud.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"

namespace game {

using nlohmann::json;
using engine::Prop;

namespace {
constexpr double kDotsIntervalMs = 1000;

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

engine::Text* label(engine::Group& parent, engine::Engine& engine, const std::string& font, const std::string& text,
                    double size) {
  engine::TextDef d;
  d.text = text;
  d.font = font;
  d.fontSize = size;
  d.align = engine::TextAlign::Center;
  return parent.make<engine::Text>(engine.assets(), d);
}
}  // namespace

OnlineMatchScene::OnlineMatchScene(App& app, online::Client& client)
    : TableScene(app, {.halos = true}), client_(client) {}

table::TableSetup OnlineMatchScene::frameSetup() {
  return app_.g().defaultOLMode == 9 ? table::TableSetup::nineBall() : table::TableSetup::eightBall();
}

void OnlineMatchScene::create(const engine::SceneEvent& e) {
  TableScene::create(e);
  const auto& names = app_.g().fakePlayerName;
  if (!names.empty())
    fakeName_ = names[static_cast<std::size_t>(engine_.random().range(0, static_cast<long long>(names.size()) - 1))];
  buildSearchOverlay(*e.view);
  buildHud(*e.view);
  buildVersusGroup(*e.view);
  hud_->attachOpponentLabel(*opponentLabel_);
}

void OnlineMatchScene::buildSearchOverlay(engine::Group& view) {
  const Globals& g = app_.g();
  searchOverlay_ = view.make<engine::Group>();
  searchOverlay_->id = "searchOverlay";
  auto* dark = searchOverlay_->make<engine::RectShape>(g.W, g.H);
  dark->setFillColor(0, 0, 0, 0.8f);
  dark->setAnchor(0, 0);
  dark->setPosition(0, 0);
  dark->addTouchListener([](const engine::TouchEvent&) { return true; });
  label(*searchOverlay_, engine_, g.customFont, "FIND AVAILABLE PLAYER", 24)->setPosition(g.W / 2.0, g.H / 2.0 - 90);
  label(*searchOverlay_, engine_, g.customFont, "PLEASE WAIT", 16)->setPosition(g.W / 2.0, g.H / 2.0 - 55);
  art(*searchOverlay_, app_.catalogue(), "phone")->setPosition(g.W / 2.0 - 90, g.H / 2.0 + 20);
  art(*searchOverlay_, app_.catalogue(), "phone")->setPosition(g.W / 2.0 + 90, g.H / 2.0 + 20);
  dotsText_ = label(*searchOverlay_, engine_, g.customFont, "", 24);
  dotsText_->id = "searchDots";
  dotsText_->setPosition(g.W / 2.0, g.H / 2.0 + 20);
}

void OnlineMatchScene::buildVersusGroup(engine::Group& view) {
  const Globals& g = app_.g();
  const auto& c = app_.catalogue();
  versusGroup_ = view.make<engine::Group>();
  versusGroup_->id = "versusGroup";
  auto* dim = versusGroup_->make<engine::RectShape>(g.W, g.H);
  dim->setFillColor(0, 0, 0, 1);
  dim->setAnchor(0, 0);
  dim->setPosition(0, 0);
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
  art(*leftBoard_, c, "playerIMG1")->setPosition(boardW / 2.0 - 50, 0);
  leftName_ = label(*leftBoard_, engine_, g.customFont, g.existData.userName.value_or("Guest"), 18);
  leftName_->id = "myName";
  leftName_->setPosition(boardW / 2.0 - 140, 0);
  leftBoard_->setPosition(leftParkX_, g.H / 2.0);
  rightBoard_ = versusGroup_->make<engine::Group>();
  art(*rightBoard_, c, "playerInfoBoard");
  art(*rightBoard_, c, "playerIMG2")->setPosition(-boardW / 2.0 + 50, 0);
  rightName_ = label(*rightBoard_, engine_, g.customFont, fakeName_, 18);
  rightName_->id = "opponentBoardName";
  rightName_->setPosition(-boardW / 2.0 + 140, 0);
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

  auto* close = art(*versusGroup_, c, "close");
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

  opponentLabel_ = label(*hudGroup(), engine_, g.customFont, fakeName_, 14);
  opponentLabel_->id = "opponentName";
  opponentLabel_->setPosition(g.W - 90, 14);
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
  userPotted = 0;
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
  app_.startMenuMusic();
  gotoSceneOrMenu("menuScene", 500);
}

void OnlineMatchScene::networkError() {
  stopDotsTimer();
  app_.alerts().show("Network Error", "Network errors occur. Please check your network.", {"Back to menu"},
                     [this](int) { leaveToMenu(); });
}

void OnlineMatchScene::onClientEvent(const json& params) {
  if (!params.is_object() || !params.contains("type") || !params["type"].is_string()) return;
  const std::string type = params["type"];
  if (type == CLIENT_NETWORK_ERROR || type == CLIENT_SOCKET_CREATE_FAILED) {
    // Only the search ends this way; a running frame has its own rules.
    if (overlayState == "loadOverlay") networkError();
  } else if (type == CLIENT_AVAILABLE_PLAYER_NOT_FOUNT) {
    if (app_.g().existData.isSoundOn) app_.playSound(app_.catalogue().notFoundSFX);
  } else if (type == CLIENT_AVAILABLE_PLAYER_FOUND) {
    onMatchFound(params);
  } else if (type == CLIENT_PUBLISH_CONTENTS) {
    if (params.contains("contents")) onContents(params["contents"]);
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
    currentPlayer = "bot";
    controlGroup()->setVisible(false);
    touchIsAvailable = false;
    if (opponentLabel_) blinkTimer_ = myEffect().blink(opponentLabel_);
  } else {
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
  json m{{"state", STATE_GET_PLAYER_STICK_INDEX},
         {"stickIndex", g.existData.purchasesData.size() > 1 ? g.existData.purchasesData[1] : 1},
         {"realName", g.existData.userName.value_or("")},
         {"winsLoses", std::to_string(g.existData.totalWin) + "/" + std::to_string(g.existData.totalLose)}};
  if (g.myInfo.is_object() && g.myInfo.contains("sex")) m["gender"] = g.myInfo["sex"];
  if (g.myInfo.is_object() && g.myInfo.contains("fb")) m["fb"] = g.myInfo["fb"];
  client_.publish(client_.ownGameTopic(), m);
}

void OnlineMatchScene::onContents(const json& contents) {
  json c = contents;
  if (c.is_string()) {
    try {
      c = json::parse(c.get<std::string>());
    } catch (const json::exception&) {
      return;
    }
  }
  if (!c.is_object() || !c.contains("state") || !c["state"].is_number_integer()) return;
  const int state = c["state"].get<int>();
  if (state == STATE_PLAYER_SHOT) {
    double v[5];
    const char* keys[5] = {"r", "xForce", "yForce", "ctX", "ctY"};
    for (int i = 0; i < 5; ++i) {
      if (!c.contains(keys[i]) || !c[keys[i]].is_number() || !std::isfinite(c[keys[i]].get<double>())) {
        app_.log(std::string("online: shot message without a usable \"") + keys[i] + "\", ignored");
        return;
      }
      v[i] = c[keys[i]].get<double>();
    }
    // Only the opponent's turn is replayed; a strike out of turn would put
    // two shots on one table.
    if (currentPlayer != "bot" || !table_->shotOver()) {
      app_.log("online: shot message out of turn, ignored");
      return;
    }
    anotherPlayerShot(v[0], v[1], v[2], v[3], v[4]);
    clock()->stop();
    return;
  }
  if (state == STATE_GET_PLAYER_STICK_INDEX) {
    const bool first = opponentProfile_.is_null();
    opponentProfile_ = c;
    // The guest publishes at the pairing, before the host has subscribed to
    // it, so that first profile is lost; the host's arrival shows it now
    // listens, and the guest sends its profile once more.
    if (first && isGuest_) publishProfile();
    return;
  }
  if (state == STATE_CHAT) {
    const json& d = c.contains("data") && c["data"].is_object() ? c["data"] : c;
    if (d.contains("contents") && d["contents"].is_string()) onChat(d["contents"].get<std::string>());
  }
}

void OnlineMatchScene::onUserStrike(const table::StrikePlan& plan) {
  client_.publish(client_.ownGameTopic(), json{{"state", STATE_PLAYER_SHOT},
                                               {"r", cueAngle},
                                               {"xForce", plan.forceVector.x},
                                               {"yForce", plan.forceVector.y},
                                               {"ctX", plan.applicationPoint.x - plan.centre.x},
                                               {"ctY", plan.applicationPoint.y - plan.centre.y}});
  clock()->stop();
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
}

void OnlineMatchScene::endOfShot() {
  // The turn flow between the two devices is not built yet: the table comes
  // back to the player who struck.
  resetCue();
  resetStrikePoint();
  isFoul = false;
}

void OnlineMatchScene::onBackKey() {
  if (overlayState == "loadOverlay") return;
  if (onScreenBackKey()) return;
  TableScene::onBackKey();
}

void OnlineMatchScene::hide(const engine::SceneEvent& e) {
  if (e.phase == engine::ScenePhase::Will) {
    for (auto id : listeners_) engine_.events().removeListener(id);
    listeners_.clear();
    TableScene::hide(e);
    return;
  }
  TableScene::hide(e);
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
  out["opponentProfile"] = opponentProfile_;
  out["shotsReplayed"] = shotsReplayed_;
  out["userPotted"] = userPotted;
  if (hud_) hud_->dump(out);
}

bool OnlineMatchScene::onControl(const std::string& id, engine::TouchPhase phase) {
  return onScreenControl(id, phase);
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
