// Game servers on PostgreSQL: the schema the server keeps itself, and two
// server processes sharing one database.
#include <gtest/gtest.h>

#include <signal.h>

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <fstream>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "pg_storage.h"
#include "services.h"

using namespace scaleout;
using nlohmann::json;

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// Runs PgStorage against databases made by a PgCluster and checks the outcome with direct SQL as
// well as through the storage itself. The schema tests open storages one after another, six at
// once, on a database marked as newer, and on a port where nothing listens. The last test starts
// two pool-game-server processes on one database, sends them a thousand searches, and compares the
// answers with the battles and waiters tables. Both servers must have reported their ports before
// a client can connect.
TEST(PgSchema, CreatedOnAnEmptyDatabaseAndKeptOnRestart) {
  PgCluster pg;
  std::string db = pg.createDatabase("pool");
  {
    server::game::PgStorage s(db, 2);
    EXPECT_EQ(s.claimName("d1", "Ann"), server::game::NameClaim::Ok);
  }
  EXPECT_EQ(pg.scalar("pool", "SELECT max(version) FROM schema_version"),
            std::to_string(server::game::PgStorage::kSchemaVersion));
  EXPECT_EQ(pg.scalar("pool", "SELECT count(*) FROM schema_version"), "1");
  {
    server::game::PgStorage again(db, 2);  // a restart migrates nothing and keeps the data
    EXPECT_EQ(again.nameOwner("Ann"), "d1");
    EXPECT_EQ(again.claimName("d2", "Ann"), server::game::NameClaim::Taken);
  }
  EXPECT_EQ(pg.scalar("pool", "SELECT count(*) FROM schema_version"), "1");

  // Raises max(version) to 99, as if a later server had already migrated this database; the
  // constructor must refuse it instead of working on tables it does not know.
  pg.exec("pool", "INSERT INTO schema_version(version) VALUES(99)");
  try {
    server::game::PgStorage newer(db, 1);
    // FAIL records the failure and returns from the test without throwing, so the catch below does
    // not swallow it.
    FAIL() << "opened a database of schema version 99";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
  }
}

TEST(PgSchema, ServersStartingTogetherOnAnEmptyDatabaseCreateItOnce) {
  PgCluster pg;
  std::string db = pg.createDatabase("pool");
  std::vector<std::future<std::string>> starts;
  for (int i = 0; i < 6; ++i)
    starts.push_back(std::async(std::launch::async, [&db] {
      // An exception becomes the returned text and success an empty string, so a failed start
      // shows its reason in the comparison below. The explicit async launch policy matters too: a
      // deferred start would run only at get(), one after another, with no race to test.
      try {
        server::game::PgStorage s(db, 1);
        return std::string();
      } catch (const std::exception& e) {
        return std::string(e.what());
      }
    }));
  for (auto& f : starts) EXPECT_EQ(f.get(), "");
  EXPECT_EQ(pg.scalar("pool", "SELECT count(*) FROM schema_version"), "1");
}

TEST(PgSchema, AnUnreachableDatabaseIsAClearStartError) {
  // connect_timeout keeps the test from hanging should the connection attempt get no reply.
  uint16_t nobody = freePort();
  try {
    server::game::PgStorage s("host=127.0.0.1 port=" + std::to_string(nobody) + " dbname=x connect_timeout=5", 1);
    FAIL() << "connected to nothing";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot connect"), std::string::npos) << e.what();
  }
}

// A pool-game-server process on the given database.
std::unique_ptr<Child> startGameServer(const TempDir& dir, const std::string& name, const std::string& conninfo,
                                       uint16_t& port) {
  auto config = dir.path() / (name + ".json");
  // Port 0 lets the system pick a free port, so servers run side by side without clashing; the
  // chosen one is read back from the child below. The data directory is separate for each name,
  // which leaves the database as the state they share.
  json j = {{"listen", "127.0.0.1:0"},
            {"threads", 4},
            {"relay", "127.0.0.1:0"},
            {"dataDir", (dir.path() / name).string()},
            {"storage", {{"backend", "postgresql"}, {"conninfo", conninfo}, {"poolSize", 8}}}};
  std::ofstream(config) << j.dump(2);
  auto child =
      std::make_unique<Child>(std::vector<std::string>{serverBinary("pool-game-server"), "--config", config.string()});
  port = child->listeningPort();
  return child;
}

TEST(PgGameServers, ThousandConcurrentSearchesOverTwoServersMakeFiveHundredBattles) {
  PgCluster pg;
  std::string db = pg.createDatabase("pool");
  TempDir dir;
  uint16_t ports[2];
  auto a = startGameServer(dir, "a", db, ports[0]);
  auto b = startGameServer(dir, "b", db, ports[1]);

  const int n = 1000;
  net::io_context io;
  std::vector<std::unique_ptr<tcp::socket>> sockets;
  // Requests, buffers and answers are sized in full up front because the asynchronous operations
  // keep references to the elements; growing a vector later would move them away.
  std::vector<http::request<http::empty_body>> requests(n);
  for (int i = 0; i < n; ++i) {
    sockets.push_back(std::make_unique<tcp::socket>(io));
    // Even searches go to the first server, odd ones to the second.
    sockets.back()->connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), ports[i % 2]));
  }
  // Every request is written before any answer is read: both servers see
  // their five hundred searches at once, half of them on the Pro table.
  auto onPro = [](int i) { return (i / 2) % 2 == 1; };
  for (int i = 0; i < n; ++i) {
    auto& r = requests[i];
    r.method(http::verb::get);
    // Searches 0 and 1 use the plain table, 2 and 3 the Pro table, and so on, so each server gets
    // 250 searches for each table. Choosing the table by i % 2 would tie it to one server, and no
    // pair would ever have to form across the two.
    r.target("/api/battle.php?device_id=dev" + std::to_string(i) + "&uid=P" + std::to_string(i) +
             "&plat=android&type=8" + (onPro(i) ? "&model=pro" : ""));
    r.version(11);
    r.set(http::field::host, "127.0.0.1");
    r.keep_alive(false);
    http::async_write(*sockets[i], r, [](boost::system::error_code ec, std::size_t) { ASSERT_FALSE(ec); });
  }
  std::vector<beast::flat_buffer> buffers(n);
  std::vector<http::response<http::string_body>> answers(n);
  for (int i = 0; i < n; ++i)
    http::async_read(*sockets[i], buffers[i], answers[i],
                     [](boost::system::error_code ec, std::size_t) { ASSERT_FALSE(ec); });
  // Completion handlers run only in here, on this thread. The call returns as soon as all the
  // operations are done; 120 seconds is just the upper limit.
  io.run_for(std::chrono::seconds(120));

  int waiting = 0, joined = 0;
  std::map<std::string, int> battlesOf;
  std::set<int64_t> ids;
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(answers[i].result_int(), 200u) << answers[i].body();
    json j = json::parse(answers[i].body());
    // A zero res means the search was left waiting and names no opponent, so its battle is counted
    // from the answer of the player who joined it.
    if (j.at("res") == 0) {
      ++waiting;
      continue;
    }
    ++joined;
    std::string me = "P" + std::to_string(i), host = j.at("battle_uid");
    EXPECT_NE(me, host);
    // The host's uid is "P" and its index, so dropping the first letter gives the index back: P6
    // is 6, and 6 / 2 = 3 is odd, hence Pro.
    EXPECT_EQ(onPro(std::stoi(host.substr(1))), onPro(i)) << me << " met " << host << " on the other table";
    battlesOf[me]++;
    battlesOf[host]++;
    EXPECT_TRUE(ids.insert(j.at("battle_id").get<int64_t>()).second) << "battle id given twice";
  }
  EXPECT_EQ(joined, 500);
  EXPECT_EQ(waiting, 500);
  // A thousand names with a count of one each mean that every player is in exactly one battle,
  // which the totals alone would not show.
  EXPECT_EQ(battlesOf.size(), 1000u);
  for (auto& [name, count] : battlesOf) EXPECT_EQ(count, 1) << name << " is in " << count << " battles";
  EXPECT_EQ(pg.scalar("pool", "SELECT count(*) FROM battles"), "500");
  // The 500 Pro searches make 250 battles, stored as type 108 although the requests said type=8
  // with model=pro.
  EXPECT_EQ(pg.scalar("pool", "SELECT count(*) FROM battles WHERE type = 108"), "250");
  // A waiter left over here would mean a search that was matched but could be matched again.
  EXPECT_EQ(pg.scalar("pool", "SELECT count(*) FROM waiters"), "0");

  // Both servers see one state: a name taken through one is refused by the other.
  auto get = [&](uint16_t port, const std::string& target) {
    net::io_context ioc;
    tcp::socket s(ioc);
    s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    http::request<http::empty_body> r{http::verb::get, target, 11};
    r.set(http::field::host, "127.0.0.1");
    http::write(s, r);
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(s, buf, res);
    return res.body();
  };
  EXPECT_EQ(get(ports[0], "/api/account.php?device_id=dev1&uid=Ann"), "ok");
  // The second server was never sent dev1's claim to Ann, so it can refuse the name only from what
  // the database holds.
  EXPECT_EQ(get(ports[1], "/api/account.php?device_id=dev2&uid=Ann"), "taken");
  EXPECT_EQ(a->stop(SIGTERM), 0);
  EXPECT_EQ(b->stop(SIGTERM), 0);
}

}  // namespace
