// Side by side on one machine, each back end on the same load:
//   relay:   pairs exchanging messages, both players on one in-process node,
//            then each pair split over two nodes joined by Redis;
//   pairing: battle.php searches on one game server over SQLite, then on
//            one and on two game servers sharing one PostgreSQL; every
//            search is a new player, so every other search makes a battle.
//            PostgreSQL rows add the database's processor time (all its
//            processes, from /proc) per battle made: what bounds the nodes.
// Starts its own private redis-server, PostgreSQL and server processes on
// loopback; every phase is bounded in time and stops by itself.
//
//   scaleout_bench [--pairs 100] [--seconds 5] [--searches 4000] [--clients 32] [--pool 16] [--pairing-only]
// (--pool: each PostgreSQL game server's storage.poolSize)
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include "relay_client.h"
#include "services.h"

using namespace scaleout;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

struct Figures {
  double perSecond = 0;
  double p50us = 0, p99us = 0;
  double battlesPerSecond = -1;  // pairing runs: searches answered with a battle
};

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::unique_ptr<Child> relayNode(const TempDir& dir, const std::string& name, uint16_t redisPort, uint16_t& port) {
  // The ping-pong clients publish far faster than a player: no command allowance.
  nlohmann::json j = {{"listen", "127.0.0.1:0"},
                      {"threads", 4},
                      {"serverSecret", "bench"},
                      {"logLevel", "warn"},
                      {"commandsPerSecond", 0}};
  if (redisPort) j["redis"] = "127.0.0.1:" + std::to_string(redisPort);
  auto path = dir.path() / (name + ".json");
  std::ofstream(path) << j.dump();
  auto c = std::make_unique<Child>(std::vector<std::string>{serverBinary("pool-relay"), "--config", path.string()});
  port = c->listeningPort();
  return c;
}

// Each pair plays ping-pong on its game topics: a publishes with its send
// time, b answers on its own topic; every delivery is timed.
Figures relayLoad(uint16_t portA, uint16_t portB, int pairs, double seconds) {
  std::atomic<long> delivered{0};
  std::atomic<bool> measuring{false}, stop{false};
  std::vector<std::vector<double>> lat(static_cast<std::size_t>(pairs));
  std::vector<std::thread> threads;
  for (int p = 0; p < pairs; ++p) {
    threads.emplace_back([&, p] {
      std::string x = "bx" + std::to_string(p), y = "by" + std::to_string(p);
      relaytest::LineClient a(portA), b(portB);
      a.subscribeAndWait("stat_" + x);
      a.subscribeAndWait("snooker_" + y);
      b.subscribeAndWait("stat_" + y);
      b.subscribeAndWait("snooker_" + x);
      // Wait until the far node listens.
      for (int i = 0; i < 200; ++i) {
        a.publish("snooker_" + x, "probe");
        if (b.readLine(20ms)) break;
      }
      while (b.readLine(50ms)) {}
      auto one = [&](relaytest::LineClient& from, const std::string& topic, relaytest::LineClient& to) {
        from.publish(topic, std::to_string(nowNs()));
        auto l = to.readLine(2s);
        if (!l) return false;
        auto at = l->rfind('=');
        double us = static_cast<double>(nowNs() - std::stoll(l->substr(at + 1))) / 1000.0;
        if (measuring) {
          lat[static_cast<std::size_t>(p)].push_back(us);
          ++delivered;
        }
        return true;
      };
      while (!stop) {
        if (!one(a, "snooker_" + x, b) || !one(b, "snooker_" + y, a)) break;
      }
    });
  }
  std::this_thread::sleep_for(2s);  // connect and warm up
  measuring = true;
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  measuring = false;
  double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  long n = delivered;
  stop = true;
  for (auto& t : threads) t.join();
  std::vector<double> all;
  for (auto& v : lat) all.insert(all.end(), v.begin(), v.end());
  Figures f;
  f.perSecond = static_cast<double>(n) / elapsed;
  f.p50us = percentile(all, 0.50);
  f.p99us = percentile(all, 0.99);
  return f;
}

// Minimal HTTP/1.1 keep-alive GET; the body.
class Http {
 public:
  explicit Http(uint16_t port) { s_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)); }
  std::string get(const std::string& target) {
    std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    asio::write(s_, asio::buffer(req));
    std::size_t end = asio::read_until(s_, buf_, "\r\n\r\n");
    std::string head(asio::buffers_begin(buf_.data()),
                     asio::buffers_begin(buf_.data()) + static_cast<std::ptrdiff_t>(end));
    buf_.consume(end);
    auto cl = head.find("Content-Length: ");
    if (cl == std::string::npos) cl = head.find("content-length: ");
    std::size_t len = std::stoul(head.substr(cl + 16));
    if (buf_.size() < len) asio::read(s_, buf_, asio::transfer_exactly(len - buf_.size()));
    std::string body(asio::buffers_begin(buf_.data()),
                     asio::buffers_begin(buf_.data()) + static_cast<std::ptrdiff_t>(len));
    buf_.consume(len);
    return body;
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket s_{io_};
  asio::streambuf buf_;
};

Figures pairingLoad(const std::vector<uint16_t>& ports, int searches, int clients, const std::string& run) {
  std::atomic<int> next{0}, battles{0};
  std::vector<std::vector<double>> lat(static_cast<std::size_t>(clients));
  std::vector<std::thread> threads;
  auto t0 = Clock::now();
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      Http h(ports[static_cast<std::size_t>(c) % ports.size()]);
      for (int i; (i = next++) < searches;) {
        auto s = nowNs();
        auto body = h.get("/api/battle.php?device_id=" + run + "d" + std::to_string(i) + "&uid=" + run + "B" +
                          std::to_string(i) + "&plat=bench&type=8");
        if (body.find("\"res\":1") != std::string::npos) ++battles;
        lat[static_cast<std::size_t>(c)].push_back(static_cast<double>(nowNs() - s) / 1000.0);
      }
    });
  }
  for (auto& t : threads) t.join();
  double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  std::vector<double> all;
  for (auto& v : lat) all.insert(all.end(), v.begin(), v.end());
  return Figures{searches / elapsed, percentile(all, 0.5), percentile(all, 0.99), battles / elapsed};
}

std::unique_ptr<Child> gameServer(const TempDir& dir, const std::string& name, const nlohmann::json& storage,
                                  uint16_t& port) {
  nlohmann::json j = {{"listen", "127.0.0.1:0"},
                      {"threads", 4},
                      {"relay", "127.0.0.1:0"},
                      {"dataDir", (dir.path() / name).string()},
                      {"storage", storage}};
  auto path = dir.path() / (name + ".json");
  std::ofstream(path) << j.dump();
  auto c = std::make_unique<Child>(
      std::vector<std::string>{serverBinary("pool-game-server"), "--config", path.string()}, true);
  port = c->listeningPort();
  return c;
}

// Processor seconds of a process (with its waited-for children) from /proc.
double cpuSeconds(long pid, bool withChildren) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::vector<std::string> f((std::istream_iterator<std::string>(rest)), std::istream_iterator<std::string>());
  // After the name: state is field 3, utime 14, stime 15, cutime 16, cstime 17.
  if (f.size() < 15) return 0;
  double ticks = std::stod(f[11]) + std::stod(f[12]);
  if (withChildren) ticks += std::stod(f[13]) + std::stod(f[14]);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long parentOf(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string state;
  long ppid = 0;
  rest >> state >> ppid;
  return ppid;
}

// The whole database cluster's processor time so far: the postmaster, its
// live processes and those it has reaped.
double clusterCpuSeconds(long postmaster) {
  double total = cpuSeconds(postmaster, true);
  for (auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    long pid = std::stol(name);
    if (parentOf(pid) == postmaster) total += cpuSeconds(pid, false);
  }
  return total;
}

void print(const char* what, const Figures& f, const char* unit, double dbCpuUsPerBattle = -1) {
  std::printf("%-44s %10.0f %s/s   p50 %8.1f us   p99 %8.1f us", what, f.perSecond, unit, f.p50us, f.p99us);
  if (f.battlesPerSecond >= 0) std::printf("   %8.0f battles/s", f.battlesPerSecond);
  if (dbCpuUsPerBattle >= 0) std::printf("   database %6.0f us of processor a battle", dbCpuUsPerBattle);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(
          "usage: scaleout_bench [--pairs 100] [--seconds 5] [--searches 4000] [--clients 32] [--pool 16] "
          "[--pairing-only]\nRelay over Redis and pairing over PostgreSQL, one node against two; starts its own "
          "servers.\n",
          stdout);
      return 0;
    }
  int pairs = 100, searches = 4000, clients = 32, poolSize = 16;
  double seconds = 5;
  bool pairingOnly = false;
  for (int i = 1; i < argc; ++i) {
    std::string k = argv[i];
    if (k == "--pairing-only") {
      pairingOnly = true;
      continue;
    }
    if (i + 1 >= argc) break;
    ++i;
    if (k == "--pairs")
      pairs = std::stoi(argv[i]);
    else if (k == "--seconds")
      seconds = std::stod(argv[i]);
    else if (k == "--searches")
      searches = std::stoi(argv[i]);
    else if (k == "--clients")
      clients = std::stoi(argv[i]);
    else if (k == "--pool")
      poolSize = std::stoi(argv[i]);
  }
  signal(SIGPIPE, SIG_IGN);
  try {
    TempDir dir;
    if (!pairingOnly) {
      std::printf("relay: %d pairs in ping-pong, %.0f s each\n", pairs, seconds);
      {
        uint16_t port;
        auto node = relayNode(dir, "single", 0, port);
        print("one node, in-process fan-out", relayLoad(port, port, pairs, seconds), "deliveries");
      }
      {
        RedisServer redis;
        uint16_t a, b;
        auto na = relayNode(dir, "a", redis.port(), a);
        auto nb = relayNode(dir, "b", redis.port(), b);
        print("two nodes over Redis, each pair split", relayLoad(a, b, pairs, seconds), "deliveries");
      }
    }
    std::printf("pairing: %d battle.php searches from %d keep-alive clients (PostgreSQL pool %d per server)\n",
                searches, clients, poolSize);
    {
      uint16_t port;
      auto g = gameServer(dir, "sqlite", {{"backend", "sqlite"}}, port);
      print("one game server, SQLite", pairingLoad({port}, searches, clients, "s"), "searches");
    }
    {
      PgCluster pg;
      std::string db = pg.createDatabase("bench");
      // A backend's parent is the postmaster.
      const long postmaster = parentOf(std::stol(pg.scalar("bench", "SELECT pg_backend_pid()")));
      // One run, with the database's processor time per battle made in it.
      auto measured = [&](const char* what, const std::vector<uint16_t>& ports, int n, int c, const char* run) {
        double before = clusterCpuSeconds(postmaster);
        Figures f = pairingLoad(ports, n, c, run);
        double used = clusterCpuSeconds(postmaster) - before;
        double battles = f.battlesPerSecond * static_cast<double>(n) / f.perSecond;
        print(what, f, "searches", battles > 0 ? used / battles * 1e6 : -1);
      };
      uint16_t a, b;
      {
        auto g = gameServer(dir, "pg1", {{"backend", "postgresql"}, {"conninfo", db}, {"poolSize", poolSize}}, a);
        pairingLoad({a}, clients * 20, clients, "w1");  // connections opened and statements prepared
        measured("one game server, PostgreSQL", {a}, searches, clients, "p1");
      }
      auto ga = gameServer(dir, "pga", {{"backend", "postgresql"}, {"conninfo", db}, {"poolSize", poolSize}}, a);
      auto gb = gameServer(dir, "pgb", {{"backend", "postgresql"}, {"conninfo", db}, {"poolSize", poolSize}}, b);
      pairingLoad({a, b}, clients * 20, clients, "w2");
      measured("two game servers, one PostgreSQL", {a, b}, searches, clients, "p2");
      // The same load per server as the one-server run: what a second
      // server adds when each brings its own players.
      measured("two game servers, twice the clients", {a, b}, searches * 2, clients * 2, "q2");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scaleout_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
