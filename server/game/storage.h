// Persistent state of the game server behind one small interface, so that a
// second back end (several game servers sharing one database) can replace the
// SQLite one without touching the request handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game_config.h"

namespace server::game {

struct PlayerInfo {
  std::optional<std::string> uid;  // registered name
  std::optional<std::string> sex;
  std::optional<std::string> fb;
  int64_t wins = 0;
  int64_t losses = 0;
  std::optional<int64_t> bestScore;
};

enum class NameClaim { Ok, Taken };

// The table a frame is played on; a search pairs only within one.
enum class TableModel { Classic, Pro };

struct SearchRequest {
  std::string deviceId;
  std::string uid;  // match name (registered name or a guest name)
  int type = 8;     // 8 or 9
  int64_t nowMs = 0;
  std::string nameKey;  // `uid` in NFC, the form registered names are kept in; empty: `uid`
  TableModel model = TableModel::Classic;

  const std::string& registeredForm() const { return nameKey.empty() ? uid : nameKey; }
  // The queue the search waits and pairs in, and what the waiters' and
  // battles' `type` column holds: the type on the classic table (8, 9), so
  // rows written before the Pro table existed stay in its queues; 100 more
  // on the Pro table (108, 109).
  int queue() const { return model == TableModel::Pro ? type + 100 : type; }
};

struct SearchResult {
  enum class Kind { Waiting, Paired, Refused } kind = Kind::Waiting;
  int64_t battleId = 0;
  std::string opponentUid;   // Paired: the other player's match name
  std::string hostUid;       // Paired: the waiter's match name
  bool retrieved = false;    // Paired: this searcher is the waiter fetching a pairing
  int64_t announceAtMs = 0;  // Paired, not retrieved: earliest lobby announcement
  // A pairing this device's earlier search made but never picked up under
  // another name: its joiner is told the opponent left.
  std::optional<std::pair<std::string, std::string>> abandoned;  // {joinerUid, hostUid}
  std::string reason;                                            // Refused
};

// The `state` column of a stored battle, the same in every back end (the
// SQL texts hold Announced and Scored as literals too).
namespace battle_state {
inline constexpr int64_t kAnnounced = 0;  // paired; its waiter may still pick it up
inline constexpr int64_t kPickedUp = 1;   // the waiter's own search fetched it
inline constexpr int64_t kAbandoned = 2;  // the waiter came back under another name
inline constexpr int64_t kScored = 3;
}  // namespace battle_state

enum class ScoreOutcome { Ok, UnknownBattle, NotInBattle, AlreadyScored };

struct TopEntry {
  std::string uid;
  int64_t score = 0;
  int64_t wins = 0;
  int64_t losses = 0;
};

class Storage {
 public:
  virtual ~Storage() = default;

  // Records a device (first registration kept, platform updated).
  virtual void registerDevice(const std::string& deviceId, const std::string& plat, int64_t nowMs) = 0;
  // Gives `name` to `deviceId` unless another device holds it; the device's
  // earlier name is released.
  virtual NameClaim claimName(const std::string& deviceId, const std::string& name) = 0;
  // Device holding a registered name, if any.
  virtual std::optional<std::string> nameOwner(const std::string& name) = 0;
  virtual void setSex(const std::string& deviceId, const std::string& sex) = 0;
  virtual void setFacebook(const std::string& deviceId, const std::string& page) = 0;
  virtual PlayerInfo playerInfo(const std::string& deviceId) = 0;
  // Pairs the searcher with the longest-waiting live player of its type or
  // makes it a waiter; atomic against every other search.
  virtual SearchResult search(const SearchRequest& req, const PairingPolicy& policy) = 0;
  // The winner of battle `battleId` reports its score; counts one win and
  // one loss per battle.
  virtual ScoreOutcome submitScore(const std::string& deviceId, const std::string& uid, int64_t battleId, int64_t score,
                                   int64_t nowMs) = 0;
  // Named players by best score (then wins), at most `n`.
  virtual std::vector<TopEntry> topScores(int n) = 0;
  virtual void savePushToken(const std::string& deviceId, const std::string& regId, const std::string& appName,
                             int64_t nowMs) = 0;
  virtual std::optional<std::string> pushToken(const std::string& deviceId) = 0;
  // Last-seen times, written in batches by the online counter.
  virtual void saveLastSeen(const std::vector<std::pair<std::string, int64_t>>& seen) = 0;
  virtual std::vector<std::pair<std::string, int64_t>> devicesSeenSince(int64_t sinceMs) = 0;

  // How the server should run its writes: on how many threads at once, and
  // how many writes one thread may hand to group() together.
  struct WritePlan {
    int threads = 1;
    int group = 1;
  };
  virtual WritePlan writePlan() const { return {}; }
  // Runs `body`, whose writes through this interface (from this thread)
  // then commit together; a write that throws inside undoes itself alone.
  // Throws when the group can't be committed: none of its writes happened.
  virtual void group(const std::function<void()>& body) { body(); }
};

}  // namespace server::game
