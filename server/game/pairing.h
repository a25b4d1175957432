// Who pairs with whom: every decision of a search, written once for all
// storage back ends. A back end supplies a SearchStore, the reads and writes
// of one search in its own SQL inside one transaction of its own; the
// functions here decide between them.
//
// The rules:
// - a name registered to another device can't be searched under;
// - a pairing announced for this device within `pairingKeepSeconds` is
//   handed to it once when it searches again under the same match name; under
//   another name the pairing is dropped and its joiner told, unless it has
//   moved on (joined or hosted a later battle, or waits again);
// - otherwise the searcher pairs with the longest-waiting live player of its
//   type and table model (seen within `waiterTtlSeconds`), never its own
//   device or match name, and that waiter's pairing is announced no earlier
//   than `lobbyGraceMs` after the waiter's last answer;
// - otherwise it waits, keeping its place in the queue if it already waited
//   live for the same type and model.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "game_config.h"
#include "storage.h"

namespace server::game::pairing {

struct Waiter {
  std::string deviceId;
  std::string uid;
  int64_t lastSeenMs = 0;
};

struct OwnWaiter {
  int queue = 8;  // SearchRequest::queue() of its search
  int64_t sinceMs = 0;
  int64_t lastSeenMs = 0;
};

// The newest pairing this device hosts that is still announced (not picked
// up, dropped or scored) and within the keeping time.
struct Pending {
  int64_t battleId = 0;
  std::string hostUid;
  std::string joinerDevice;
  std::string joinerUid;
  bool joinerMovedOn = false;  // in a later battle, or waiting again
};

// Times a search compares against, from its own time and the policy.
struct Windows {
  int64_t liveSinceMs = 0;  // a waiter last seen before this is gone
  int64_t keepSinceMs = 0;  // a pairing made before this is no longer handed out
};
Windows windowsOf(const SearchRequest& req, const PairingPolicy& policy);

// What one search reads, inside the back end's transaction.
struct SearchFacts {
  std::optional<std::string> nameOwner;  // device registered under req.registeredForm()
  std::optional<OwnWaiter> own;          // this device's waiter row
  std::optional<Pending> pending;
  // The longest-waiting live waiter of req.queue() that is neither this device
  // nor this match name, held by this transaction until it ends (a back end
  // whose searches run side by side skips one another search holds).
  std::optional<Waiter> partner;
};

// What one search writes.
struct SearchPlan {
  enum class Action { Refuse, PickUp, Pair, Wait } action = Action::Wait;
  std::optional<int64_t> abandon;  // battle to mark dropped (its waiter came back under a new name)
  int64_t pickUp = 0;              // PickUp: the battle handed to its waiter
  Waiter partner;                  // Pair: the waiter taken, host of the new battle
  int64_t waitSinceMs = 0;         // Wait: queue position
};

// The decision itself: no storage, no clock.
SearchPlan decide(const SearchRequest& req, const PairingPolicy& policy, const SearchFacts& facts,
                  SearchResult& result);

// A new waiter's second look, for back ends whose searches run side by side:
// two searches that each found nobody (the other's row not yet committed)
// would both wait. Once its search is committed, a new waiter looks again;
// of two such waiters the one committed later sees the other and joins it.
struct SettleFacts {
  bool stillWaiting = false;    // its row is still there
  bool heldElsewhere = false;   // ... but another search holds it right now (taking it, or looking too)
  std::optional<Waiter> other;  // the longest-waiting live waiter it may pair with, held for this transaction
};

class SearchStore {
 public:
  virtual ~SearchStore() = default;
  virtual SearchFacts load(const SearchRequest& req, const Windows& w) = 0;
  // Carries the plan out; for Pair, returns the new battle's id.
  virtual int64_t apply(const SearchRequest& req, const SearchPlan& plan) = 0;

  // For settle(): whether any live waiter it may pair with is there, read
  // without taking locks.
  virtual bool othersWaiting(const SearchRequest& req, const Windows& w) = 0;
  // This device's waiter row and a partner for it, both held (neither
  // waited for) by a transaction that apply() ends, or release().
  virtual SettleFacts loadSettle(const SearchRequest& req, const Windows& w) = 0;
  // Ends loadSettle()'s transaction without writes.
  virtual void release() = 0;
};

// Deleting gone waiters is housekeeping (searches pass them by anyway),
// due at most once a second.
class PurgeClock {
 public:
  bool due(int64_t nowMs) {
    int64_t last = last_.load();
    if (nowMs >= last && nowMs - last < 1000) return false;
    return last_.compare_exchange_strong(last, nowMs);
  }

 private:
  std::atomic<int64_t> last_{std::numeric_limits<int64_t>::min() / 2};
};

// One search through `store`, inside the caller's transaction.
SearchResult search(SearchStore& store, const SearchRequest& req, const PairingPolicy& policy);

// After a search answered Waiting and was committed: Paired as a joiner
// when another waiter was found, else `waiting` as it was. Two new waiters
// that each hold the other's row while looking both let go and look again
// after a short pause of different lengths (`pause(attempt)`), as long as
// any other waiter is there, at most `kSettleTries` times.
inline constexpr int kSettleTries = 8;
SearchResult settle(SearchStore& store, const SearchRequest& req, const PairingPolicy& policy,
                    const SearchResult& waiting, const std::function<void(int attempt)>& pause);

}  // namespace server::game::pairing
