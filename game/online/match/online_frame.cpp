#include "game/online/match/online_frame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/shell/constants.h"
#include "protocol/vocabulary.h"

namespace game {

using game::rules::Player;
using nlohmann::json;

namespace {

// A peer message is small; anything beyond these is not ours.
constexpr std::size_t kMaxIcons = 16;
constexpr std::size_t kMaxChat = 200;
// Held-back messages are never lost now (they were acknowledged): room for
// a few turns of a fast opponent while our replay runs.
constexpr std::size_t kMaxDeferred = 64;
constexpr int kSettleFramesMax = 600;

bool finiteNumber(const json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

std::optional<game::rules::Group> parseGroup(const json& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string g = v.get<std::string>();
  if (g == "none") return game::rules::Group::None;
  if (g == "solid") return game::rules::Group::Solid;
  if (g == "stripe") return game::rules::Group::Stripe;
  return std::nullopt;
}

bool oneOf(const json& v, std::initializer_list<const char*> words) {
  if (!v.is_string()) return false;
  for (const char* w : words)
    if (v.get<std::string>() == w) return true;
  return false;
}

}  // namespace

bool TableBox::contains(double px, double py) const {
  return std::isfinite(px) && std::isfinite(py) && px >= x && px <= x + width && py >= y && py <= y + height;
}

TableBox tableBox(const game::table::TableGeometry& g) {
  const double w = g.art.tableTopWidth * g.tableScale, h = g.art.tableTopHeight * g.tableScale;
  return {g.centre.x - w / 2, g.centre.y - h / 2, w, h};
}

std::string checkModel(const json& data, game::table::TableKind ours) {
  const char* mine = game::table::tableKindName(ours);
  if (!data.is_object() || !data.contains(::protocol::FIELD_MODEL))
    return ours == game::table::TableKind::Classic ? ""
                                                   : std::string("a classic table's message on our ") + mine + " table";
  const json& m = data[::protocol::FIELD_MODEL];
  if (!m.is_string() || !game::table::tableKindFromName(m.get<std::string>())) return "an unknown table model";
  if (*game::table::tableKindFromName(m.get<std::string>()) == ours) return "";
  return "a " + m.get<std::string>() + " table's message on our " + mine + " table";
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
  std::optional<game::table::CueStrike> strike;
  if (data.contains(::protocol::FIELD_POWER)) {
    double n[4];
    const std::string_view skeys[4] = {::protocol::FIELD_POWER, ::protocol::FIELD_OFFSET_X, ::protocol::FIELD_OFFSET_Y,
                                       ::protocol::FIELD_FORCE_SCALE};
    for (int i = 0; i < 4; ++i) {
      if (!finiteNumber(data.value(skeys[i], json()))) return "shot without a usable \"" + std::string(skeys[i]) + "\"";
      n[i] = data[skeys[i]].get<double>();
    }
    strike =
        game::table::CueStrike{.cueAngle = v[0], .power = n[0], .offsetX = n[1], .offsetY = n[2], .forceScale = n[3]};
    if (const std::string bad = game::table::strikeInputError(*strike); !bad.empty()) return "shot " + bad;
  }
  if (out) *out = {v[0], v[1], v[2], v[3], v[4], strike};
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
  if (d.contains("myGroup") || d.contains("playerGroup")) {
    const auto mine = parseGroup(d.value("myGroup", json())), theirs = parseGroup(d.value("playerGroup", json()));
    if (!mine || !theirs) return "myGroup/playerGroup";
    // Groups are given out to both at once, and never the same one.
    if ((*mine == game::rules::Group::None) != (*theirs == game::rules::Group::None) ||
        (*mine != game::rules::Group::None && *mine == *theirs))
      return "myGroup/playerGroup";
  }
  if (d.contains("targetBall") && (!d["targetBall"].is_number_integer() || d["targetBall"].get<long long>() < 0 ||
                                   d["targetBall"].get<long long>() > static_cast<long long>(n)))
    return "targetBall";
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
  // A pocketed ball (and the cue ball, which may lie in a pocket until it is
  // spotted again) rests where its sinking drift took it, a little beyond the
  // table top; only balls on the cloth must lie on it.
  const double margin = box.width / 4;
  const TableBox pockets{box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin};
  for (std::size_t i = 0; i < pos.size(); ++i) {
    const json& p = pos[i];
    if (!p.is_array() || p.size() != 2 || !finiteNumber(p[0]) || !finiteNumber(p[1])) return "ballsPos entry";
    const bool onCloth = i < n && (!d.contains("ballActive") || d["ballActive"][i].get<bool>());
    if (!(onCloth ? box : pockets).contains(box.x + (p[0].get<double>() - tx), box.y + (p[1].get<double>() - ty)))
      return "ballsPos outside the table";
  }
  return "";
}

std::string checkResumeData(const json& d, std::size_t n, const TableBox& box, const std::string& from,
                            const std::string& to) {
  const std::string bad = checkSyncData(d, n, box);
  if (!bad.empty()) return "a bad \"" + bad + "\"";
  const json m = d.value("match", json());
  if (!m.is_object() || !m.value("from", json()).is_string() || !m.value("to", json()).is_string())
    return "no match names";
  if (m["from"].get<std::string>() != from || m["to"].get<std::string>() != to) return "another match";
  if (!d.contains("ballsPos")) return "no positions";
  if (d.contains("seen") && (!d["seen"].is_number_integer() || d["seen"].get<long long>() < 0)) return "a bad \"seen\"";
  if (!oneOf(d.value("turn", json()), {"sender", "receiver"})) return "a bad \"turn\"";
  if (!oneOf(d.value("ballInHand", json()), {"sender", "receiver", "none"})) return "a bad \"ballInHand\"";
  const json c = d.value("clock", json());
  if (!c.is_number_integer() || c.get<long long>() < 1 || c.get<long long>() > PLAYER_SHOT_TIMEOUT)
    return "a bad \"clock\"";
  // The boards are set from these, so each entry must be a ball of ours.
  for (const char* k : {"myBallIcons", "playerBallIcons"}) {
    if (!d.contains(k)) return std::string("no \"") + k + "\"";
    for (const json& v : d[k])
      if (v.get<long long>() < 1 || v.get<long long>() > static_cast<long long>(n)) return std::string("a bad \"") + k + "\"";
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
  resumeOwed_ = resumeOut_ = false;
  heldResume_.reset();
  lastStriker_.reset();
  turnsTaken_ = 0;
  stream_.reset("");
  lastPlaySent_ = lastResumeSent_ = 0;
  resumesSent_ = resumesApplied_ = 0;
}

void OnlineFrame::setMatched(bool matched) {
  if (matched && !matched_) {
    stream_.reset(view_.matchId());
    lastPlaySent_ = lastResumeSent_ = 0;
  }
  matched_ = matched;
}

void OnlineFrame::publish(const json& m) {
  const json out = stream_.stamp(m);
  const json state = m.value("state", json());
  if (state == STATE_PLAYER_SHOT || state == STATE_PLACE_CUE_BALL || state == STATE_TURN_TIME_OUT ||
      state == STATE_SYNCHRONOUS)
    lastPlaySent_ = stream_.lastSent();
  if (state == STATE_RESUME) lastResumeSent_ = stream_.lastSent();
  link_.publish(out);
}

void OnlineFrame::streamTick() {
  if (!matched_) return;
  for (const json& m : stream_.tick()) link_.publish(m);
}

void OnlineFrame::resendUnacknowledged() {
  if (!matched_) return;
  const auto again = stream_.resendAll();
  if (!again.empty())
    view_.log("online: " + std::to_string(stream_.unacked()) + " unacknowledged messages sent again");
  for (const json& m : again) link_.publish(m);
}

bool OnlineFrame::fromThisMatch(const json& message) const {
  json c = message;
  if (c.is_string()) {
    try {
      c = json::parse(c.get<std::string>());
    } catch (const json::exception&) {
      return true;
    }
  }
  return !stream_.otherMatch(c);
}

void OnlineFrame::acknowledgeOnly(const json& message) {
  const auto c = parse(message);
  if (!c || !matched_) return;
  stream_.receive(*c);
}

// ---------------------------------------------------------------- our side

void OnlineFrame::tagModel(json& data) const {
  if (table_.kind() != game::table::TableKind::Classic)
    data[::protocol::FIELD_MODEL] = game::table::tableKindName(table_.kind());
}

void OnlineFrame::publishShot(double r, const game::table::StrikePlan& plan, const game::table::CueStrike& strike) {
  json d{{"r", r},
         {"xForce", plan.forceVector.x},
         {"yForce", plan.forceVector.y},
         {"ctX", plan.applicationPoint.x - plan.centre.x},
         {"ctY", plan.applicationPoint.y - plan.centre.y}};
  if (table_.kind() == game::table::TableKind::Pro) {
    // The Pro table's plan holds no force: the stick's push, for the record.
    const double f = MAX_FORCE * strike.power * strike.forceScale, a = r * std::numbers::pi / 180;
    d["xForce"] = -f * std::cos(a);
    d["yForce"] = -f * std::sin(a);
    d[::protocol::FIELD_POWER] = strike.power;
    d[::protocol::FIELD_OFFSET_X] = strike.offsetX;
    d[::protocol::FIELD_OFFSET_Y] = strike.offsetY;
    d[::protocol::FIELD_FORCE_SCALE] = strike.forceScale;
  }
  tagModel(d);
  publish(json{{"state", STATE_PLAYER_SHOT}, {"data", d}});
  remoteRested_ = false;
  remoteHash_.reset();
  syncRetries_ = 0;
  syncsSent_ = 0;
  lastStriker_ = Player::User;
}

void OnlineFrame::beforeStrike() {
  // A strike the table will refuse (balls moving, ball in hand) leaves it alone.
  if (table_.kind() == game::table::TableKind::Pro && table_.allAsleep() && !table_.isFindingPlace())
    rebuildWorld(false);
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
  json d = data;
  tagModel(d);
  publish(json{{"state", STATE_GET_PLAYER_STICK_INDEX}, {"data", d}});
}

void OnlineFrame::publishQuit() { publish(json{{"state", STATE_PLAYER_QUIT}}); }

void OnlineFrame::publishTimeOut() {
  publish(json{{"state", STATE_TURN_TIME_OUT}, {"data", json::object()}});
  lastStriker_ = Player::User;
}

void OnlineFrame::publishTurnClock(int remaining) {
  publish(json{{"state", STATE_TURN_CLOCK}, {"data", {{"remaining", remaining}}}});
}

void OnlineFrame::offerResume(int remaining) {
  resumeOwed_ = true;
  sendOfferedResume(remaining);
}

bool OnlineFrame::sendOfferedResume(int remaining) {
  if (!resumeOwed_ || ourShotOpen() || view_.frameClosed()) return false;
  resumeOwed_ = false;
  json d = tableState();
  d["turn"] = match_->turn() == Player::User ? "sender" : "receiver";
  const auto hand = match_->ballInHand();
  d["ballInHand"] = !hand ? "none" : *hand == Player::User ? "sender" : "receiver";
  d["clock"] = std::clamp(remaining, 1, PLAYER_SHOT_TIMEOUT);
  d["match"] = {{"from", view_.ownMatchName()}, {"to", view_.opponentMatchName()}};
  // What of the opponent's we had taken: play of its that we had not is
  // not in this table, and a returner that sent such play keeps its own.
  d["seen"] = stream_.taken();
  publish(json{{"state", STATE_RESUME}, {"data", d}});
  // The returner settles a world built from these positions; so do we, or
  // balls that lie together end a hair apart on the two devices.
  rebuildWorld(false);
  resumeOut_ = true;
  ++resumesSent_;
  view_.log("online: our table sent whole to the returning opponent (resume " + std::to_string(resumesSent_) + ")");
  return true;
}

// ---------------------------------------------------------------- the peer's messages

void OnlineFrame::ignore(const std::string& why) {
  ++ignoredMessages_;
  view_.log("online: message ignored: " + why);
}

bool OnlineFrame::ourShotOpen() const { return resting_ || waitingSync_ || replayPending_ || !table_.shotOver(); }

std::optional<json> OnlineFrame::parse(const json& message) {
  json c = message;
  if (c.is_string()) {
    try {
      c = json::parse(c.get<std::string>());
    } catch (const json::exception&) {
      ignore("not JSON");
      return std::nullopt;
    }
  }
  if (!c.is_object() || !c.contains("state") || !c["state"].is_number_integer()) {
    ignore("no numeric state");
    return std::nullopt;
  }
  return c;
}

void OnlineFrame::handleMessage(const json& message) {
  const auto parsed = parse(message);
  if (!parsed) return;
  const json& c = *parsed;
  if (!matched_) return ignore("no match yet");
  switch (stream_.receive(c)) {
    case PeerStream::Take::Handle:
      break;
    case PeerStream::Take::Ack:
    case PeerStream::Take::Repeat:
      return;
    case PeerStream::Take::OtherMatch:
      return ignore("message of another match");
    case PeerStream::Take::Gap: {
      // A resume stands for all the sender's play before it: one we would
      // take is taken past what was lost on the way. Anything else waits
      // for the gap to come again in order.
      if (c["state"] != STATE_RESUME) return;
      const json data = c.value("data", json());
      if (!data.is_object()) return ignore("resume without a data object");
      const std::string bad =
          checkResumeData(data, table_.balls().size() - 1, box_, view_.opponentMatchName(), view_.ownMatchName());
      if (!bad.empty()) return ignore("resume with " + bad);
      if (!resumeRefusal(data).empty()) return;
      stream_.skipTo(PeerStream::seqOf(c));
      break;
    }
  }
  handleContents(c);
}

void OnlineFrame::handleContents(const json& c) {
  const long long state = c["state"].get<long long>();
  const json data = c.contains("data") ? c["data"] : json();
  if (state >= STATE_REQUEST_CONNECT && state <= STATE_CONFIRM_CONNECT) return;  // never sent; nothing to do
  if (state == STATE_PLAYER_QUIT) return view_.opponentQuit();
  if (state == STATE_ALL_BALL_SLEEP) {
    resumeOut_ = false;
    remoteRested_ = true;
    const json h = data.is_object() ? data.value("hash", json()) : json();
    if (h.is_string() && h.get<std::string>().size() <= 20) remoteHash_ = h.get<std::string>();
    return;
  }
  if (state != STATE_PLACE_CUE_BALL && state != STATE_SYNCHRONOUS && state != STATE_PLAYER_SHOT &&
      state != STATE_CHAT && state != STATE_GET_PLAYER_STICK_INDEX && state != STATE_TURN_TIME_OUT &&
      state != STATE_TURN_CLOCK && state != STATE_RESUME)
    return ignore("unknown state " + std::to_string(state));
  if (!data.is_object()) return ignore("state " + std::to_string(state) + " without a data object");
  // The two tables would part at the first shot: a message of the other
  // model is no part of this frame.
  if (state == STATE_PLAYER_SHOT || state == STATE_SYNCHRONOUS || state == STATE_RESUME ||
      state == STATE_GET_PLAYER_STICK_INDEX)
    if (const std::string bad = checkModel(data, table_.kind()); !bad.empty()) return ignore(bad);
  // The two ends of a shot do not come at once: the watcher ends it as soon
  // as it has adopted our positions, up to a tick before we do, and a
  // striker that heard no acknowledgement goes on while a slow watcher still
  // replays. A placement or strike that comes while our own shot is not
  // over yet is handled right after our end of the shot. Whatever comes
  // after a held-back message (or a held resume) waits behind it, so the
  // opponent's messages are acted on in the order it sent them: a rest
  // behind a held shot is that shot's, not the one before.
  const bool behind = (!deferred_.empty() || heldResume_) && state != STATE_CHAT &&
                      state != STATE_GET_PLAYER_STICK_INDEX;
  if ((behind || ((state == STATE_PLACE_CUE_BALL || state == STATE_PLAYER_SHOT || state == STATE_TURN_TIME_OUT ||
                   state == STATE_TURN_CLOCK) &&
                  ourShotOpen())) &&
      !view_.frameClosed()) {
    if (deferred_.size() >= kMaxDeferred) return ignore("too many messages during the handshake");
    deferred_.push_back(c);
    return;
  }
  if (state == STATE_RESUME) return onResume(data);
  // Play from the opponent: a resume of ours, if any, has been taken.
  if (state != STATE_CHAT && state != STATE_GET_PLAYER_STICK_INDEX) resumeOut_ = false;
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
  for (const json& m : early) handleContents(m);
}

void OnlineFrame::onShot(const json& data) {
  PeerShot shot;
  const std::string bad = checkShotData(data, table_.geometry().ballSpan, &shot);
  if (!bad.empty()) return ignore(bad);
  if (table_.kind() == game::table::TableKind::Pro && !shot.strike)
    return ignore("a Pro table shot without its strike");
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
  lastStriker_ = Player::Bot;
  view_.replayShot(shot);
}

bool OnlineFrame::strikeReplay(const PeerShot& shot) {
  replayPending_ = false;
  match_->strike();
  beforeStrike();
  if (shot.strike) return table_.strikeFromSlider(*shot.strike).struck;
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
    applyRulesState(data, true);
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

void OnlineFrame::onResume(const json& data) {
  const std::string bad =
      checkResumeData(data, table_.balls().size() - 1, box_, view_.opponentMatchName(), view_.ownMatchName());
  if (!bad.empty()) return ignore("resume with " + bad);
  if (const std::string why = resumeRefusal(data); !why.empty()) return ignore(why);
  resumeOut_ = false;
  // The opponent's table is the one that went on; a shot still moving here
  // (a replay, or our own that it never heard) ends first, then is undone.
  if (replayPending_ || !table_.shotOver()) {
    heldResume_ = data;
    view_.log("online: resume held until our table is at rest");
    return;
  }
  applyResume(data);
}

std::string OnlineFrame::resumeRefusal(const json& data) const {
  if (view_.frameClosed()) return "resume after the frame's end";
  const json seen = data.value("seen", json());
  const bool counted = seen.is_number_integer();
  // Play of ours that the sender had not taken when it sent its table comes
  // to it after: its table will follow ours, so ours stands.
  if (counted && seen.get<std::int64_t>() < lastPlaySent_) return "resume older than our play; ours stands";
  // Both links dropped and came back: each side sent its table to the other,
  // and adopting both would swap them. The smaller name's table stands.
  const bool crossed = counted ? seen.get<std::int64_t>() < lastResumeSent_ : resumeOut_;
  if (crossed && view_.ownMatchName() < view_.opponentMatchName()) return "resume crossed ours; ours stands";
  return "";
}

bool OnlineFrame::adoptHeldResume() {
  if (!heldResume_) return false;
  const json data = *heldResume_;
  heldResume_.reset();
  if (view_.frameClosed()) return false;
  applyResume(data);
  // What came after it waited behind it.
  handleDeferred();
  return true;
}

void OnlineFrame::applyResume(const json& d) {
  // Whatever our side of the last shot was waiting for is void.
  resting_ = waitingSync_ = replayPending_ = false;
  remoteRested_ = true;
  syncRetries_ = 0;
  // (Held-back messages came after the resume: they stay, to follow it.)
  pendingSync_.reset();
  remoteHash_.reset();
  applyPositions(d);
  applyRulesState(d, true);
  view_.setIcons(Player::User, d["playerBallIcons"].get<std::vector<int>>());
  view_.setIcons(Player::Bot, d["myBallIcons"].get<std::vector<int>>());
  match_->setTurn(d["turn"] == "sender" ? Player::Bot : Player::User);
  const std::string hand = d["ballInHand"].get<std::string>();
  match_->setBallInHand(hand == "none"     ? std::nullopt
                        : hand == "sender" ? std::optional<Player>(Player::Bot)
                                           : std::optional<Player>(Player::User));
  rebuildWorld(false);
  lastStriker_ = Player::Bot;  // the sender's judgement stands
  ++resumesApplied_;
  view_.log("online: the frame resumes from the opponent's table (resume " + std::to_string(resumesApplied_) + ")");
  view_.resumed(d["clock"].get<int>());
}

void OnlineFrame::applyRulesState(const json& d, bool betweenShots) {
  if (match_->mode() == game::rules::GameMode::EightBall) {
    if (!d.contains("myGroup")) return;
    auto& s = match_->state<game::rules::EightBallState>();
    // The sender's "my" is our opponent.
    s.userGroup = *parseGroup(d["playerGroup"]);
    s.botGroup = *parseGroup(d["myGroup"]);
    return;
  }
  if (!d.contains("targetBall")) return;
  auto& s = match_->state<game::rules::NineBallState>();
  const int t = d["targetBall"].get<int>();
  // Between shots a repair may carry the target as it stood before the
  // break's end chose the first one; ours has that already.
  if (betweenShots && t == 0 && s.targetBall != 0) return;
  s.targetBall = t;
  if (betweenShots) s.shotTarget = t;
}

void OnlineFrame::onTimeOut() {
  if (match_->turn() != Player::Bot || !table_.shotOver() || replayPending_ || view_.frameClosed())
    return ignore("time-out out of turn");
  ++timeOutsReceived_;
  lastStriker_ = Player::Bot;
  view_.opponentTimedOut();
}

void OnlineFrame::onTurnClock(const json& data) {
  const json r = data.value("remaining", json());
  if (!r.is_number_integer() || r.get<long long>() < 1 || r.get<long long>() > PLAYER_SHOT_TIMEOUT)
    return ignore("turn clock without a usable \"remaining\"");
  if (view_.frameClosed()) return ignore("turn clock out of turn");
  if (match_->turn() != Player::Bot) {
    // Both ends of the opponent's last shot came out differently (a ball
    // that dropped on one table only): its own end decides, as the
    // striker's rest decides the positions. After a shot of ours, ours does.
    if (lastStriker_ != Player::Bot || ourShotOpen()) return ignore("turn clock out of turn");
    match_->setTurn(Player::Bot);
    match_->setBallInHand(std::nullopt);
    ++turnsTaken_;
    view_.log("online: the opponent's end of its shot gave it the turn; ours follows it");
    view_.turnTakenByOpponent();
  }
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
  applyRulesState(data, false);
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

json OnlineFrame::tableState() const {
  json pos = json::array(), active = json::array();
  const auto states = table_.balls();
  for (std::size_t i = 1; i < states.size(); ++i) {
    pos.push_back({states[i].position.x, states[i].position.y});
    active.push_back(states[i].active && !states[i].hasTouched);
  }
  pos.push_back({states.front().position.x, states.front().position.y});
  json d{{"ballsPos", pos},
         {"deviceW", screenW_},
         {"deviceH", screenH_},
         {"tableX", box_.x},
         {"tableY", box_.y},
         {"isPlayerFouled", match_->shot().isFoul},
         {"myBalls", match_->potted(Player::User)},
         {"playerBalls", match_->potted(Player::Bot)},
         {"myBallIcons", view_.boardIcons(Player::User)},
         {"playerBallIcons", view_.boardIcons(Player::Bot)},
         {"ballActive", active}};
  if (match_->mode() == game::rules::GameMode::EightBall) {
    const auto& s = match_->state<game::rules::EightBallState>();
    d["myGroup"] = game::rules::groupName(s.userGroup);
    d["playerGroup"] = game::rules::groupName(s.botGroup);
  } else {
    d["targetBall"] = match_->rules().targetBall();
  }
  tagModel(d);
  return d;
}

void OnlineFrame::publishPositions(bool repair) {
  json message{{"state", STATE_SYNCHRONOUS}, {"data", tableState()}};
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
  out["turnsTaken"] = turnsTaken_;
  out["repairs"] = {{"sent", repairsSent_}, {"applied", repairsApplied_}};
  out["resumes"] = {{"sent", resumesSent_}, {"applied", resumesApplied_}, {"owed", resumeOwed_}, {"held", heldResume_.has_value()}};
  out["stream"] = stream_.dump();
  out["matchPlayerInfo"] = matchPlayerInfo_;
  out["chatReceived"] = chatReceived_;
  out["chatSent"] = chatSent_;
}

}  // namespace game
