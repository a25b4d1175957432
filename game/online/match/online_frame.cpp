#include "game/online/match/online_frame.h"

#include <algorithm>
#include <cmath>

#include "game/shell/constants.h"

namespace game {

using game::rules::Player;
using nlohmann::json;

namespace {

// A peer message is small; anything beyond these is not ours.
constexpr std::size_t kMaxIcons = 16;
constexpr std::size_t kMaxChat = 200;
constexpr std::size_t kMaxDeferred = 4;
constexpr int kSettleFramesMax = 600;

bool finiteNumber(const json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

}  // namespace

bool TableBox::contains(double px, double py) const {
  return std::isfinite(px) && std::isfinite(py) && px >= x && px <= x + width && py >= y && py <= y + height;
}

TableBox tableBox(const game::table::TableGeometry& g) {
  const double w = g.art.tableTopWidth * g.tableScale, h = g.art.tableTopHeight * g.tableScale;
  return {g.centre.x - w / 2, g.centre.y - h / 2, w, h};
}

std::string checkShotData(const json& data, double ballSpan, PeerShot* out) {
  double v[5];
  const char* keys[5] = {"r", "xForce", "yForce", "ctX", "ctY"};
  for (int i = 0; i < 5; ++i) {
    if (!data.contains(keys[i]) || !finiteNumber(data[keys[i]]))
      return std::string("shot without a usable \"") + keys[i] + "\"";
    v[i] = data[keys[i]].get<double>();
  }
  // A release past the slider's end may exceed full power a little; far
  // beyond it, or a point off the ball, is no shot of ours.
  if (std::hypot(v[1], v[2]) > 4 * MAX_FORCE || std::hypot(v[3], v[4]) > ballSpan)
    return "shot force or point out of range";
  if (out) *out = {v[0], v[1], v[2], v[3], v[4]};
  return "";
}

std::string checkPlacementData(const json& data, const TableBox& box, game::table::Point* out) {
  if (!finiteNumber(data.value("cbX", json())) || !finiteNumber(data.value("cbY", json())))
    return "placement without numeric cbX/cbY";
  const double x = data["cbX"].get<double>(), y = data["cbY"].get<double>();
  if (!box.contains(x, y)) return "placement outside the table";
  if (out) *out = {x, y};
  return "";
}

std::string checkSyncData(const json& d, std::size_t n, const TableBox& box) {
  if (!d.is_object()) return "data is not an object";
  if (d.contains("isPlayerFouled") && !d["isPlayerFouled"].is_boolean()) return "isPlayerFouled";
  for (const char* k : {"myBalls", "playerBalls"})
    if (d.contains(k) &&
        (!d[k].is_number_integer() || d[k].get<long long>() < 0 || d[k].get<long long>() > static_cast<long long>(n)))
      return k;
  for (const char* k : {"myBallIcons", "playerBallIcons"}) {
    if (!d.contains(k)) continue;
    if (!d[k].is_array() || d[k].size() > kMaxIcons) return k;
    for (const json& v : d[k])
      if (!v.is_number_integer()) return k;
  }
  if (d.contains("ballActive")) {
    if (!d["ballActive"].is_array() || d["ballActive"].size() != n) return "ballActive";
    for (const json& v : d["ballActive"])
      if (!v.is_boolean()) return "ballActive";
  }
  if (!d.contains("ballsPos")) return "";
  if (!finiteNumber(d.value("tableX", json())) || !finiteNumber(d.value("tableY", json()))) return "tableX/tableY";
  const json& pos = d["ballsPos"];
  if (!pos.is_array() || pos.size() != n + 1) return "ballsPos size";
  const double tx = d["tableX"].get<double>(), ty = d["tableY"].get<double>();
  for (const json& p : pos) {
    if (!p.is_array() || p.size() != 2 || !finiteNumber(p[0]) || !finiteNumber(p[1])) return "ballsPos entry";
    if (!box.contains(box.x + (p[0].get<double>() - tx), box.y + (p[1].get<double>() - ty)))
      return "ballsPos outside the table";
  }
  return "";
}

OnlineFrame::OnlineFrame(game::table::TableModel& table, PeerLink& link, OnlineFrameView& view, int screenW,
                         int screenH)
    : table_(table), link_(link), view_(view), box_(tableBox(table.geometry())), screenW_(screenW), screenH_(screenH) {}

void OnlineFrame::reset(game::rules::Match& match, game::table::TableSetup setup) {
  match_ = &match;
  setup_ = std::move(setup);
  box_ = tableBox(table_.geometry());
  matched_ = false;
  replayPending_ = resting_ = waitingSync_ = false;
  remoteRested_ = true;
  syncRetries_ = 0;
  pendingSync_.reset();
  deferred_.clear();
  opponentStick_ = 1;
  opponentProfile_ = json();
  matchPlayerInfo_ = json();
  chatReceived_ = json::array();
  chatSent_ = json::array();
  syncsSent_ = syncsSentTotal_ = syncsApplied_ = desyncs_ = ignoredMessages_ = 0;
  placementsSent_ = placementsReceived_ = timeOutsReceived_ = repairsSent_ = repairsApplied_ = 0;
  remoteHash_.reset();
  lastSyncDiff_ = 0;
}

// ---------------------------------------------------------------- our side

void OnlineFrame::publishShot(double r, const game::table::StrikePlan& plan) {
  publish(json{{"state", STATE_PLAYER_SHOT},
               {"data",
                {{"r", r},
                 {"xForce", plan.forceVector.x},
                 {"yForce", plan.forceVector.y},
                 {"ctX", plan.applicationPoint.x - plan.centre.x},
                 {"ctY", plan.applicationPoint.y - plan.centre.y}}}});
  remoteRested_ = false;
  remoteHash_.reset();
  syncRetries_ = 0;
  syncsSent_ = 0;
}

void OnlineFrame::publishPlacement(game::table::Point at) {
  publish(json{{"state", STATE_PLACE_CUE_BALL}, {"data", {{"cbX", at.x}, {"cbY", at.y}}}});
  ++placementsSent_;
  rebuildWorld(false);
}

void OnlineFrame::publishChat(const std::string& text) {
  publish(json{{"state", STATE_CHAT}, {"data", {{"contents", text}}}});
  chatSent_.push_back(text);
}

void OnlineFrame::publishProfile(const json& data) {
  publish(json{{"state", STATE_GET_PLAYER_STICK_INDEX}, {"data", data}});
}

void OnlineFrame::publishQuit() { publish(json{{"state", STATE_PLAYER_QUIT}}); }

void OnlineFrame::publishTimeOut() { publish(json{{"state", STATE_TURN_TIME_OUT}, {"data", json::object()}}); }

void OnlineFrame::publishTurnClock(int remaining) {
  publish(json{{"state", STATE_TURN_CLOCK}, {"data", {{"remaining", remaining}}}});
}

// ---------------------------------------------------------------- the peer's messages

void OnlineFrame::ignore(const std::string& why) {
  ++ignoredMessages_;
  view_.log("online: message ignored: " + why);
}

bool OnlineFrame::ourShotOpen() const { return resting_ || waitingSync_ || replayPending_ || !table_.shotOver(); }

void OnlineFrame::handleMessage(const json& message) {
  json c = message;
  if (c.is_string()) {
    try {
      c = json::parse(c.get<std::string>());
    } catch (const json::exception&) {
      return ignore("not JSON");
    }
  }
  if (!c.is_object() || !c.contains("state") || !c["state"].is_number_integer()) return ignore("no numeric state");
  if (!matched_) return ignore("no match yet");
  const long long state = c["state"].get<long long>();
  const json data = c.contains("data") ? c["data"] : json();
  if (state >= STATE_REQUEST_CONNECT && state <= STATE_CONFIRM_CONNECT) return;  // never sent; nothing to do
  if (state == STATE_PLAYER_QUIT) return view_.opponentQuit();
  if (state == STATE_ALL_BALL_SLEEP) {
    remoteRested_ = true;
    const json h = data.is_object() ? data.value("hash", json()) : json();
    if (h.is_string() && h.get<std::string>().size() <= 20) remoteHash_ = h.get<std::string>();
    return;
  }
  if (state != STATE_PLACE_CUE_BALL && state != STATE_SYNCHRONOUS && state != STATE_PLAYER_SHOT &&
      state != STATE_CHAT && state != STATE_GET_PLAYER_STICK_INDEX && state != STATE_TURN_TIME_OUT &&
      state != STATE_TURN_CLOCK)
    return ignore("unknown state " + std::to_string(state));
  if (!data.is_object()) return ignore("state " + std::to_string(state) + " without a data object");
  // The two ends of a shot do not come at once: the watcher ends it as soon
  // as it has adopted our positions, up to a tick before we do, and a
  // striker that heard no acknowledgement goes on while a slow watcher still
  // replays. A placement or strike that comes while our own shot is not
  // over yet is handled right after our end of the shot.
  if ((state == STATE_PLACE_CUE_BALL || state == STATE_PLAYER_SHOT || state == STATE_TURN_TIME_OUT ||
       state == STATE_TURN_CLOCK) &&
      ourShotOpen() && !view_.frameClosed()) {
    if (deferred_.size() >= kMaxDeferred) return ignore("too many messages during the handshake");
    deferred_.push_back(c);
    return;
  }
  if (state == STATE_PLAYER_SHOT) return onShot(data);
  if (state == STATE_SYNCHRONOUS) return onSync(data);
  if (state == STATE_PLACE_CUE_BALL) return onPlacement(data);
  if (state == STATE_CHAT) return onChat(data);
  if (state == STATE_TURN_TIME_OUT) return onTimeOut();
  if (state == STATE_TURN_CLOCK) return onTurnClock(data);
  onProfile(c, data);  // STATE_GET_PLAYER_STICK_INDEX
}

void OnlineFrame::handleDeferred() {
  std::vector<json> early;
  early.swap(deferred_);
  for (const json& m : early) handleMessage(m);
}

void OnlineFrame::onShot(const json& data) {
  PeerShot shot;
  const std::string bad = checkShotData(data, table_.geometry().ballSpan, &shot);
  if (!bad.empty()) return ignore(bad);
  // Only the opponent's turn is replayed; a strike out of turn would put
  // two shots on one table.
  if (match_->turn() != Player::Bot || !table_.shotOver() || replayPending_ || view_.frameClosed())
    return ignore("shot out of turn");
  syncsSent_ = 0;
  // The striker publishes its shot before any synchronisation of it, so
  // whatever is pending now belongs to an earlier shot (the repeats sent
  // after our acknowledgement): adopting it would undo this shot.
  pendingSync_.reset();
  replayPending_ = true;
  view_.replayShot(shot);
}

bool OnlineFrame::strikeReplay(const PeerShot& shot) {
  replayPending_ = false;
  match_->strike();
  return table_.strikeAt({shot.xForce, shot.yForce}, {shot.ctX, shot.ctY});
}

void OnlineFrame::onSync(const json& data) {
  const std::string bad = checkSyncData(data, table_.balls().size() - 1, box_);
  if (!bad.empty()) return ignore("synchronisation with a bad \"" + bad + "\"");
  if (data.value("repair", false) == true) {
    // The striker found our table unlike its own after the shot: its state
    // is taken whole, between shots.
    if (waitingSync_ || replayPending_ || !table_.shotOver() || view_.frameClosed())
      return ignore("repair while a shot is open");
    applyPositions(data);
    rebuildWorld(false);
    ++repairsApplied_;
    view_.log("online: table repaired from the opponent's state");
    return;
  }
  pendingSync_ = data;
  if (!waitingSync_) return;
  waitingSync_ = false;
  adoptAndSettle();
}

void OnlineFrame::onPlacement(const json& data) {
  game::table::Point at;
  const std::string bad = checkPlacementData(data, box_, &at);
  if (!bad.empty()) return ignore(bad);
  if (match_->turn() != Player::Bot || !table_.shotOver() || replayPending_) {
    view_.log("online: placement out of turn, ignored");
    ++ignoredMessages_;
    return;
  }
  match_->place(Player::Bot);
  // The sender's content coordinates as they are, not shifted.
  table_.placeCueBall(at);
  view_.opponentPlaced();
  ++placementsReceived_;
  rebuildWorld(false);
}

void OnlineFrame::onTimeOut() {
  if (match_->turn() != Player::Bot || !table_.shotOver() || replayPending_ || view_.frameClosed())
    return ignore("time-out out of turn");
  ++timeOutsReceived_;
  view_.opponentTimedOut();
}

void OnlineFrame::onTurnClock(const json& data) {
  const json r = data.value("remaining", json());
  if (!r.is_number_integer() || r.get<long long>() < 1 || r.get<long long>() > PLAYER_SHOT_TIMEOUT)
    return ignore("turn clock without a usable \"remaining\"");
  if (match_->turn() != Player::Bot || view_.frameClosed()) return ignore("turn clock out of turn");
  view_.opponentClock(r.get<int>());
}

void OnlineFrame::onChat(const json& data) {
  if (!data.contains("contents") || !data["contents"].is_string()) return ignore("chat without text");
  const std::string text = data["contents"].get<std::string>();
  if (text.size() > kMaxChat) return ignore("chat text too long");
  view_.log("Chat content: " + text);
  chatReceived_.push_back(text);
  view_.chatReceived(text);
}

void OnlineFrame::onProfile(const json& message, const json& data) {
  const bool first = opponentProfile_.is_null();
  opponentProfile_ = message;
  opponentStick_ = 1;
  if (data.contains("stickIndex")) {
    const json& si = data["stickIndex"];
    if (si.is_number_integer() && si.get<long long>() >= 1 && si.get<long long>() <= 160)
      opponentStick_ = si.get<int>();
    else
      view_.log("online: profile with a bad stickIndex, stick 1 kept");
  }
  auto text = [&](const char* k) { return data.contains(k) && data[k].is_string() ? data[k] : json(); };
  matchPlayerInfo_ = json{{"name", text("realName")},
                          {"sex", data.value("gender", json())},
                          {"fb", data.value("fb", json())},
                          {"winsLoses", text("winsLoses")}};
  view_.profileReceived();
  // Either side may publish its profile at the pairing before the other has
  // subscribed to its topic, and that copy is lost. Both can't be lost (each
  // subscribes before it publishes), so whoever hears first sends its own
  // once more: the other side is listening by then.
  if (first) view_.republishProfile();
}

// ---------------------------------------------------------------- rest and synchronisation

bool OnlineFrame::restTick() {
  publishPositions();
  if (!remoteRested_) {
    if (++syncRetries_ == 3) {
      remoteRested_ = true;
      syncRetries_ = 0;
    }
    resting_ = true;
    return false;
  }
  resting_ = false;
  return true;
}

void OnlineFrame::watchForSync() {
  if (pendingSync_) {
    adoptAndSettle();
    return;
  }
  waitingSync_ = true;
}

void OnlineFrame::adoptAndSettle() {
  const json data = *pendingSync_;
  applyPositions(data);
  view_.settleShot(false);
  // The world as rebuilt from the adopted positions, before the end of the
  // shot moves anything (a ball in hand): the striker compares the same.
  publish(json{{"state", STATE_ALL_BALL_SLEEP}, {"data", {{"hash", std::to_string(rebuiltHash_)}}}});
}

void OnlineFrame::checkRest() {
  if (!remoteHash_) return;
  const std::string ours = std::to_string(rebuiltHash_);
  const bool differ = *remoteHash_ != ours;
  remoteHash_.reset();
  if (!differ) return;
  ++repairsSent_;
  view_.log("online: the opponent's table differs from ours after the shot; sending ours whole (repair " +
            std::to_string(repairsSent_) + ")");
  publishPositions(true);
}

void OnlineFrame::publishPositions(bool repair) {
  json pos = json::array(), active = json::array();
  const auto states = table_.balls();
  for (std::size_t i = 1; i < states.size(); ++i) {
    pos.push_back({states[i].position.x, states[i].position.y});
    active.push_back(states[i].active && !states[i].hasTouched);
  }
  pos.push_back({states.front().position.x, states.front().position.y});
  json message{{"state", STATE_SYNCHRONOUS},
               {"data",
                {{"ballsPos", pos},
                 {"deviceW", screenW_},
                 {"deviceH", screenH_},
                 {"tableX", box_.x},
                 {"tableY", box_.y},
                 {"isPlayerFouled", match_->shot().isFoul},
                 {"myBalls", match_->potted(Player::User)},
                 {"playerBalls", match_->potted(Player::Bot)},
                 {"myBallIcons", view_.boardIcons(Player::User)},
                 {"playerBallIcons", view_.boardIcons(Player::Bot)},
                 {"ballActive", active}}}};
  if (repair) message["data"]["repair"] = true;
  publish(message);
  ++syncsSent_;
  ++syncsSentTotal_;
  view_.log("synchronous complete");
}

void OnlineFrame::applyPositions(const json& d) {
  // The sender's "my" is our opponent.
  game::rules::Rules& r = match_->rules();
  if (d.contains("isPlayerFouled")) match_->setReportedFoul(d["isPlayerFouled"].get<bool>());
  if (d.contains("playerBalls")) r.setPotted(Player::User, d["playerBalls"].get<int>());
  if (d.contains("myBalls")) r.setPotted(Player::Bot, d["myBalls"].get<int>());
  if (d.contains("ballsPos")) {
    const double tx = d["tableX"].get<double>(), ty = d["tableY"].get<double>();
    const json& pos = d["ballsPos"];
    const auto states = table_.balls();
    const std::size_t n = states.size() - 1;
    double worst = 0;
    bool mismatch = false;
    auto adopt = [&](const game::table::BallState& b, const json& p, std::optional<bool> activeThere) {
      const game::table::Point at{box_.x + (p[0].get<double>() - tx), box_.y + (p[1].get<double>() - ty)};
      const bool activeHere = b.active && !b.hasTouched;
      if (b.index == game::table::kCueBall || (activeHere && activeThere.value_or(true)))
        worst = std::max(worst, std::hypot(at.x - b.position.x, at.y - b.position.y));
      table_.setBallPosition(b.index, at);
      if (b.index == game::table::kCueBall || !activeThere || *activeThere == activeHere) return;
      mismatch = true;
      table_.setBallInPlay(b.index, *activeThere);
      r.setSunk(b.index, !*activeThere);
      view_.ballInPlayChanged(b.index, *activeThere);
    };
    for (std::size_t i = 0; i < n; ++i) {
      std::optional<bool> there;
      if (d.contains("ballActive")) there = d["ballActive"][i].get<bool>();
      adopt(states[i + 1], pos[i], there);
    }
    adopt(states.front(), pos[n], std::nullopt);
    // Icons are only ever trimmed here, never added.
    if (d.contains("playerBallIcons")) view_.trimIcons(Player::User, d["playerBallIcons"].size());
    if (d.contains("myBallIcons")) view_.trimIcons(Player::Bot, d["myBallIcons"].size());
    lastSyncDiff_ = worst;
    if (mismatch || worst > table_.geometry().ballRadius) ++desyncs_;
    view_.log("all balls position has updated");
  }
  ++syncsApplied_;
  pendingSync_.reset();
}

void OnlineFrame::rebuildWorld(bool shiftOwn) {
  const auto states = table_.balls();
  game::table::TableSetup setup = setup_;
  setup.rack = game::table::RackKind::Empty;
  setup.spots.clear();
  for (const game::table::BallState& b : states) {
    game::table::Point p = b.position;
    if (shiftOwn) p = {box_.x + (p.x - box_.x), box_.y + (p.y - box_.y)};
    if (b.index == game::table::kCueBall)
      setup.cueBall = p;
    else
      setup.spots.push_back({b.index, p, b.name});
  }
  table_.setUp(setup);
  for (const game::table::BallState& b : states)
    if (b.index != game::table::kCueBall && (!b.active || b.hasTouched)) table_.setBallInPlay(b.index, false);
  // New bodies are awake, and balls that touch meet as new contacts. Settle
  // the world here until it sleeps, the same steps on both devices, so the
  // next strike meets a sleeping world however long the players take; the
  // contacts of balls that already lay together are no part of any shot.
  for (int i = 0; i < kSettleFramesMax && !table_.allAsleep(); ++i) table_.step();
  (void)table_.events();
  rebuiltHash_ = table_.stateHash();
}

void OnlineFrame::dump(json& out) const {
  out["opponentProfile"] = opponentProfile_;
  out["opponentStick"] = opponentStick_;
  out["remoteRested"] = remoteRested_;
  out["syncRetries"] = syncRetries_;
  out["pendingSync"] = pendingSync_.has_value();
  out["waitingSync"] = waitingSync_;
  out["sync"] = {{"sentThisShot", syncsSent_},
                 {"sent", syncsSentTotal_},
                 {"applied", syncsApplied_},
                 {"desyncs", desyncs_},
                 {"lastDiff", lastSyncDiff_}};
  out["ignoredMessages"] = ignoredMessages_;
  out["placements"] = {{"sent", placementsSent_}, {"received", placementsReceived_}};
  out["timeOutsReceived"] = timeOutsReceived_;
  out["repairs"] = {{"sent", repairsSent_}, {"applied", repairsApplied_}};
  out["matchPlayerInfo"] = matchPlayerInfo_;
  out["chatReceived"] = chatReceived_;
  out["chatSent"] = chatSent_;
}

}  // namespace game
