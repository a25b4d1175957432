#pragma once
// The online client: the app's one link to the game server (plain GET
// requests) and to the relay (one TCP line connection with a heartbeat).
// Every result comes back as a "clientEvent" on the app's event bus with
// params.type one of the CLIENT_* texts of game/shell/constants.h; nothing
// is returned to the caller. Lives for the whole run; all of it runs on the
// main thread (HTTP answers arrive in the loop's Network stage, relay
// replies are read in the EnterFrame stage).
//
// Driving it from the online scene:
//   - listen to "clientEvent", then clientFindPlayer(8 or 9, table model);
//   - CLIENT_AVAILABLE_PLAYER_NOT_FOUNT: waiting in the lobby, a pairing
//     arrives later as CLIENT_AVAILABLE_PLAYER_FOUND (without isGuest);
//   - CLIENT_AVAILABLE_PLAYER_FOUND: publish(ownGameTopic(), message) for
//     every game message; the opponent's arrive as CLIENT_PUBLISH_CONTENTS
//     with params.contents, a departure as contents {"state": 9};
//   - CLIENT_NETWORK_ERROR / CLIENT_SOCKET_CREATE_FAILED: the search failed;
//   - clientDisconnect() when the player gives up the search or leaves.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/event_bus.h"
#include "engine/core/loop.h"
#include "engine/core/timers.h"
#include "engine/net/http.h"
#include "engine/net/tcp_socket.h"
#include "game/online/client/relay_protocol.h"
#include "game/shell/globals.h"
#include "game/shell/log.h"

namespace game::online {

inline constexpr std::string_view CLIENT_EVENT = "clientEvent";

// What the client needs from the app. Everything is borrowed and must
// outlive the client.
struct ClientHost {
  engine::Loop& loop;
  engine::EventBus& events;
  engine::Timers& timers;
  engine::net::HttpClient& http;
  // Reads myDeviceID, IP, PORT, settings.gameServerUrl, existData.userName;
  // writes clientState and battleId.
  Globals& g;
  LogFn log;
  // Uniform whole number in [lo, hi], for guest names.
  std::function<std::int64_t(std::int64_t lo, std::int64_t hi)> randomInt;
  // The blocking relay connect gives up after this long.
  int connectTimeoutMs = 3000;
  // While waiting in the lobby the search is repeated this often (virtual
  // ms): the game server forgets a waiter that has not searched for a
  // minute. <= 0: never.
  double lobbyRefreshMs = 20000;
  // Where requests and the relay connection go when set (servers in the
  // same process); unset: `http` and a TCP connection. `get`'s answer must
  // come later, on the loop, as http.get's does.
  using Answer = std::function<void(const engine::net::HttpResponse&)>;
  std::function<void(const std::string& url, Answer onDone)> get{};
  std::function<std::unique_ptr<engine::net::TcpSocket>(const std::string& host, int port, std::string* why)> connect{};
};

class Client {
 public:
  enum class SearchState {
    Idle,       // no search since start or since clientDisconnect
    Searching,  // battle request sent, no answer yet
    Lobby,      // waiting on the lobby topic for a pairing
    Matched,    // opponent known, its game topic subscribed
  };

  explicit Client(ClientHost host);
  // Closes the relay connection; answers still in flight are dropped.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // --- game server ------------------------------------------------------
  // "ok": clientState = CLIENT_DEVICE_REGISTERED and the registered
  // callback runs (the push-notice module loads there).
  void clientRegisterDeviceId();
  // type 8 (eight-ball) or 9 (nine-ball); model: the table model's name
  // ("classic" or "pro"), the server pairing only players of one model.
  // Fixes myMatchName for the search.
  void clientFindPlayer(int type, const std::string& model = "classic");
  void clientUpdateSex(const std::string& sex);
  void clientUpdateFbPage(const std::string& page);
  void clientGetOnlinePlayerNum();
  void clientGetPlayerInfo(const std::string& deviceId);
  // Any argument missing: logged, nothing sent.
  void clientSubmitScore(const std::optional<std::string>& deviceId, const std::optional<std::string>& uid,
                         const std::optional<std::string>& battleId, std::optional<int> score);
  // A request that gets no answer sends no event; onFailed (when given)
  // runs instead, with `answered` true when the server replied with an
  // error status, false when it could not be reached.
  void clientUpdateNickName(const std::string& deviceId, const std::string& name,
                            std::function<void(bool answered)> onFailed = {});

  // Called after every "ok" registration answer.
  void setOnDeviceRegistered(std::function<void()> fn) { onRegistered_ = std::move(fn); }

  // --- relay --------------------------------------------------------------
  // IP and PORT of the globals. True when a connection is open afterwards
  // (an open one is reused).
  bool clientCreateSocket();
  bool clientCreateSocket(const std::string& host, const std::string& port);
  void clientCloseSocket();
  // Heartbeat off, connection closed, search state Idle.
  void clientDisconnect();
  // cmd "subscribe", "unsubscribe" (also stops the heartbeat), "publish",
  // "keep"; other words send nothing.
  void clientSendCommand(std::string_view cmd, std::string_view topic = {},
                         const nlohmann::json& message = nlohmann::json::object(), std::string_view token = {});
  void subscribe(std::string_view topic) { clientSendCommand("subscribe", topic); }
  void unsubscribe(std::string_view topic) { clientSendCommand("unsubscribe", topic); }
  void publish(std::string_view topic, const nlohmann::json& message) { clientSendCommand("publish", topic, message); }
  // "snooker_" + myMatchName: where this device publishes its game messages.
  std::string ownGameTopic() const { return std::string(GAME_TOPIC_PREFIX) + myMatchName_; }

  // The per-frame reader: one zero-wait readiness check, then every whole
  // line that has arrived goes to handleReply in arrival order. Installed
  // while a connection is open.
  void pollSocket();
  void handleReply(const ReplyFields& reply);
  // Repeats "keep" every MATCH_HEART_BEAT_INTERVAL ms until unsubscribe or
  // clientDisconnect; a relay that has sent nothing for RELAY_SILENT_BEATS
  // of them is taken as gone (the connection is lost).
  void startHeartbeat();

  // --- state ----------------------------------------------------------------
  const std::string& matchPlayerUid() const { return matchPlayerUid_; }
  const std::string& myMatchName() const { return myMatchName_; }
  SearchState searchState() const { return searchState_; }
  bool isSocketOpen() const { return socket_ != nullptr; }
  bool isHeartbeatRunning() const { return heartbeat_ != 0; }
  bool isReconnecting() const { return reconnectTimer_ != 0; }
  int reconnectAttempts() const { return reconnectAttempts_; }
  const std::string& nameToken() const { return nameToken_; }

 private:
  using Params = std::vector<std::pair<std::string, std::string>>;
  void get(const std::string& path, const Params& query,
           std::function<void(bool ok, const engine::net::HttpResponse&)> onDone);
  void dispatch(nlohmann::json params);
  // A pairing's "host" naming this device's match name: this device hosts.
  bool isOwnName(const nlohmann::json& v) const;
  void onBattleAnswer(bool ok, const engine::net::HttpResponse& r);
  void onLobbyRefreshAnswer(bool ok, const engine::net::HttpResponse& r);
  void sendBattleRequest(std::function<void(bool, const engine::net::HttpResponse&)> onDone);
  // Subscribes the match's two topics, leaving the lobby first.
  void enterMatch(const std::string& opponent, const nlohmann::json& battleId);
  // Enters the match a search answer names and tells the listeners, as host or guest.
  void enterMatchAnnounced(const nlohmann::json& answer, const std::string& opponent);
  void enterLobby();
  void stopLobbyRefresh();
  void stopHeartbeat();
  void connectionLost(const std::string& why);
  // A match's link dropped: tries again after 1, 2, 4, 8, 8 ... s until the
  // window is over.
  void scheduleReconnect();
  // The lobby's link dropped while waiting: the search goes again.
  void scheduleLobbyRejoin();
  void onLobbyRejoinAnswer(bool ok, const engine::net::HttpResponse& r);
  void tryReconnect();
  void nameRefused(const std::string& reason);
  void handleLine(std::string line);

  ClientHost host_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // answers check it
  std::function<void()> onRegistered_;

  std::string matchPlayerUid_;
  std::string myMatchName_;
  int searchType_ = 8;
  std::string searchModel_ = "classic";
  SearchState searchState_ = SearchState::Idle;
  bool inLobbyTopic_ = false;
  // The current match's game and status topics on this connection.
  std::vector<std::string> matchTopics_;

  std::unique_ptr<engine::net::TcpSocket> socket_;
  engine::Loop::HookId reader_ = 0;
  std::string partial_;  // an unterminated line waiting for its end
  engine::Timers::TimerId heartbeat_ = 0;
  int silentBeats_ = 0;  // heartbeats since the relay last sent a line
  std::chrono::steady_clock::time_point lastHeardReal_{};
  // The wall clock at the last look at the socket: lines read now may have
  // come at any time since, so they count as heard then. An app frozen with
  // a reply unread would otherwise take that old reply for a fresh one.
  std::chrono::steady_clock::time_point lastPollReal_{}, heardAt_{};
  engine::Timers::TimerId lobbyRefresh_ = 0;
  // The game server's proof of our name, for claiming it back after a drop.
  std::string nameToken_;
  engine::Timers::TimerId reconnectTimer_ = 0;
  engine::Timers::TimerId lobbyRejoin_ = 0;
  double reconnectSpentMs_ = 0;  // of the window, by the backoff so far
  int reconnectAttempts_ = 0;
  bool claimingBack_ = false;  // the status claim after a reconnect is unanswered yet
  std::string lastRefusal_;    // the reason of the relay's last cmd=error
};

}  // namespace game::online
