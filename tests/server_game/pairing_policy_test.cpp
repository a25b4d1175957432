// The pairing decisions every storage back end shares, from the facts a
// search reads to what it writes and answers; and the second look of a new
// waiter through a scripted store.
#include <gtest/gtest.h>

#include <deque>

#include "pairing.h"

using server::game::SearchRequest;
using server::game::SearchResult;
using namespace server::game::pairing;

namespace {

constexpr int64_t kNow = 1'700'000'100'000;
// In order: a waiter counts as live for 60 seconds after its last search, the lobby grace is 2,000
// ms, and a missed pairing is kept for 20 seconds.
const server::game::PairingPolicy kPolicy{60, 2000, 20};

// The searcher in these tests is device "dev-a", named "Ann" unless a test says otherwise.
SearchRequest req(const std::string& uid = "Ann", int type = 8) { return SearchRequest{"dev-a", uid, type, kNow, {}}; }

TEST(PairingPolicy, DecidesFromWhatASearchFinds) {
  const Waiter bob{"dev-b", "Bob", kNow - 500};
  const Pending forAnn{41, "Ann", "dev-j", "Joe", false};
  // A pairing made for the same device under an earlier name. Ann cannot play it as Guest9, so the
  // plan must abandon battle 42 instead of picking it up.
  const Pending forOldName{42, "Guest9", "dev-j", "Joe", false};
  Pending movedOn = forOldName;
  movedOn.joinerMovedOn = true;
  // The rows also fix which fact wins: a name owned by another device refuses the search even when
  // Bob is waiting, and a missed pairing is picked up before Bob is considered.
  struct Case {
    const char* label;
    // Filled by position: the device owning the name, the searcher's own place in the queue, a
    // pairing already made for it, and a partner to join.
    SearchFacts facts;
    SearchPlan::Action action;
    SearchResult::Kind kind;
    std::string opponent;
    std::optional<int64_t> abandon;
    // Set only when the joiner of the abandoned battle may still be waiting for it. A joiner that
    // has moved on is not told, though the battle is abandoned all the same.
    bool tellJoiner;
    int64_t waitSince;  // Wait only
  } cases[] = {
      {"nobody there", {}, SearchPlan::Action::Wait, SearchResult::Kind::Waiting, "", {}, false, kNow},
      {"a live waiter", {{}, {}, {}, bob}, SearchPlan::Action::Pair, SearchResult::Kind::Paired, "Bob", {}, false, 0},
      {"name is another device's",
       {std::string("dev-x"), {}, {}, bob},
       SearchPlan::Action::Refuse,
       SearchResult::Kind::Refused,
       "",
       {},
       false,
       0},
      {"name is its own",
       {std::string("dev-a"), {}, {}, bob},
       SearchPlan::Action::Pair,
       SearchResult::Kind::Paired,
       "Bob",
       {},
       false,
       0},
      {"its missed pairing",
       {{}, {}, forAnn, bob},
       SearchPlan::Action::PickUp,
       SearchResult::Kind::Paired,
       "Joe",
       {},
       false,
       0},
      {"back under a new name",
       {{}, {}, forOldName, {}},
       SearchPlan::Action::Wait,
       SearchResult::Kind::Waiting,
       "",
       42,
       true,
       kNow},
      {"new name, joiner moved on",
       {{}, {}, movedOn, bob},
       SearchPlan::Action::Pair,
       SearchResult::Kind::Paired,
       "Bob",
       42,
       false,
       0},
      {"keeps its place",
       {{}, OwnWaiter{8, kNow - 30'000, kNow - 20'000}, {}, {}},
       SearchPlan::Action::Wait,
       SearchResult::Kind::Waiting,
       "",
       {},
       false,
       kNow - 30'000},
      {"its place was for the other type",
       {{}, OwnWaiter{9, kNow - 30'000, kNow - 20'000}, {}, {}},
       SearchPlan::Action::Wait,
       SearchResult::Kind::Waiting,
       "",
       {},
       false,
       kNow},
      {"its place was on the other table",
       {{}, OwnWaiter{108, kNow - 30'000, kNow - 20'000}, {}, {}},
       SearchPlan::Action::Wait,
       SearchResult::Kind::Waiting,
       "",
       {},
       false,
       kNow},
      {"its place had lapsed",
       {{}, OwnWaiter{8, kNow - 90'000, kNow - 61'000}, {}, {}},
       SearchPlan::Action::Wait,
       SearchResult::Kind::Waiting,
       "",
       {},
       false,
       kNow},
  };
  for (auto& c : cases) {
    SearchResult r;
    SearchPlan plan = decide(req(), kPolicy, c.facts, r);
    EXPECT_EQ(plan.action, c.action) << c.label;
    EXPECT_EQ(r.kind, c.kind) << c.label;
    EXPECT_EQ(r.opponentUid, c.opponent) << c.label;
    EXPECT_EQ(plan.abandon, c.abandon) << c.label;
    EXPECT_EQ(r.abandoned.has_value(), c.tellJoiner) << c.label;
    // A place keeps its start time only if the type is the same and it was last seen within 60
    // seconds. Seen 20 seconds ago, it still counts from 30 seconds ago; seen 61 seconds ago, it
    // starts again at kNow.
    if (c.action == SearchPlan::Action::Wait) {
      EXPECT_EQ(plan.waitSinceMs, c.waitSince) << c.label;
    }
  }
}

TEST(PairingPolicy, APairingIsAnnouncedOnlyOnceTheWaiterCanListen) {
  struct Case {
    int64_t waiterSeen;
    int64_t announceAt;
  } cases[] = {{kNow - 5000, kNow}, {kNow - 500, kNow + 1500}, {kNow, kNow + 2000}};
  // The announcement is due at the waiter's last search plus 2,000 ms, but not before now. Seen
  // 500 ms ago gives 1,500 ms from now; seen 5,000 ms ago gives now.
  for (auto& c : cases) {
    SearchResult r;
    SearchFacts f;
    f.partner = Waiter{"dev-b", "Bob", c.waiterSeen};
    decide(req(), kPolicy, f, r);
    EXPECT_EQ(r.announceAtMs, c.announceAt) << c.waiterSeen;
    EXPECT_EQ(r.hostUid, "Bob");
    EXPECT_FALSE(r.retrieved);
  }
  SearchResult picked;
  SearchFacts f;
  f.pending = Pending{7, "Ann", "dev-j", "Joe", false};
  decide(req(), kPolicy, f, picked);
  EXPECT_TRUE(picked.retrieved);
  EXPECT_EQ(picked.battleId, 7);
  EXPECT_EQ(picked.hostUid, "Ann");  // the searcher is the host
}

TEST(PairingPolicy, WindowsComeFromThePolicy) {
  // Both are earliest times still accepted, counted back from the request's own time: 60 seconds
  // for a live waiter, 20 for a kept pairing.
  Windows w = windowsOf(req(), kPolicy);
  EXPECT_EQ(w.liveSinceMs, kNow - 60'000);
  EXPECT_EQ(w.keepSinceMs, kNow - 20'000);
}

// Answers settle()'s questions from a script and records what it is told.
class ScriptedStore : public SearchStore {
 public:
  // Each question takes the front entry of its queue. The script must hold an answer for every
  // question settle() asks, because front() on an empty deque is undefined.
  std::deque<bool> others;
  std::deque<SettleFacts> looks;
  // Releases are counted by the store, pauses by the callback that each test hands to settle().
  int releases = 0, pauses = 0;
  std::vector<SearchPlan> applied;

  SearchFacts load(const SearchRequest&, const Windows&) override { return {}; }
  int64_t apply(const SearchRequest&, const SearchPlan& plan) override {
    applied.push_back(plan);
    // A fixed battle id that the tests look for in the result, to show that it came from apply().
    return 99;
  }
  bool othersWaiting(const SearchRequest&, const Windows&) override {
    bool v = others.front();
    others.pop_front();
    return v;
  }
  SettleFacts loadSettle(const SearchRequest&, const Windows&) override {
    SettleFacts f = looks.front();
    looks.pop_front();
    return f;
  }
  void release() override { ++releases; }
};

// The state in which settle() takes over: the first look found nobody and the searcher now waits.
SearchResult waitingResult() {
  SearchResult w;
  w.kind = SearchResult::Kind::Waiting;
  return w;
}

TEST(PairingPolicy, ASecondLookJoinsAnotherNewWaiter) {
  ScriptedStore st;
  st.others = {true};
  // The first flag says that the searcher itself is still waiting, the second that a row it needs
  // is held by another search.
  st.looks = {SettleFacts{true, false, Waiter{"dev-b", "Bob", kNow - 10}}};
  SearchResult r = settle(st, req(), kPolicy, waitingResult(), [&](int) { ++st.pauses; });
  ASSERT_EQ(r.kind, SearchResult::Kind::Paired);
  EXPECT_EQ(r.battleId, 99);
  EXPECT_EQ(r.opponentUid, "Bob");
  EXPECT_EQ(r.hostUid, "Bob");
  ASSERT_EQ(st.applied.size(), 1u);
  EXPECT_EQ(st.applied[0].action, SearchPlan::Action::Pair);
  // A pairing ends with apply(); release() is only for looks that are given up.
  EXPECT_EQ(st.releases, 0);
}

TEST(PairingPolicy, ASecondLookLetsGoOfAHeldRowAndTriesAgain) {
  ScriptedStore st;
  st.others = {true, true};
  // Bob is already visible in the first look, but the row is held, so he must not be joined yet.
  // The look is released, one pause follows, and the second look pairs them.
  st.looks = {SettleFacts{true, true, Waiter{"dev-b", "Bob", kNow}},
              SettleFacts{true, false, Waiter{"dev-b", "Bob", kNow}}};
  SearchResult r = settle(st, req(), kPolicy, waitingResult(), [&](int) { ++st.pauses; });
  EXPECT_EQ(r.kind, SearchResult::Kind::Paired);
  EXPECT_EQ(st.releases, 1);
  EXPECT_EQ(st.pauses, 1);
}

TEST(PairingPolicy, ASecondLookThatFindsNothingLeavesTheWaiterWaiting) {
  struct Case {
    const char* label;
    std::deque<bool> others;
    std::deque<SettleFacts> looks;
    // One release for each look that led to nothing. With no other waiter there is no look, hence
    // 0; when the others vanish after the first look, the second question ends it at 1; rows held
    // throughout give kSettleTries, the limit on attempts.
    int releases;
  } cases[] = {
      {"nobody else waits", {false}, {}, 0},
      {"taken meanwhile", {true}, {SettleFacts{false, false, {}}}, 1},
      {"the others were taken meanwhile", {true, false}, {SettleFacts{true, false, {}}}, 1},
      {"held every time", std::deque<bool>(kSettleTries, true),
       std::deque<SettleFacts>(kSettleTries, SettleFacts{true, true, {}}), kSettleTries},
  };
  for (auto& c : cases) {
    ScriptedStore st;
    st.others = c.others;
    st.looks = c.looks;
    SearchResult r = settle(st, req(), kPolicy, waitingResult(), [&](int) { ++st.pauses; });
    EXPECT_EQ(r.kind, SearchResult::Kind::Waiting) << c.label;
    EXPECT_TRUE(st.applied.empty()) << c.label;
    EXPECT_EQ(st.releases, c.releases) << c.label;
  }
  // A search that did not end waiting takes no second look.
  ScriptedStore st;
  SearchResult paired;
  paired.kind = SearchResult::Kind::Paired;
  // The store has an empty script here, so the result must be handed back without a single
  // question to it.
  EXPECT_EQ(settle(st, req(), kPolicy, paired, [](int) {}).kind, SearchResult::Kind::Paired);
}

}  // namespace
