#include "game/online/client/client.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "engine/net/codec.h"
#include "game/shell/constants.h"

namespace game::online {

using engine::net::HttpResponse;
using nlohmann::json;

namespace {

// A waiter whose lobby link dropped searches again after this long (and
// again, this often, while the server or the relay cannot be reached).
constexpr double kLobbyRejoinMs = 2000;

// A relay reply longer than this without a line end is garbage, not a reply.
constexpr std::size_t kMaxPartialBytes = 1u << 20;

// The answer as a number the way a script's tonumber reads it: surrounding
// blanks allowed, anything else makes it no number.
std::optional<double> readNumber(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  if (b == e) return std::nullopt;
  const std::string core = text.substr(b, e - b);
  char* end = nullptr;
  const double v = std::strtod(core.c_str(), &end);
  if (end != core.c_str() + core.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

json numberJson(double v) {
  if (v == std::floor(v) && std::fabs(v) < 9e15) return static_cast<std::int64_t>(v);
  return v;
}

// battle_id as text, whether the server sends a number or a string.
std::optional<std::string> battleIdText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return std::nullopt;
}

bool isNumberOne(const json& v) { return v.is_number() && v.get<double>() == 1.0; }

bool nonEmptyText(const json& v) { return v.is_string() && !v.get<std::string>().empty(); }

}  // namespace

Client::Client(ClientHost host) : host_(std::move(host)) {
  if (!host_.log) host_.log = consoleLog;
}

Client::~Client() {
  stopLobbyRefresh();
  stopHeartbeat();
  if (reader_ != 0) host_.loop.removeStageHook(reader_);
  socket_.reset();
}

// --- game server -------------------------------------------------------------

void Client::get(const std::string& path, const Params& query,
                 std::function<void(bool ok, const HttpResponse&)> onDone) {
  const std::string url = host_.g.settings.gameServerUrl + path + "?" + engine::net::buildQuery(query);
  std::weak_ptr<int> alive = alive_;
  auto answered = [this, alive, onDone = std::move(onDone)](const HttpResponse& r) {
    if (alive.expired()) return;
    // A refusal with an HTTP error status is no answer either.
    const bool ok = !r.isError && r.status >= 200 && r.status < 300;
    if (ok)
      host_.log(r.body);
    else
      host_.log("Network error! " + (r.isError ? r.error : "HTTP " + std::to_string(r.status)) + " " + r.url);
    onDone(ok, r);
  };
  if (host_.get)
    host_.get(url, std::move(answered));
  else
    host_.http.get(url, std::move(answered));
}

bool Client::isOwnName(const json& v) const { return v.is_string() && v.get<std::string>() == myMatchName_; }

void Client::dispatch(json params) { host_.events.dispatch(std::string(CLIENT_EVENT), params); }

void Client::clientRegisterDeviceId() {
  get("/api/reg.php", {{"device_id", host_.g.myDeviceID}, {"plat", "android"}}, [this](bool ok, const HttpResponse& r) {
    if (!ok || r.body != "ok") return;
    host_.g.clientState = std::string(CLIENT_DEVICE_REGISTERED);
    if (onRegistered_) onRegistered_();
  });
}

void Client::sendBattleRequest(std::function<void(bool, const HttpResponse&)> onDone) {
  Params query{{"device_id", host_.g.myDeviceID},
               {"uid", myMatchName_},
               {"plat", "android"},
               {"type", std::to_string(searchType_)}};
  // A classic search goes as it always went, so it meets the apps that
  // send no model.
  if (searchModel_ != "classic") query.emplace_back("model", searchModel_);
  get("/api/battle.php", query, std::move(onDone));
}

void Client::clientFindPlayer(int type, const std::string& model) {
  const auto& saved = host_.g.existData.userName;
  if (saved && !saved->empty()) {
    myMatchName_ = *saved;
  } else {
    const std::int64_t n = host_.randomInt ? host_.randomInt(1, 1000000) : 1;
    myMatchName_ = "Guest" + std::to_string(n);
  }
  searchType_ = type;
  searchModel_ = model;
  stopLobbyRefresh();
  searchState_ = SearchState::Searching;
  sendBattleRequest([this](bool ok, const HttpResponse& r) { onBattleAnswer(ok, r); });
}

void Client::onBattleAnswer(bool ok, const HttpResponse& r) {
  auto finish = [this](std::string_view type, bool isGuest) {
    dispatch({{"type", type}, {"matchPlayerName", matchPlayerUid_}, {"isGuest", isGuest}});
  };
  if (!ok) {
    // The server refuses a search (409) only for its name: registered to
    // another device, or in use on one now. It is told as such, not as a
    // network error, and never waits in the lobby.
    if (!r.isError && r.status == 409) {
      const auto refusal = engine::net::decodeJson(r.body);
      if (refusal && refusal->is_object() && refusal->value("res", json()) == -1) {
        const json why = refusal->value("error", json());
        nameRefused(why.is_string() ? why.get<std::string>() : std::string(::protocol::REASON_NAME_OWNED));
        return;
      }
    }
    searchState_ = SearchState::Idle;
    finish(CLIENT_NETWORK_ERROR, false);
    return;
  }
  // The socket comes first, whatever the answer says.
  if (!clientCreateSocket()) {
    clientCloseSocket();
    searchState_ = SearchState::Idle;
    dispatch({{"type", CLIENT_SOCKET_CREATE_FAILED}});
    return;
  }
  const auto answer = engine::net::decodeJson(r.body);
  const bool paired = answer && answer->is_object() && isNumberOne(answer->value("res", json()));
  const json opponent = paired ? answer->value("battle_uid", json()) : json();
  if (!answer || !answer->is_object() || (paired && !nonEmptyText(opponent))) {
    host_.log("Network error! unusable battle answer");
    searchState_ = SearchState::Idle;
    finish(CLIENT_NETWORK_ERROR, false);
    return;
  }
  nameToken_.clear();
  if (const json t = answer->value("token", json()); t.is_string() && t.get<std::string>().size() <= 128)
    nameToken_ = t.get<std::string>();
  if (paired) {
    // A pairing the server kept for us after we missed it on the lobby names
    // us as its host: then we host, as if it had come on the lobby.
    const bool isGuest = !isOwnName(answer->value("host", json()));
    enterMatch(opponent.get<std::string>(), answer->value("battle_id", json()));
    finish(CLIENT_AVAILABLE_PLAYER_FOUND, isGuest);
    return;
  }
  enterLobby();
  finish(CLIENT_AVAILABLE_PLAYER_NOT_FOUNT, false);
}

void Client::enterLobby() {
  if (!inLobbyTopic_) subscribe(LOBBY_TOPIC);
  inLobbyTopic_ = true;
  searchState_ = SearchState::Lobby;
  if (host_.lobbyRefreshMs > 0) {
    std::weak_ptr<int> alive = alive_;
    lobbyRefresh_ = host_.timers.performWithDelay(
        host_.lobbyRefreshMs,
        [this, alive](const engine::Timers::Event&) {
          if (alive.expired() || searchState_ != SearchState::Lobby) return;
          sendBattleRequest([this](bool ok, const HttpResponse& r) { onLobbyRefreshAnswer(ok, r); });
        },
        0);
  }
}

void Client::onLobbyRefreshAnswer(bool ok, const HttpResponse& r) {
  // The screen is waiting on the lobby, not on this answer: failures are
  // only logged, and a pairing that came on the lobby meanwhile wins.
  if (!ok || searchState_ != SearchState::Lobby) return;
  const auto answer = engine::net::decodeJson(r.body);
  if (!answer || !answer->is_object() || !isNumberOne(answer->value("res", json()))) return;
  const json opponent = answer->value("battle_uid", json());
  if (!nonEmptyText(opponent)) return;
  enterMatchAnnounced(*answer, opponent.get<std::string>());
}

void Client::enterMatchAnnounced(const json& answer, const std::string& opponent) {
  const bool isHost = isOwnName(answer.value("host", json()));
  enterMatch(opponent, answer.value("battle_id", json()));
  if (isHost)
    dispatch({{"type", CLIENT_AVAILABLE_PLAYER_FOUND}, {"matchPlayerName", matchPlayerUid_}});
  else
    dispatch({{"type", CLIENT_AVAILABLE_PLAYER_FOUND}, {"matchPlayerName", matchPlayerUid_}, {"isGuest", true}});
}

void Client::enterMatch(const std::string& opponent, const json& battleId) {
  stopLobbyRefresh();
  matchPlayerUid_ = opponent;
  host_.g.battleId = battleIdText(battleId);
  // Every waiting device hears every pairing on the lobby; a matched one
  // must stop listening there. Unsubscribing stops the heartbeat, so it
  // goes first.
  if (inLobbyTopic_) {
    unsubscribe(LOBBY_TOPIC);
    inLobbyTopic_ = false;
  }
  // The connection outlives a match: the last match's topics go first, or
  // its status topic keeps a guest name this device no longer uses, and the
  // relay refuses that name's topics to the next device that draws it.
  for (const std::string& t : matchTopics_) unsubscribe(t);
  matchTopics_ = {std::string(GAME_TOPIC_PREFIX) + matchPlayerUid_, std::string(STATUS_TOPIC_PREFIX) + myMatchName_};
  for (const std::string& t : matchTopics_) subscribe(t);
  startHeartbeat();
  searchState_ = SearchState::Matched;
}

void Client::clientUpdateSex(const std::string& sex) {
  get("/api/sex.php", {{"device_id", host_.g.myDeviceID}, {"sex", sex}}, [this](bool ok, const HttpResponse& r) {
    if (ok && r.body == "ok") host_.log("update sex successfully");
  });
}

void Client::clientUpdateFbPage(const std::string& page) {
  get("/api/sex.php", {{"device_id", host_.g.myDeviceID}, {"chat_type", "facebooke"}, {"chat_account", page}},
      [this](bool ok, const HttpResponse& r) {
        if (ok && r.body == "ok") host_.log("update facebook page successfully");
      });
}

void Client::clientGetOnlinePlayerNum() {
  get("/api/online_num.php", {{"device_id", host_.g.myDeviceID}}, [this](bool ok, const HttpResponse& r) {
    if (!ok) {
      dispatch({{"type", CLIENT_NETWORK_ERROR}});
      return;
    }
    const auto n = readNumber(r.body);
    dispatch({{"type", CLIENT_GET_ONLINE_PLAYER_NUM}, {"num", n ? numberJson(*n) : json(0)}});
  });
}

void Client::clientGetPlayerInfo(const std::string& deviceId) {
  get("/api/get_info.php", {{"device_id", deviceId}}, [this](bool ok, const HttpResponse& r) {
    if (!ok) return;
    const auto info = engine::net::decodeJson(r.body);
    if (!info || !info->is_object()) {
      host_.log("Network error! player info is not a JSON object");
      return;
    }
    dispatch({{"type", CLIENT_MY_INFO_RECEIVED}, {"info", *info}});
  });
}

void Client::clientSubmitScore(const std::optional<std::string>& deviceId, const std::optional<std::string>& uid,
                               const std::optional<std::string>& battleId, std::optional<int> score) {
  if (!deviceId || !uid || !battleId || !score) {
    host_.log("Some arguments are nill!");
    return;
  }
  get("/api/score.php",
      {{"device_id", *deviceId}, {"uid", *uid}, {"battle_id", *battleId}, {"score", std::to_string(*score)}},
      [](bool, const HttpResponse&) {});
}

void Client::clientUpdateNickName(const std::string& deviceId, const std::string& name,
                                  std::function<void(bool answered)> onFailed) {
  get("/api/account.php", {{"device_id", deviceId}, {"uid", name}},
      [this, onFailed = std::move(onFailed)](bool ok, const HttpResponse& r) {
        if (!ok) {
          if (onFailed) onFailed(!r.isError);
          return;
        }
        dispatch({{"type", CLIENT_IS_NAME_VALID}, {"info", r.body}});
      });
}

// --- relay -----------------------------------------------------------------------

bool Client::clientCreateSocket() { return clientCreateSocket(host_.g.IP, host_.g.PORT); }

bool Client::clientCreateSocket(const std::string& host, const std::string& port) {
  if (socket_) {
    host_.log("Socket has created, no need to create again");
    return true;
  }
  const auto p = readNumber(port);
  std::string why = "bad port \"" + port + "\"";
  if (p && *p == std::floor(*p) && *p > 0 && *p < 65536)
    socket_ = host_.connect ? host_.connect(host, static_cast<int>(*p), &why)
                            : engine::net::TcpSocket::connect(host, static_cast<int>(*p), host_.connectTimeoutMs, &why);
  if (!socket_) {
    host_.log("Socket create failed: " + why);
    return false;
  }
  host_.log("Socket create successfully");
  lastHeardReal_ = lastPollReal_ = std::chrono::steady_clock::now();
  socket_->setTimeout(0);
  partial_.clear();
  reader_ = host_.loop.addStageHook(engine::FrameStage::EnterFrame, [this](double) { pollSocket(); });
  return true;
}

void Client::clientCloseSocket() {
  if (!socket_) return;
  socket_->close();
  socket_.reset();
  partial_.clear();
  inLobbyTopic_ = false;  // the relay forgets a closed connection's topics
  matchTopics_.clear();
  host_.log("socket has been closed");
  if (reader_ != 0) host_.loop.removeStageHook(reader_);
  reader_ = 0;
}

void Client::clientDisconnect() {
  if (reconnectTimer_ != 0) host_.timers.cancel(reconnectTimer_);
  reconnectTimer_ = 0;
  if (lobbyRejoin_ != 0) host_.timers.cancel(lobbyRejoin_);
  lobbyRejoin_ = 0;
  claimingBack_ = false;
  stopHeartbeat();
  stopLobbyRefresh();
  clientCloseSocket();
  searchState_ = SearchState::Idle;
}

void Client::clientSendCommand(std::string_view cmd, std::string_view topic, const json& message,
                               std::string_view token) {
  if (cmd == "unsubscribe") stopHeartbeat();
  if (!socket_) {
    host_.log("ERROR: the socket has been closed!!");
    return;
  }
  const std::string line = formatCommand(cmd, topic, message, token);
  if (line.empty()) {
    host_.log("relay: not sending command \"" + std::string(cmd) + "\"");
    return;
  }
  const auto status = socket_->send(line, 2000);
  if (status != engine::net::TcpSocket::Status::Ok) connectionLost("write failed");
}

void Client::startHeartbeat() {
  stopHeartbeat();
  std::weak_ptr<int> alive = alive_;
  silentBeats_ = 0;
  heartbeat_ = host_.timers.performWithDelay(
      MATCH_HEART_BEAT_INTERVAL,
      [this, alive](const engine::Timers::Event&) {
        if (alive.expired()) return;
        // The relay answers every heartbeat in a match: three without a line
        // back and it is gone, though the socket may look open.
        if (++silentBeats_ >= RELAY_SILENT_BEATS) return connectionLost("the relay is silent");
        clientSendCommand("keep");
      },
      0);
}

void Client::stopHeartbeat() {
  if (heartbeat_ != 0) host_.timers.cancel(heartbeat_);
  heartbeat_ = 0;
}

void Client::stopLobbyRefresh() {
  if (lobbyRefresh_ != 0) host_.timers.cancel(lobbyRefresh_);
  lobbyRefresh_ = 0;
}

void Client::connectionLost(const std::string& why) {
  // The relay closed or the link broke: a dead socket would be reported
  // readable every frame and reused by the next search, so it is dropped
  // now; the next search connects afresh. Nothing is dispatched: the
  // screens hear of a departed opponent only through the status topic.
  host_.log("relay connection lost (" + why + ")");
  stopHeartbeat();
  stopLobbyRefresh();
  clientCloseSocket();
  // A waiter that lost the lobby would wait for good, and the pairing made
  // for it meanwhile would leave its opponent playing nobody: it searches
  // again (the server keeps a pairing it missed), the screen still waiting.
  if (searchState_ == SearchState::Lobby) return scheduleLobbyRejoin();
  if (searchState_ == SearchState::Searching) searchState_ = SearchState::Idle;
  if (searchState_ != SearchState::Matched || reconnectTimer_ != 0) return;
  // A match outlives its link for a while: the scene pauses and we dial back.
  // An app frozen in the background counts no virtual time, so the wall
  // clock tells whether the window is already over.
  const auto silentFor = std::chrono::steady_clock::now() - lastHeardReal_;
  if (silentFor > std::chrono::milliseconds(RECONNECT_WINDOW_MS)) {
    host_.log("relay: the link was down past the window; giving the match up");
    searchState_ = SearchState::Idle;
    dispatch({{"type", CLIENT_RELAY_GONE}});
    return;
  }
  reconnectSpentMs_ = 0;
  reconnectAttempts_ = 0;
  dispatch({{"type", CLIENT_RELAY_LOST}, {"windowMs", RECONNECT_WINDOW_MS}, {"why", why}});
  scheduleReconnect();
}

void Client::scheduleLobbyRejoin() {
  if (lobbyRejoin_ != 0) return;
  std::weak_ptr<int> alive = alive_;
  lobbyRejoin_ = host_.timers.after(kLobbyRejoinMs, [this, alive] {
    if (alive.expired()) return;
    lobbyRejoin_ = 0;
    if (searchState_ != SearchState::Lobby) return;
    host_.log("relay: searching again after the lobby's link dropped");
    sendBattleRequest([this](bool ok, const HttpResponse& r) { onLobbyRejoinAnswer(ok, r); });
  });
}

void Client::onLobbyRejoinAnswer(bool ok, const HttpResponse& r) {
  if (searchState_ != SearchState::Lobby) return;  // given up or paired meanwhile
  const auto answer = ok ? engine::net::decodeJson(r.body) : std::nullopt;
  if (!answer || !answer->is_object() || !clientCreateSocket()) {
    clientCloseSocket();
    return scheduleLobbyRejoin();
  }
  if (const json t = answer->value("token", json()); t.is_string() && t.get<std::string>().size() <= 128)
    nameToken_ = t.get<std::string>();
  const json opponent = answer->value("battle_uid", json());
  if (isNumberOne(answer->value("res", json())) && nonEmptyText(opponent)) {
    enterMatchAnnounced(*answer, opponent.get<std::string>());
    return;
  }
  enterLobby();
}

void Client::scheduleReconnect() {
  const double delay = std::min(8000.0, 1000.0 * (1 << std::min(reconnectAttempts_, 3)));
  if (reconnectSpentMs_ + delay > RECONNECT_WINDOW_MS) {
    host_.log("relay: no connection within the window; giving the match up");
    reconnectTimer_ = 0;
    searchState_ = SearchState::Idle;
    stopHeartbeat();
    dispatch({{"type", CLIENT_RELAY_GONE}});
    return;
  }
  reconnectSpentMs_ += delay;
  std::weak_ptr<int> alive = alive_;
  reconnectTimer_ = host_.timers.after(delay, [this, alive] {
    if (alive.expired()) return;
    reconnectTimer_ = 0;
    tryReconnect();
  });
}

void Client::tryReconnect() {
  ++reconnectAttempts_;
  if (searchState_ != SearchState::Matched) return;
  if (!clientCreateSocket()) {
    host_.log("relay: reconnect attempt " + std::to_string(reconnectAttempts_) + " failed");
    scheduleReconnect();
    return;
  }
  // The opponent's topic first, then our name, claimed back with its proof:
  // the relay may still hold it for our old connection.
  matchTopics_ = {std::string(GAME_TOPIC_PREFIX) + matchPlayerUid_, std::string(STATUS_TOPIC_PREFIX) + myMatchName_};
  subscribe(matchTopics_[0]);
  claimingBack_ = true;
  clientSendCommand("subscribe", matchTopics_[1], json::object(), nameToken_);
  if (!socket_) return;  // the write failed: connectionLost dials again
  startHeartbeat();
}

void Client::nameRefused(const std::string& reason) {
  host_.log("relay: our name is refused (" + reason + "); this match is not ours");
  claimingBack_ = false;
  searchState_ = SearchState::Idle;
  stopHeartbeat();
  dispatch({{"type", CLIENT_NAME_REFUSED}, {"reason", reason}});
}

void Client::pollSocket() {
  heardAt_ = lastPollReal_;
  lastPollReal_ = std::chrono::steady_clock::now();
  if (!socket_ || !socket_->readable(0)) return;
  using Status = engine::net::TcpSocket::Status;
  // Our relay ends every reply with CR LF: each line is one reply, handled
  // in arrival order, so two replies read in one frame both count.
  for (;;) {
    if (!socket_) return;  // a handler may have disconnected
    auto line = socket_->receiveLine();
    if (line.status == Status::Ok) {
      std::string text = std::move(partial_);
      partial_.clear();
      text += line.text;
      handleLine(std::move(text));
      continue;
    }
    partial_ += line.text;  // the rest waits for its line end
    if (partial_.size() > kMaxPartialBytes) {
      host_.log("relay: dropped " + std::to_string(partial_.size()) + " bytes without a line end");
      partial_.clear();
    }
    if (line.status == Status::Closed || line.status == Status::Error) {
      if (!partial_.empty()) handleLine(std::exchange(partial_, {}));
      if (socket_) connectionLost(line.status == Status::Closed ? "closed by the relay" : "read error");
    }
    return;
  }
}

void Client::handleLine(std::string line) {
  silentBeats_ = 0;
  lastHeardReal_ = heardAt_;
  if (line.empty()) return;
  host_.log(line);
  handleReply(parseReply(line));
}

void Client::handleReply(const ReplyFields& reply) {
  auto field = [&reply](const char* key) -> std::string {
    const auto it = reply.find(key);
    return it == reply.end() ? std::string() : it->second;
  };
  const std::string cmd = field("cmd");
  if (cmd == "error") {
    const std::string reason = field("reason"), topic = field("topic");
    // Kept for the claim's answer that follows; only a refusal of our own name counts.
    lastRefusal_ = !myMatchName_.empty() && topic == std::string(STATUS_TOPIC_PREFIX) + myMatchName_ ? reason : "";
    // Our publications refused as not ours: another device holds our name.
    if (searchState_ == SearchState::Matched && reason == "not-owner" && topic == ownGameTopic()) nameRefused(reason);
    return;
  }
  if (cmd == "subscribe") {
    const bool ok = field("res") == "1";
    host_.log(ok ? "subscribe successfully" : "subscribe failed");
    const bool ownStatus = !myMatchName_.empty() && field("topic") == std::string(STATUS_TOPIC_PREFIX) + myMatchName_;
    if (ownStatus && searchState_ == SearchState::Matched) {
      if (!ok) return nameRefused(lastRefusal_.empty() ? "name-owned" : lastRefusal_);
      if (claimingBack_) {
        claimingBack_ = false;
        host_.log("relay: back in the match after " + std::to_string(reconnectAttempts_) + " attempts");
        dispatch({{"type", CLIENT_RELAY_BACK}, {"attempts", reconnectAttempts_}});
      }
    }
    lastRefusal_.clear();
    return;
  }
  if (cmd != "publish") return;
  const std::string topic = field("topic");
  const bool hasMessage = reply.count("message") != 0;
  const auto message = hasMessage ? engine::net::decodeJson(field("message")) : std::nullopt;

  if (topic == LOBBY_TOPIC) {
    // Pairings for everybody pass through the lobby: only one naming us as
    // host, while we wait there, is ours.
    if (searchState_ != SearchState::Lobby) return;
    host_.log("Found player");
    if (!message || !message->is_object()) {
      host_.log("relay: lobby message is not a JSON object");
      return;
    }
    const json uid = message->value("uid", json());
    if (!nonEmptyText(uid)) {
      host_.log("Player name not found!");
      return;
    }
    const json hostName = message->value("host", json());
    if (!hostName.is_null() && !isOwnName(hostName)) {
      host_.log("relay: pairing for another host ignored");
      return;
    }
    if (uid.get<std::string>() == myMatchName_) return;  // our own search seen from the lobby
    enterMatch(uid.get<std::string>(), message->value("battle_id", json()));
    dispatch({{"type", CLIENT_AVAILABLE_PLAYER_FOUND}, {"matchPlayerName", matchPlayerUid_}});
    return;
  }
  if (!matchPlayerUid_.empty() && topic == std::string(GAME_TOPIC_PREFIX) + matchPlayerUid_) {
    if (!message || !message->is_object()) {
      host_.log("relay: game message dropped, it is not a JSON object");
      return;
    }
    dispatch({{"type", CLIENT_PUBLISH_CONTENTS}, {"contents", *message}});
    return;
  }
  if (!myMatchName_.empty() && topic == std::string(STATUS_TOPIC_PREFIX) + myMatchName_) {
    // A notice naming who left counts only for the current opponent; one
    // about an earlier opponent must not end this match.
    if (message && message->is_object()) {
      const json who = message->value("uid", json());
      if (who.is_string() && who.get<std::string>() != matchPlayerUid_) {
        host_.log("relay: quit notice about " + who.get<std::string>() + " ignored");
        return;
      }
    }
    // The relay's notice says only that the opponent's connection closed:
    // it may come back within the window.
    host_.log("Player quit");
    dispatch({{"type", CLIENT_OPPONENT_LINK_LOST}});
  }
}

}  // namespace game::online
