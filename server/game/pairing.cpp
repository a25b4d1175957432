#include "pairing.h"

#include <algorithm>

namespace server::game::pairing {

namespace {

constexpr const char* kNameTaken = "uid belongs to another device";

void pairWith(const SearchRequest& req, const PairingPolicy& policy, const Waiter& partner, SearchPlan& plan,
              SearchResult& r) {
  plan.action = SearchPlan::Action::Pair;
  plan.partner = partner;
  r.kind = SearchResult::Kind::Paired;
  r.opponentUid = partner.uid;
  r.hostUid = partner.uid;
  r.retrieved = false;
  // The waiter's app listens in the lobby only once it has read its answer.
  r.announceAtMs = std::max(req.nowMs, partner.lastSeenMs + policy.lobbyGraceMs);
}

}  // namespace

Windows windowsOf(const SearchRequest& req, const PairingPolicy& policy) {
  return Windows{req.nowMs - int64_t{policy.waiterTtlSeconds} * 1000,
                 req.nowMs - int64_t{policy.pairingKeepSeconds} * 1000};
}

SearchPlan decide(const SearchRequest& req, const PairingPolicy& policy, const SearchFacts& f, SearchResult& r) {
  SearchPlan plan;
  r = SearchResult{};
  if (f.nameOwner && *f.nameOwner != req.deviceId) {
    plan.action = SearchPlan::Action::Refuse;
    r.kind = SearchResult::Kind::Refused;
    r.reason = kNameTaken;
    return plan;
  }
  Windows w = windowsOf(req, policy);
  if (f.pending) {
    const Pending& p = *f.pending;
    if (p.hostUid == req.uid) {
      plan.action = SearchPlan::Action::PickUp;
      plan.pickUp = p.battleId;
      r.kind = SearchResult::Kind::Paired;
      r.battleId = p.battleId;
      r.opponentUid = p.joinerUid;
      r.hostUid = p.hostUid;
      r.retrieved = true;
      return plan;
    }
    // Searching under a new name, the app never took that pairing up: its
    // joiner waits for nobody. Tell it, unless it has moved on.
    plan.abandon = p.battleId;
    if (!p.joinerMovedOn) r.abandoned = std::make_pair(p.joinerUid, p.hostUid);
  }
  if (f.partner) {
    pairWith(req, policy, *f.partner, plan, r);
    return plan;
  }
  plan.action = SearchPlan::Action::Wait;
  plan.waitSinceMs = req.nowMs;
  // A live waiter searching again keeps its place in the queue.
  if (f.own && f.own->queue == req.queue() && f.own->lastSeenMs >= w.liveSinceMs) plan.waitSinceMs = f.own->sinceMs;
  r.kind = SearchResult::Kind::Waiting;
  return plan;
}

SearchResult search(SearchStore& store, const SearchRequest& req, const PairingPolicy& policy) {
  SearchFacts facts = store.load(req, windowsOf(req, policy));
  SearchResult r;
  SearchPlan plan = decide(req, policy, facts, r);
  if (plan.action == SearchPlan::Action::Refuse) return r;
  int64_t id = store.apply(req, plan);
  if (plan.action == SearchPlan::Action::Pair) r.battleId = id;
  return r;
}

SearchResult settle(SearchStore& store, const SearchRequest& req, const PairingPolicy& policy,
                    const SearchResult& waiting, const std::function<void(int attempt)>& pause) {
  if (waiting.kind != SearchResult::Kind::Waiting) return waiting;
  Windows w = windowsOf(req, policy);
  for (int attempt = 1; attempt <= kSettleTries; ++attempt) {
    if (!store.othersWaiting(req, w)) return waiting;
    SettleFacts f = store.loadSettle(req, w);
    // Gone: a joiner took it meanwhile, and its pairing is announced to it.
    if (!f.stillWaiting) {
      store.release();
      return waiting;
    }
    if (f.heldElsewhere || !f.other) {
      // Its own row is held (a joiner is taking it, or another new waiter
      // holds it while looking, and this one may hold that one's), or every
      // other waiter is: let go, and look again while any waits.
      store.release();
      if (attempt < kSettleTries) pause(attempt);
      continue;
    }
    SearchPlan plan;
    SearchResult r;
    pairWith(req, policy, *f.other, plan, r);
    r.abandoned = waiting.abandoned;
    r.battleId = store.apply(req, plan);
    return r;
  }
  return waiting;
}

}  // namespace server::game::pairing
