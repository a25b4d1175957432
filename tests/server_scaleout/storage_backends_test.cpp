// The behaviour every storage back end shares, run against SQLite and
// PostgreSQL alike: the request handlers rely on exactly these answers.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>

#include "pg_storage.h"
#include "services.h"
#include "sqlite_storage.h"

using namespace scaleout;
using server::game::NameClaim;
using server::game::ScoreOutcome;
using server::game::SearchResult;

namespace {

constexpr int64_t kT0 = 1'700'000'000'000;

class Backends : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {}
  static void TearDownTestSuite() { cluster_.reset(); }

  void SetUp() override {
    if (GetParam() == "sqlite") {
      storage_ = std::make_unique<server::game::SqliteStorage>(dir_.path().string());
      return;
    }
    if (!cluster_) cluster_ = std::make_unique<PgCluster>();
    static std::atomic<int> n{0};
    storage_ =
        std::make_unique<server::game::PgStorage>(cluster_->createDatabase("behaviour" + std::to_string(++n)), 4);
  }

  server::game::Storage& s() { return *storage_; }

  SearchResult search(const std::string& dev, const std::string& uid, int type, int64_t at) {
    return s().search(server::game::SearchRequest{dev, uid, type, at, {}}, policy_);
  }

  server::game::PairingPolicy policy_{120, 2000, 20};
  TempDir dir_;
  std::unique_ptr<server::game::Storage> storage_;
  static std::unique_ptr<PgCluster> cluster_;
};

std::unique_ptr<PgCluster> Backends::cluster_;

TEST_P(Backends, NamesAreUniqueAndARenameFreesTheOldOne) {
  EXPECT_EQ(s().claimName("d1", "Ann"), NameClaim::Ok);
  EXPECT_EQ(s().claimName("d1", "Ann"), NameClaim::Ok);  // already this device's
  EXPECT_EQ(s().claimName("d2", "Ann"), NameClaim::Taken);
  EXPECT_EQ(s().nameOwner("Ann"), "d1");
  EXPECT_EQ(s().claimName("d1", "Anna"), NameClaim::Ok);
  EXPECT_EQ(s().nameOwner("Ann"), std::nullopt);
  EXPECT_EQ(s().claimName("d2", "Ann"), NameClaim::Ok);
  // Values that are SQL to a careless back end are plain text here.
  const std::string odd = "x'); DROP TABLE devices; --";
  EXPECT_EQ(s().claimName("d3", odd), NameClaim::Ok);
  EXPECT_EQ(s().nameOwner(odd), "d3");
  EXPECT_EQ(s().playerInfo("d2").uid, "Ann");
}

TEST_P(Backends, ProfileAndPushTokenAndLastSeenRoundTrip) {
  s().registerDevice("d1", "android", kT0);
  s().setSex("d1", "female");
  s().setFacebook("d1", "page");
  auto p = s().playerInfo("d1");
  EXPECT_EQ(p.uid, std::nullopt);
  EXPECT_EQ(p.sex, "female");
  EXPECT_EQ(p.fb, "page");
  EXPECT_EQ(s().playerInfo("nobody").sex, std::nullopt);
  s().savePushToken("d1", "tok1", "app", kT0);
  s().savePushToken("d1", "tok2", "app", kT0 + 1);
  EXPECT_EQ(s().pushToken("d1"), "tok2");
  EXPECT_EQ(s().pushToken("d2"), std::nullopt);
  s().saveLastSeen({{"d1", kT0 + 5000}, {"d2", kT0 + 100}});
  s().saveLastSeen({{"d1", kT0 + 10}});  // an older time never moves it back
  auto seen = s().devicesSeenSince(kT0 + 1000);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_pair(std::string("d1"), kT0 + 5000));
}

// Last-seen times go in batches; a device id is any text, and one may come
// twice in a batch.
TEST_P(Backends, LastSeenKeepsOddDeviceIdsAndTheLatestTimeOfEach) {
  const std::vector<std::string> odd = {"NULL", "a,b", "{c}", "q\"uote", "back\\slash", " spaced ", "Zé", ""};
  std::vector<std::pair<std::string, int64_t>> batch;
  for (std::size_t i = 0; i < odd.size(); ++i) batch.emplace_back(odd[i], kT0 + 100 + static_cast<int64_t>(i));
  batch.emplace_back("a,b", kT0 + 900);  // the later of the two counts
  batch.emplace_back("NULL", kT0 + 1);
  for (int i = 0; i < 450; ++i) batch.emplace_back("many" + std::to_string(i), kT0 + 50);  // past one batch
  s().saveLastSeen(batch);
  auto seen = s().devicesSeenSince(kT0 + 100);
  std::map<std::string, int64_t> got(seen.begin(), seen.end());
  std::map<std::string, int64_t> want;
  for (std::size_t i = 0; i < odd.size(); ++i) want[odd[i]] = kT0 + 100 + static_cast<int64_t>(i);
  want["a,b"] = kT0 + 900;
  EXPECT_EQ(got, want);
  EXPECT_EQ(s().devicesSeenSince(kT0 + 50).size(), odd.size() + 450);
}

TEST_P(Backends, PairsTheLongestWaitingLivePlayerOfTheSameTypeOnly) {
  EXPECT_EQ(search("d1", "Twin", 8, kT0).kind, SearchResult::Kind::Waiting);
  EXPECT_EQ(search("d1", "Twin", 8, kT0 + 1).kind, SearchResult::Kind::Waiting);     // never with itself
  EXPECT_EQ(search("d2", "Twin", 8, kT0 + 1000).kind, SearchResult::Kind::Waiting);  // nor its own name
  EXPECT_EQ(search("d1", "Twin", 8, kT0 + 2000).kind, SearchResult::Kind::Waiting);  // refresh keeps d1 first
  EXPECT_EQ(search("d9", "Nine", 9, kT0 + 2000).kind, SearchResult::Kind::Waiting);  // another type
  auto j = search("d3", "Joe", 8, kT0 + 3000);
  ASSERT_EQ(j.kind, SearchResult::Kind::Paired);
  EXPECT_EQ(j.opponentUid, "Twin");
  EXPECT_EQ(j.hostUid, "Twin");
  EXPECT_FALSE(j.retrieved);
  EXPECT_EQ(j.announceAtMs, kT0 + 4000);  // the waiter's last answer plus the grace
  // d1 was the one taken: its next search picks the pairing up, once.
  auto back = search("d1", "Twin", 8, kT0 + 4000);
  ASSERT_EQ(back.kind, SearchResult::Kind::Paired);
  EXPECT_TRUE(back.retrieved);
  EXPECT_EQ(back.battleId, j.battleId);
  EXPECT_EQ(back.opponentUid, "Joe");
  EXPECT_EQ(search("d1", "Twin", 8, kT0 + 5000).kind, SearchResult::Kind::Waiting);
  // d2 still waits; a player of type 9 is not for it.
  auto k = search("d4", "Kim", 9, kT0 + 6000);
  ASSERT_EQ(k.kind, SearchResult::Kind::Paired);
  EXPECT_EQ(k.opponentUid, "Nine");
  EXPECT_NE(k.battleId, j.battleId);
}

TEST_P(Backends, PairsOnlyPlayersOfOneTableModel) {
  using server::game::TableModel;
  struct Case {
    TableModel waiter, joiner;
    bool paired;
  } cases[] = {{TableModel::Classic, TableModel::Classic, true},
               {TableModel::Pro, TableModel::Pro, true},
               {TableModel::Classic, TableModel::Pro, false},
               {TableModel::Pro, TableModel::Classic, false}};
  int64_t at = kT0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "waiter " << int(c.waiter) << ", joiner " << int(c.joiner));
    at += 1'000'000;  // every waiter of the case before has gone
    server::game::SearchRequest w{"dw" + std::to_string(at), "W" + std::to_string(at), 8, at, {}, c.waiter};
    server::game::SearchRequest j{"dj" + std::to_string(at), "J" + std::to_string(at), 8, at + 100, {}, c.joiner};
    ASSERT_EQ(s().search(w, policy_).kind, SearchResult::Kind::Waiting);
    const SearchResult r = s().search(j, policy_);
    EXPECT_EQ(r.kind, c.paired ? SearchResult::Kind::Paired : SearchResult::Kind::Waiting);
    if (c.paired) {
      EXPECT_EQ(r.opponentUid, w.uid);
      continue;
    }
    // Both wait, each in its own model's queue: a third player of either
    // model meets the one of its own, exactly once.
    for (const auto& [model, partner] : {std::pair{c.waiter, w.uid}, std::pair{c.joiner, j.uid}}) {
      server::game::SearchRequest t{"dt" + partner, "T" + partner, 8, at + 200, {}, model};
      const SearchResult third = s().search(t, policy_);
      ASSERT_EQ(third.kind, SearchResult::Kind::Paired);
      EXPECT_EQ(third.opponentUid, partner);
    }
  }
}

TEST_P(Backends, AWaiterThatStoppedSearchingIsNeverPaired) {
  EXPECT_EQ(search("d1", "Ann", 8, kT0).kind, SearchResult::Kind::Waiting);
  EXPECT_EQ(search("d2", "Bob", 8, kT0 + 121'000).kind, SearchResult::Kind::Waiting);
  auto j = search("d3", "Cid", 8, kT0 + 122'000);
  ASSERT_EQ(j.kind, SearchResult::Kind::Paired);
  EXPECT_EQ(j.opponentUid, "Bob");
  // Back after its time ran out, Ann is an ordinary waiter again.
  EXPECT_EQ(search("d1", "Ann", 8, kT0 + 123'000).kind, SearchResult::Kind::Waiting);
  EXPECT_EQ(search("d5", "Eve", 8, kT0 + 124'000).kind, SearchResult::Kind::Paired);
}

TEST_P(Backends, AMissedPairingIsKeptForAWhileAndDroppedUnderANewName) {
  ASSERT_EQ(search("d1", "Ann", 8, kT0).kind, SearchResult::Kind::Waiting);
  ASSERT_EQ(search("d2", "Bob", 8, kT0 + 100).kind, SearchResult::Kind::Paired);
  EXPECT_EQ(search("d1", "Ann", 8, kT0 + 21'000).kind, SearchResult::Kind::Waiting);  // kept 20 s only

  ASSERT_EQ(search("d3", "Guest11", 8, kT0 + 30'000).kind, SearchResult::Kind::Paired);  // with Ann
  ASSERT_EQ(search("d4", "Guest44", 8, kT0 + 30'100).kind, SearchResult::Kind::Waiting);
  ASSERT_EQ(search("d5", "Dan", 8, kT0 + 30'200).kind, SearchResult::Kind::Paired);  // with Guest44
  auto again = search("d4", "Guest45", 8, kT0 + 31'000);
  EXPECT_EQ(again.kind, SearchResult::Kind::Waiting);
  ASSERT_TRUE(again.abandoned);
  EXPECT_EQ(*again.abandoned, std::make_pair(std::string("Dan"), std::string("Guest44")));
  // A name registered to another device can't be searched under.
  ASSERT_EQ(s().claimName("d1", "Ann"), NameClaim::Ok);
  auto refused = search("d6", "Ann", 8, kT0 + 32'000);
  EXPECT_EQ(refused.kind, SearchResult::Kind::Refused);
}

TEST_P(Backends, OneScorePerBattleFromOneOfItsPlayers) {
  ASSERT_EQ(s().claimName("d1", "Ann"), NameClaim::Ok);
  ASSERT_EQ(s().claimName("d2", "Bob"), NameClaim::Ok);
  ASSERT_EQ(search("d1", "Ann", 8, kT0).kind, SearchResult::Kind::Waiting);
  auto b = search("d2", "Bob", 8, kT0 + 1);
  ASSERT_EQ(b.kind, SearchResult::Kind::Paired);
  struct Case {
    std::string device, uid;
    int64_t battle;
    ScoreOutcome want;
  } cases[] = {
      {"d1", "Ann", b.battleId + 100, ScoreOutcome::UnknownBattle},
      {"d3", "Ann", b.battleId, ScoreOutcome::NotInBattle},
      {"d1", "Bob", b.battleId, ScoreOutcome::NotInBattle},  // device and name must go together
      {"d2", "Bob", b.battleId, ScoreOutcome::Ok},
      {"d1", "Ann", b.battleId, ScoreOutcome::AlreadyScored},
  };
  for (auto& c : cases)
    EXPECT_EQ(s().submitScore(c.device, c.uid, c.battle, 700, kT0 + 10), c.want) << c.device << " " << c.uid;
  auto bob = s().playerInfo("d2"), ann = s().playerInfo("d1");
  EXPECT_EQ(bob.wins, 1);
  EXPECT_EQ(bob.losses, 0);
  EXPECT_EQ(bob.bestScore, 700);
  EXPECT_EQ(ann.wins, 0);
  EXPECT_EQ(ann.losses, 1);
  // A scored battle is not handed to its waiter any more.
  EXPECT_EQ(search("d1", "Ann", 8, kT0 + 20).kind, SearchResult::Kind::Waiting);

  auto c = search("d2", "Bob", 8, kT0 + 30);
  ASSERT_EQ(c.kind, SearchResult::Kind::Paired);
  ASSERT_EQ(s().submitScore("d1", "Ann", c.battleId, 900, kT0 + 40), ScoreOutcome::Ok);
  auto top = s().topScores(10);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].uid, "Ann");
  EXPECT_EQ(top[0].score, 900);
  EXPECT_EQ(top[1].uid, "Bob");
  EXPECT_EQ(top[1].wins, 1);
  EXPECT_EQ(top[1].losses, 1);
  EXPECT_EQ(s().topScores(1).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Storage, Backends, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
