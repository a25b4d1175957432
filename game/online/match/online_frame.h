#pragma once
// The online frame between two devices, without any drawing: the wire
// messages ({"state": n, "data": {...}} on the own game topic) with their
// encoding and validation, the rest and synchronisation handshake, the
// ball-in-hand placement, the turn checks that refuse a shot or placement out
// of turn, and what the peer told us (profile, stick, counts). Each device
// runs its own table and match; the striker's resting positions are adopted
// by the watcher, and both rebuild their physics world from the same numbers
// at every end of a shot and after every placement.
//
// The scene that shows it (OnlineMatchScene) passes in the table, the match,
// the link to the relay and itself as the view, and owns the timers: it calls
// atRest when the table comes to rest and restTick once a second while the
// striker waits for the watcher.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/modes/rules/match.h"
#include "game/online/match/peer_stream.h"
#include "game/table/sim/table_model.h"

namespace game {

// Where our messages go: the own game topic on the relay.
class PeerLink {
 public:
  virtual ~PeerLink() = default;
  virtual void publish(const nlohmann::json& message) = 0;
};

// The opponent's strike as it came: the cue's rotation, the force and the
// point of contact from the cue ball's centre.
struct PeerShot {
  double r = 0, xForce = 0, yForce = 0, ctX = 0, ctY = 0;
  // The Pro table's shot: the strike as the striker made it, played again
  // as it stands (the force and point above say nothing of follow or draw).
  std::optional<game::table::CueStrike> strike;
};

// What the frame asks of the screen that shows it.
class OnlineFrameView {
 public:
  virtual ~OnlineFrameView() = default;
  // The opponent strikes: show the cue and call OnlineFrame::strikeReplay.
  virtual void replayShot(const PeerShot& shot) = 0;
  // The shot is settled on our side: the view's end of the shot, which calls
  // OnlineFrame::rebuildWorld(shiftOwn) and, last, handleDeferred().
  virtual void settleShot(bool shiftOwn) = 0;
  // An adopted synchronisation put this ball on or off the table.
  virtual void ballInPlayChanged(int ball, bool inPlay) = 0;
  // Board icons beyond `keep` go (a synchronisation never adds any).
  virtual void trimIcons(game::rules::Player p, std::size_t keep) = 0;
  // A resume sets a player's board to exactly these balls.
  virtual void setIcons(game::rules::Player p, const std::vector<int>& balls) = 0;
  // A resume from the opponent was adopted: table, rules, turn and ball in
  // hand are as it sent them; the view sets its controls for the turn and
  // runs the clock from `remaining` seconds.
  virtual void resumed(int remaining) = 0;
  // The names of this match: ours and the opponent's (a resume names both).
  virtual std::string ownMatchName() const = 0;
  virtual std::string opponentMatchName() const = 0;
  // The pairing's id, stamped on every message so that a late one of an
  // earlier match between the same two names is told apart; empty: unknown.
  virtual std::string matchId() const { return {}; }
  // The opponent's placement is on our table.
  virtual void opponentPlaced() = 0;
  virtual void chatReceived(const std::string& text) = 0;
  // The opponent left the table.
  virtual void opponentQuit() = 0;
  // The opponent's own clock ran out on its turn: its time-out on our table.
  virtual void opponentTimedOut() = 0;
  // The opponent's clock at the start of its turn: ours shows the same.
  virtual void opponentClock(int remaining) = 0;
  // The opponent's end of its own shot gave it the turn where ours gave it
  // to us: the match now says the opponent plays; the view hands the table
  // over (our placement, controls and autoplay off).
  virtual void turnTakenByOpponent() {}
  // The opponent's profile came (opponentStick and matchPlayerInfo are set).
  virtual void profileReceived() = 0;
  // Our own profile, to publish once more (the first copy may have been lost).
  virtual void republishProfile() = 0;
  // The ball numbers on a player's board, in order.
  virtual std::vector<int> boardIcons(game::rules::Player p) const = 0;
  // The frame is decided or left: nothing more is held back for later.
  virtual bool frameClosed() const = 0;
  virtual void log(const std::string& line) = 0;
};

// The table top's corner and size in content units: the corner shift of a
// synchronisation and the bounds of every position a peer sends.
struct TableBox {
  double x = 0, y = 0, width = 0, height = 0;
  bool contains(double px, double py) const;
};
TableBox tableBox(const game::table::TableGeometry& g);

// Why a peer message was dropped, or empty when it is usable.
// A message of another table model than `ours` (absent: classic).
std::string checkModel(const nlohmann::json& data, game::table::TableKind ours);
// With "power" the shot carries its strike (the Pro table's), checked as the
// table checks a strike.
std::string checkShotData(const nlohmann::json& data, double ballSpan, PeerShot* out);
std::string checkPlacementData(const nlohmann::json& data, const TableBox& box, game::table::Point* out);
// `objectBalls`: the number of object balls on our table.
std::string checkSyncData(const nlohmann::json& data, std::size_t objectBalls, const TableBox& box);
// A resume: a whole synchronisation plus the turn, the ball in hand, the
// clock and the match's two names (`from`: the sender, `to`: us).
std::string checkResumeData(const nlohmann::json& data, std::size_t objectBalls, const TableBox& box,
                            const std::string& from, const std::string& to);

class OnlineFrame {
 public:
  OnlineFrame(game::table::TableModel& table, PeerLink& link, OnlineFrameView& view, int screenW, int screenH);

  // A fresh frame with its match; `setup`: the table's rack rules, used to
  // rebuild the world.
  void reset(game::rules::Match& match, game::table::TableSetup setup);
  // Messages are heard only once the pairing is made; the stream of
  // numbered messages starts there.
  void setMatched(bool matched);

  // --- our side ---
  // Our strike with the cue at `r`: STATE_PLAYER_SHOT; the handshake starts.
  // `strike`: the strike's numbers, sent on the Pro table.
  void publishShot(double r, const game::table::StrikePlan& plan, const game::table::CueStrike& strike = {});
  // Right before a strike of either side on our table. The Pro table's
  // shot depends on the table's clock, which runs on between shots for as
  // long as each player takes: its world is built afresh (the same numbers,
  // its clock at zero), so the shot starts at the same time on both devices.
  void beforeStrike();
  // Our placement at the cue ball's spot: STATE_PLACE_CUE_BALL, and the
  // world rebuilt around it.
  void publishPlacement(game::table::Point at);
  void publishChat(const std::string& text);
  void publishProfile(const nlohmann::json& data);
  void publishQuit();
  // Our clock ran out on our turn (we alone decide it), and our clock at
  // the start of each turn of ours.
  void publishTimeOut();
  void publishTurnClock(int remaining);
  // The opponent is back after its link dropped: our whole state goes to it
  // once our table is at rest (now, or at the end of the shot that runs).
  // `remaining`: the seconds on the clock of the turn.
  void offerResume(int remaining);
  // Sends an offered resume if our table is at rest; true when sent.
  bool sendOfferedResume(int remaining);
  bool resumeOffered() const { return resumeOwed_; }
  // Once a second while matched: what the opponent has not acknowledged
  // goes again after a while, and our acknowledgement when it is owed.
  void streamTick();
  // A link is back (ours, or the opponent's): everything unacknowledged goes
  // again now.
  void resendUnacknowledged();
  // The frame is over here but the opponent's messages still come: they are
  // acknowledged (and ours released) without being acted on.
  void acknowledgeOnly(const nlohmann::json& message);
  std::size_t unacknowledged() const { return stream_.unacked(); }
  // False for a message stamped with another pairing's id (quietly: the
  // handling logs it).
  bool fromThisMatch(const nlohmann::json& message) const;

  // --- the peer's side ---
  // Acts on one peer message (the object or its JSON text); anything
  // malformed, unknown or out of turn is logged and counted, and dropped.
  void handleMessage(const nlohmann::json& message);
  // The replay's strike, at the end of the cue's animation; false when the
  // table refuses it.
  bool strikeReplay(const PeerShot& shot);

  // --- the end of a shot ---
  // The striker at rest, once now and then every second until true: its
  // positions published; true once the watcher has acknowledged them, or on
  // the tick after three without.
  bool restTick();
  // The watcher at rest: adopts the synchronisation it holds and settles,
  // or waits for one.
  void watchForSync();
  // The striker's waiting is called off (the frame ended, the scene left).
  void stopResting() { resting_ = false; }
  void stopWaiting() { waitingSync_ = false; }
  // Rebuilds the physics world from the positions as they stand. shiftOwn:
  // the striker passes its own positions through the same corner shift the
  // watcher applies to them, so both compute the same numbers.
  void rebuildWorld(bool shiftOwn);
  // Handles the messages held back while our shot was open.
  void handleDeferred();
  // The striker, its world rebuilt at the end of its shot: the watcher's
  // acknowledgement carried the hash of its table; on a mismatch our state
  // goes out whole once more (a repair), and the watcher adopts it.
  void checkRest();
  // At rest: a resume that came while our table moved is adopted now; true
  // when one was (the shot's own handshake is then void).
  bool adoptHeldResume();

  // --- state for the view and the dump ---
  bool replayPending() const { return replayPending_; }
  bool waitingSync() const { return waitingSync_; }
  bool remoteRested() const { return remoteRested_; }
  int opponentStick() const { return opponentStick_; }
  const nlohmann::json& opponentProfile() const { return opponentProfile_; }
  const nlohmann::json& matchPlayerInfo() const { return matchPlayerInfo_; }
  int ignoredMessages() const { return ignoredMessages_; }
  const TableBox& box() const { return box_; }
  const game::table::TableModel& table() const { return table_; }
  void dump(nlohmann::json& out) const;

 private:
  void ignore(const std::string& why);
  void publish(const nlohmann::json& m);
  // The message as parsed, or null after logging why it is no message.
  std::optional<nlohmann::json> parse(const nlohmann::json& message);
  // Acts on a message the stream has let through (and on held-back ones).
  void handleContents(const nlohmann::json& c);
  // Why a well-formed resume is not to be taken now, or empty.
  std::string resumeRefusal(const nlohmann::json& data) const;
  // The table model member of our messages: none on the classic table.
  void tagModel(nlohmann::json& data) const;
  bool ourShotOpen() const;
  void onShot(const nlohmann::json& data);
  void onSync(const nlohmann::json& data);
  void onPlacement(const nlohmann::json& data);
  void onChat(const nlohmann::json& data);
  void onProfile(const nlohmann::json& message, const nlohmann::json& data);
  void onTimeOut();
  void onTurnClock(const nlohmann::json& data);
  void onResume(const nlohmann::json& data);
  void applyResume(const nlohmann::json& data);
  // Groups (eight-ball) or the ball to hit first (nine-ball) as the sender
  // has them; `betweenShots`: the next shot's target too.
  void applyRulesState(const nlohmann::json& data, bool betweenShots);
  nlohmann::json tableState() const;
  void publishPositions(bool repair = false);
  void applyPositions(const nlohmann::json& data);
  void adoptAndSettle();

  game::table::TableModel& table_;
  PeerLink& link_;
  OnlineFrameView& view_;
  game::rules::Match* match_ = nullptr;
  game::table::TableSetup setup_;
  TableBox box_;
  int screenW_, screenH_;
  bool matched_ = false;

  bool replayPending_ = false;
  bool resting_ = false;      // the striker publishes its positions each second
  bool waitingSync_ = false;  // the watcher is at rest without the striker's positions
  bool remoteRested_ = true;
  int syncRetries_ = 0;
  std::optional<nlohmann::json> pendingSync_;  // the last synchronisation not yet adopted
  std::vector<nlohmann::json> deferred_;       // placement or shot that came during our handshake

  int opponentStick_ = 1;
  nlohmann::json opponentProfile_;
  nlohmann::json matchPlayerInfo_;
  nlohmann::json chatReceived_ = nlohmann::json::array();
  nlohmann::json chatSent_ = nlohmann::json::array();

  // Counters for testers and soaks (in the dump).
  int syncsSent_ = 0;  // this shot
  int syncsSentTotal_ = 0;
  int syncsApplied_ = 0;
  int desyncs_ = 0;          // adopted positions more than a ball radius from our own
  double lastSyncDiff_ = 0;  // largest distance of the last adoption
  int ignoredMessages_ = 0;
  int placementsSent_ = 0, placementsReceived_ = 0;
  int timeOutsReceived_ = 0;
  std::optional<std::string> remoteHash_;  // the watcher's table at its end of our shot
  std::uint64_t rebuiltHash_ = 0;          // the table's hash after the last rebuild
  int repairsSent_ = 0, repairsApplied_ = 0;
  // Who struck (or timed out) last: that side's end of the shot decides
  // whose turn comes, when the two ends disagree.
  std::optional<game::rules::Player> lastStriker_;
  int turnsTaken_ = 0;  // the opponent's turn claims that overruled ours
  bool resumeOwed_ = false;                      // the opponent is back; our state is still to go
  bool resumeOut_ = false;                       // ours went, and the opponent has said nothing of play since
  PeerStream stream_;
  std::int64_t lastPlaySent_ = 0;    // the number of our last shot, placement, time-out or rest
  std::int64_t lastResumeSent_ = 0;  // the number of our last resume
  std::optional<nlohmann::json> heldResume_;     // came while our table moved
  int resumesSent_ = 0, resumesApplied_ = 0;
};

}  // namespace game
