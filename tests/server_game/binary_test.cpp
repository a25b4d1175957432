// The server binaries as scripts start them: listening line, answers, clean stop.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>
#include <regex>

#include "sqlite_storage.h"
#include "test_support.h"

// POSIX leaves this declaration to the program; it is passed on so that the child runs with the
// test's own environment.
extern char** environ;

using namespace testsupport;

namespace {

// Runs a program with its stdout on a pipe for line() to read; stderr stays the test's own. If a
// test returns early on a failed ASSERT, the destructor still kills and reaps the process, so no
// server is left running.
class Child {
 public:
  // `args` is taken by value because argv points into its strings, which must stay alive and
  // unmoved until posix_spawn returns. The first one must be a path: posix_spawn does not search
  // PATH.
  explicit Child(std::vector<std::string> args) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // The argument array has no length; the null pointer marks its end.
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ), 0) << args[0];
    posix_spawn_file_actions_destroy(&fa);
    // The parent must give up its copy of the write end. While it is open, the pipe never reports
    // end of output, and line() would block forever after the child has exited.
    close(out[1]);
    out_ = fdopen(out[0], "r");
  }
  ~Child() {
    // A pid of -1 given to kill() would signal every process the user may signal, and a reaped pid
    // may already belong to another process, so both are excluded.
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_) fclose(out_);
  }
  // Next stdout line, without its line end; empty at end of output.
  std::string line() {
    char buf[512];
    // Blocks until a line or the end of output arrives. A line longer than 511 characters would
    // come back in pieces.
    if (!fgets(buf, sizeof buf, out_)) return {};
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  // Sends `sig` and returns the exit status (-1 if it did not exit normally).
  int stop(int sig) {
    kill(pid_, sig);
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  bool reaped_ = false;
};

uint16_t portOf(const std::string& listening) {
  std::smatch m;
  static const std::regex re("^listening 127\\.0\\.0\\.1:([0-9]+)$");
  if (!std::regex_match(listening, m, re)) return 0;
  return static_cast<uint16_t>(std::stoi(m[1]));
}

TEST(Binary, GameServerPrintsItsPortServesAndStopsOnSigterm) {
  TempDir dir;
  // Port 0 lets the kernel choose a free port, so tests can run in parallel; the printed line is
  // the only way to learn which one it was.
  Child c({std::string(POOL_SERVER_BIN_DIR) + "/pool-game-server", "--listen", "127.0.0.1:0", "--data-dir",
           dir.path().string()});
  // Reading this line also waits for the server to start, so the requests below need no sleep.
  std::string first = c.line();
  uint16_t port = portOf(first);
  ASSERT_NE(port, 0) << first;
  EXPECT_EQ(request(port, "/api/reg.php?device_id=bin&plat=android").body, "ok");
  EXPECT_EQ(request(port, "/api/online_num.php?device_id=bin").body, "1");
  EXPECT_EQ(c.stop(SIGTERM), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "game.sqlite3"));
}

TEST(Binary, GameServerKeepsItsDataAcrossRestarts) {
  TempDir dir;
  for (int round = 0; round < 2; ++round) {
    // The child lives inside the loop, so the first process has been stopped before the second
    // opens the same data directory. The port is read anew because it may differ.
    Child c({std::string(POOL_SERVER_BIN_DIR) + "/pool-game-server", "--listen", "127.0.0.1:0", "--data-dir",
             dir.path().string()});
    uint16_t port = portOf(c.line());
    ASSERT_NE(port, 0);
    if (round == 0) {
      EXPECT_EQ(request(port, "/api/account.php?device_id=d1&uid=Keeper").body, "ok");
    } else {
      EXPECT_EQ(request(port, "/api/get_info.php?device_id=d1").json().at("uid"), "Keeper");
      EXPECT_EQ(request(port, "/api/online_num.php?device_id=d2").body, "2");  // d1 seen before the restart
    }
    // SIGINT must stop the server as cleanly as SIGTERM does in the test above.
    EXPECT_EQ(c.stop(SIGINT), 0);
  }
}

// Writes are answered only once their group is committed: a server killed
// outright in the middle of a stream of writes has every answered one.
TEST(Binary, AKilledGameServerKeepsEveryAnsweredWrite) {
  TempDir dir;
  Child c({std::string(POOL_SERVER_BIN_DIR) + "/pool-game-server", "--listen", "127.0.0.1:0", "--data-dir",
           dir.path().string()});
  uint16_t port = portOf(c.line());
  ASSERT_NE(port, 0);
  constexpr int kClients = 16;
  std::atomic<bool> stop{false};
  std::mutex m;
  std::vector<std::string> named;  // devices whose name claim was answered "ok"
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t)
    clients.emplace_back([&, t] {
      // An exception leaving a thread function would end the whole test process, and losing the
      // connection is expected here.
      try {
        Connection conn(port);
        for (int i = 0; !stop; ++i) {
          // Thread and counter together make device and name unique: client 3 in its round 17
          // claims "N3x17" for "k3-17". No claim can therefore be "taken" by another client.
          std::string dev = "k" + std::to_string(t) + "-" + std::to_string(i);
          if (conn.get(url("/api/account.php",
                           {{"device_id", dev}, {"uid", "N" + std::to_string(t) + "x" + std::to_string(i)}}))
                  .body != "ok")
            return;
          std::lock_guard lock(m);
          // Recorded only after the "ok" has arrived, so the list holds no write whose outcome is
          // unknown.
          named.push_back(dev);
        }
      } catch (const std::exception&) {
        // the server went away mid-request: that write was never answered
      }
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  // The kill comes before the stop flag, so it lands while clients are still writing. The other
  // way round they could have finished first and the test would prove nothing. stop() also reaps
  // the process, so it is gone before its data is opened below.
  c.stop(SIGKILL);
  stop = true;
  for (auto& t : clients) t.join();
  ASSERT_GT(named.size(), 100u) << "too few writes answered to say anything";

  // Reads the dead server's directory through the storage class itself, so what counts is what
  // reached the disk.
  server::game::SqliteStorage again(dir.path().string());
  std::size_t lost = 0;
  for (auto& dev : named)
    if (!again.playerInfo(dev).uid) ++lost;
  EXPECT_EQ(lost, 0u) << "of " << named.size() << " answered name claims";
}

}  // namespace

namespace {

// A line reader over a blocking socket with a receive time-out.
class LineSocket {
 public:
  explicit LineSocket(uint16_t port) : socket_(io_) {
    socket_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    // Each recv() waits at most 200 ms, which lets waitFor() look at its deadline again on a
    // silent connection.
    timeval tv{0, 200'000};
    setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  void send(const std::string& line) { net::write(socket_, net::buffer(line + "\r\n")); }
  // The first line starting with `prefix`, or "" when none came in time.
  std::string waitFor(const std::string& prefix, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      auto lf = pending_.find('\n');
      if (lf != std::string::npos) {
        std::string line = pending_.substr(0, lf);
        pending_.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(prefix, 0) == 0) return line;
        // Goes through the lines already buffered before reading again; otherwise a line that had
        // arrived could sit behind a blocking read.
        continue;
      }
      std::array<char, 4096> buf{};
      ssize_t n = ::recv(socket_.native_handle(), buf.data(), buf.size(), 0);
      // A negative result, usually the receive time-out, just loops until the deadline; zero means
      // the peer closed and nothing more can come.
      if (n > 0)
        pending_.append(buf.data(), static_cast<std::size_t>(n));
      else if (n == 0)
        break;
    }
    return {};
  }

 private:
  net::io_context io_;
  tcp::socket socket_;
  std::string pending_;
};

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the child reads it.
void writeFile(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

TEST(AllInOne, PairsTwoPlayersThroughItsOwnRelayEvenWhenTheWaiterSubscribesLate) {
  TempDir dir;
  auto configDir = dir.path() / "config";
  std::filesystem::create_directories(configDir);
  writeFile(configDir / "relay.json",
            R"({"listen": "127.0.0.1:0", "threads": 2, "serverSecret": "s3cret", "logLevel": "warn"})");
  writeFile(configDir / "game.json",
            R"({"listen": "127.0.0.1:0", "threads": 2, "relaySecret": "s3cret", "pairing": {"lobbyGraceMs": 1500}})");
  Child c({std::string(POOL_SERVER_BIN_DIR) + "/pool-servers", "--data-dir", (dir.path() / "data").string(),
           "--config-dir", configDir.string()});
  // The order of the two lines is fixed: the relay reports its port first, then the game server.
  uint16_t relayPort = portOf(c.line());
  uint16_t gamePort = portOf(c.line());
  ASSERT_NE(relayPort, 0);
  ASSERT_NE(gamePort, 0);

  // The waiter is answered "res 0", and its app is slow to reach the lobby;
  // the joiner arrives at once.
  auto w = request(gamePort,
                   url("/api/battle.php", {{"device_id", "dw"}, {"uid", "Wes"}, {"plat", "android"}, {"type", "8"}}));
  ASSERT_EQ(w.json().at("res"), 0);
  auto j = request(gamePort,
                   url("/api/battle.php", {{"device_id", "dj"}, {"uid", "Jo"}, {"plat", "android"}, {"type", "8"}}));
  ASSERT_EQ(j.json().at("res"), 1);
  // The waiter subscribes about 300 ms after its search, well inside the 1,500 ms grace set above.
  // An announcement made at once would be lost, as nobody was listening on the topic.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  LineSocket waiter(relayPort);
  waiter.send("cmd=subscribe&topic=android_snooker_battle");
  EXPECT_EQ(waiter.waitFor("cmd=subscribe", std::chrono::seconds(2)),
            "cmd=subscribe&res=1&topic=android_snooker_battle");
  std::string pub = waiter.waitFor("cmd=publish", std::chrono::seconds(3));
  const std::string head = "cmd=publish&topic=android_snooker_battle&message=";
  ASSERT_EQ(pub.rfind(head, 0), 0u) << pub;
  // Everything after the message key is the JSON text, so it is parsed as a whole and not split at
  // further ampersands.
  auto msg = nlohmann::json::parse(pub.substr(head.size()));
  EXPECT_EQ(msg.at("uid"), "Jo");
  EXPECT_EQ(msg.at("host"), "Wes");
  EXPECT_EQ(msg.at("battle_id"), j.json().at("battle_id"));

  // The promo wall's icon addresses point at this server.
  auto list = request(gamePort, "/api/a.php?cid=123456", http::verb::post).json();
  std::string img = list.at(0).at("img");
  // The configured port is 0, so the address must be built from the port actually bound.
  EXPECT_EQ(img.rfind("http://127.0.0.1:" + std::to_string(gamePort) + "/wall/", 0), 0u) << img;

  EXPECT_EQ(c.stop(SIGTERM), 0);
}

}  // namespace
