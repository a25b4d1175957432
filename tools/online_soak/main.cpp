// online-soak: starts the relay and the game server on loopback, then
// 2 x --matches headless game processes with the online autoplay, all
// searching at once; every process is driven through its script pipe in
// rounds of --frames frames. Each decided frame goes straight to the next
// search. Stops by itself after --duration seconds and prints the figures:
// frames finished, desyncs (adopted positions more than a ball radius from
// the device's own run), stuck matches (no shot, placement or end of shot
// for --stuck virtual seconds), crashes (a process that ended).
//
//   online-soak --matches 100 --duration 600 [--frames 30] [--stuck 180]
//               [--speed X] [--work DIR] [--guest-names] [--faults]
//               [--restart-every S] [--drop-mean S]
//               [--pool BIN] [--relay BIN] [--game-server BIN]
// --faults puts a proxy of poor links between the game processes and the
// relay (fault_proxy.h: 200 ms ± 100 ms, 2 % of chunks stalled a second,
// connections cut after --drop-mean seconds on average) and restarts the
// relay every --restart-every seconds; the report then adds the frames whose
// two sides disagree on the result, the repairs and resumes.
// Each process starts with a saved nickname of its own ("Soak<n>"), as a
// player has one before online play; --guest-names leaves the record empty so
// that every search draws a random guest name, and two devices can clash.
// --speed 1 keeps the virtual clocks at real time (the relay's timing as a
// phone sees it); the default runs them as fast as the machine allows.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <deque>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fault_proxy.h"

extern char** environ;

namespace {

// The next step from the main menu to the online eight-ball table, by what
// the screen shows: the online button, the login popup (a failed login goes
// on too), the ball choice. On a loaded machine the popup can come late, and
// pressing what is not there yet ends the process's script; so each step
// waits for its button. The online button is pressed again only after
// `kReopenRounds` looks without the popup.
constexpr int kReopenRounds = 20;
std::string openStep(const nlohmann::json& d, int& roundsSinceOnline) {
  bool online = false, login = false, eight = false;
  if (d["objects"].is_array())
    for (const nlohmann::json& o : d["objects"]) {
      const nlohmann::json id = o.value("id", nlohmann::json());
      online = online || id == "online";
      login = login || id == "login";
      eight = eight || id == "8ball";
    }
  if (eight) return "press 8ball\nframes 40\n";
  if (login) return "press login\nframes 45\n";
  if (online && d["scene"] == "menuScene" && (roundsSinceOnline < 0 || ++roundsSinceOnline > kReopenRounds)) {
    roundsSinceOnline = 0;
    return "press online\nframes 30\n";
  }
  return "";
}

volatile std::sig_atomic_t stopRequested = 0;
void onStopSignal(int) { stopRequested = 1; }

using nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  int matches = 100;
  double durationS = 600;
  int frames = 30;
  double stuckS = 180;      // virtual seconds without progress in a running match
  double speed = 0;         // virtual seconds per real second at most; 0: as fast as it goes
  bool guestNames = false;  // no saved nickname: random "Guest<n>" per search
  bool faults = false;
  double restartEveryS = 120, dropMeanS = 90;
  fs::path work;
  std::string pool = SOAK_POOL_BIN, relay = SOAK_RELAY_BIN, gameServer = SOAK_GAME_SERVER_BIN;
};

constexpr const char* kUsage =
    "usage: online-soak [--matches N] [--duration S] [--frames N] [--stuck S] [--work DIR]"
    " [--speed X] [--guest-names] [--pool BIN] [--relay BIN] [--game-server BIN]\n"
    "  --matches N       matches at once, 1 to 500: twice as many game processes\n"
    "  --duration S      seconds to run\n"
    "  --frames N        frames a process runs between two looks at it (default 30)\n"
    "  --stuck S         virtual seconds without progress that make a match stuck (default 180)\n"
    "  --speed X         virtual seconds per real second at most; 0 (default): as fast as it goes\n"
    "  --work DIR        folder for the processes' data (default a new temporary one)\n"
    "  --guest-names     no saved nicknames: every search draws a random guest name\n"
    "  --faults          poor links through a proxy, and relay restarts\n"
    "  --restart-every S with --faults: seconds between relay restarts (default 120)\n"
    "  --drop-mean S     with --faults: mean seconds a connection lives (default 90)\n"
    "  --pool BIN, --relay BIN, --game-server BIN   the binaries (default the build tree's)\n"
    "  --help, -h        print this and stop\n";

[[noreturn]] void usage(const std::string& why) {
  std::cerr << "online-soak: " << why << "\n" << kUsage;
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--guest-names") {
      o.guestNames = true;
      continue;
    }
    if (a == "--faults") {
      o.faults = true;
      continue;
    }
    if (i + 1 >= argc || std::string_view(argv[i + 1]).substr(0, 2) == "--") usage("missing value for " + a);
    const std::string v = argv[++i];
    try {
      if (a == "--matches")
        o.matches = std::stoi(v);
      else if (a == "--duration")
        o.durationS = std::stod(v);
      else if (a == "--frames")
        o.frames = std::stoi(v);
      else if (a == "--stuck")
        o.stuckS = std::stod(v);
      else if (a == "--speed")
        o.speed = std::stod(v);
      else if (a == "--restart-every")
        o.restartEveryS = std::stod(v);
      else if (a == "--drop-mean")
        o.dropMeanS = std::stod(v);
      else if (a == "--work")
        o.work = v;
      else if (a == "--pool")
        o.pool = v;
      else if (a == "--relay")
        o.relay = v;
      else if (a == "--game-server")
        o.gameServer = v;
      else
        usage("unknown option " + a);
    } catch (const std::logic_error&) {
      usage("bad value for " + a);
    }
  }
  if (o.matches < 1 || o.matches > 500 || o.durationS <= 0 || o.frames < 1 || o.stuckS <= 0 || o.speed < 0)
    usage("value out of range");
  if (o.pool.empty() || o.relay.empty() || o.gameServer.empty())
    usage("binaries not known; give --pool, --relay, --game-server");
  return o;
}

// A server started with --listen 127.0.0.1:0; its port from the "listening" line.
struct Server {
  pid_t pid = -1;
  int port = 0;
  Server(const std::string& bin, std::vector<std::string> args, const fs::path& log) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    args.insert(args.begin(), bin);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("spawn " + bin);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    std::string text;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (text.find('\n') == std::string::npos && Clock::now() < end) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    std::smatch m;
    const std::string first = text.substr(0, text.find('\n'));
    if (!std::regex_match(first, m, std::regex("listening 127\\.0\\.0\\.1:([0-9]+)\\s*")))
      throw std::runtime_error(bin + " did not report its port (see " + log.string() + ")");
    port = std::stoi(m[1]);
  }
  ~Server() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// One game process and what the soak knows of it.
struct Player {
  pid_t pid = -1;
  int to = -1, from = -1;
  std::string buffer;  // bytes read and not yet a whole line
  bool alive = true;
  bool started = false;  // the online table has been opened
  long long lastProgressFrame = 0;
  std::string progressKey;
  bool stuckCounted = false;
  int framesFinished = 0, framesWon = 0;
  int desyncsDone = 0, desyncsNow = 0;  // of finished frames / the running one
  int syncsApplied = 0;
  int repairsDone = 0, resumesDone = 0, nameRefusals = 0, resentDone = 0, neverJoined = 0;
  bool resultSeen = false;
  // The result is shown: the player looks at it until its last messages are
  // acknowledged (or this virtual frame), as a person reads the result screen.
  long long leaveAtFrame = -1;
  bool restarting = false;  // on the way back to a new search
  int lostOnTime = 0;
  int roundsSinceOnline = -1;  // while opening the table: looks since the online button
};

void startPlayer(Player& p, const Options& o, int seed, int relayPort, int gamePort) {
  const fs::path dir = o.work / ("p" + std::to_string(seed));
  fs::create_directories(dir / "data");
  // A nickname of its own, unique among the soak's processes; the game fills
  // in the rest of a new record around it.
  if (!o.guestNames)
    std::ofstream(dir / "data" / "savedData.json") << json{{"userName", "Soak" + std::to_string(seed)}}.dump();
  const std::string url = "http://127.0.0.1:" + std::to_string(gamePort);
  std::ofstream(dir / "config.json") << json{
      {"gameServerUrl", url},
      {"appWallUrl", url},
      {"relayPort", std::to_string(relayPort)},
      {"connectivityProbeUrl", url + "/api/online_num.php"},
      {"connectivityProbeTimeoutMs", 1000}}.dump();
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  p.pid = fork();
  if (p.pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    const std::string err = (dir / "err.txt").string();
    if (FILE* f = std::fopen(err.c_str(), "w")) dup2(fileno(f), 2);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<std::string> args{o.pool,       "--headless",
                                  "--script",   "-",
                                  "--seed",     std::to_string(seed),
                                  "--data-dir", (dir / "data").string(),
                                  "--config",   (dir / "config.json").string(),
                                  "--set",      "onlineAutoplay=1"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(o.pool.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  p.to = in[1];
  p.from = out[0];
  fcntl(p.from, F_SETFL, fcntl(p.from, F_GETFL) | O_NONBLOCK);
}

bool writeAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until one whole line is there; false when the process ended.
bool readLine(Player& p, std::string& line, Clock::time_point deadline) {
  while (true) {
    const auto nl = p.buffer.find('\n');
    if (nl != std::string::npos) {
      line = p.buffer.substr(0, nl);
      p.buffer.erase(0, nl + 1);
      return true;
    }
    const int waitMs =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (waitMs <= 0) return false;
    pollfd fd{p.from, POLLIN, 0};
    if (poll(&fd, 1, waitMs) <= 0) continue;
    char buf[65536];
    const ssize_t n = read(p.from, buf, sizeof buf);
    if (n == 0) return false;
    if (n < 0) continue;
    p.buffer.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  // Interrupted early: stop the rounds, then the same clean-up and report.
  signal(SIGINT, onStopSignal);
  signal(SIGTERM, onStopSignal);
  Options o = parse(argc, argv);
  if (o.work.empty()) o.work = fs::temp_directory_path() / ("online-soak-" + std::to_string(getpid()));
  fs::create_directories(o.work);
  std::ofstream(o.work / "relay.json") << json{
      {"threads", 2},
      {"serverSecret", "soak-secret"},
      {"logLevel", "warn"}}.dump();
  int relayStarts = 0;
  auto startRelay = [&] {
    ++relayStarts;
    return std::make_unique<Server>(
        o.relay, std::vector<std::string>{"--config", (o.work / "relay.json").string(), "--listen", "127.0.0.1:0"},
        o.work / ("relay" + std::to_string(relayStarts) + ".log"));
  };
  std::unique_ptr<Server> relay = startRelay();
  // With faults, both the game processes and the game server reach the relay
  // through proxies (the server's adds nothing), so a restarted relay on a
  // new port is found again; the game processes' proxy is the poor link.
  std::unique_ptr<soak::FaultProxy> clientProxy, serverProxy;
  if (o.faults) {
    clientProxy = std::make_unique<soak::FaultProxy>(
        relay->port, soak::FaultOptions{200, 100, 0.02, 1000, o.dropMeanS, static_cast<std::uint32_t>(getpid())});
    serverProxy = std::make_unique<soak::FaultProxy>(relay->port, soak::FaultOptions{});
  }
  const int relayPortForServer = serverProxy ? serverProxy->port() : relay->port;
  const int relayPortForPlayers = clientProxy ? clientProxy->port() : relay->port;
  std::ofstream(o.work / "game.json") << json{
      {"threads", 2},
      {"relay", "127.0.0.1:" + std::to_string(relayPortForServer)},
      {"relaySecret", "soak-secret"},
      // The shipped grace before a waiter's pairing is announced: a waiter
      // on a poor link subscribes the lobby a few hundred ms after its
      // answer, and a shorter grace announces pairings it cannot hear yet.
      {"pairing",
       {{"waiterTtlSeconds", 60},
        {"lobbyGraceMs", 2000},
        {"pairingKeepSeconds", 20}}}}.dump();
  fs::create_directories(o.work / "game-data");
  Server game(o.gameServer,
              {"--config", (o.work / "game.json").string(), "--listen", "127.0.0.1:0", "--data-dir",
               (o.work / "game-data").string()},
              o.work / "game.log");

  std::vector<Player> players(static_cast<std::size_t>(2 * o.matches));
  for (std::size_t i = 0; i < players.size(); ++i)
    startPlayer(players[i], o, static_cast<int>(i + 1), relayPortForPlayers, game.port);
  std::cerr << "online-soak: " << players.size() << " processes, relay :" << relayPortForPlayers
            << ", game server :" << game.port << ", work " << o.work << "\n";

  const auto start = Clock::now();
  const auto end = start + std::chrono::milliseconds(static_cast<long long>(o.durationS * 1000));
  const std::string step = "frames " + std::to_string(o.frames) + "\ndump\n";
  int crashes = 0, stuck = 0, rounds = 0;
  long long maxFrame = 0;
  auto lastReport = start, lastRestart = start;
  // Each side's result, to be met by the other side's: (own, opponent) ->
  // whether it won, in the order they came.
  // `dropped`: the side gave the frame up because its own link did not come
  // back within the window.
  struct Side {
    bool won, dropped;
  };
  std::map<std::pair<std::string, std::string>, std::deque<Side>> openResults;
  int agreed = 0, disagreed = 0, bothDropped = 0;
  auto noteResult = [&](const std::string& self, const std::string& opponent, bool won, bool dropped = false) {
    auto other = openResults.find({opponent, self});
    if (other != openResults.end() && !other->second.empty()) {
      const Side them = other->second.front();
      other->second.pop_front();
      if (them.won != won)
        ++agreed;
      else if (!won && dropped && them.dropped)
        ++bothDropped;  // both links gone past the window: nobody won, on both sides
      else {
        ++disagreed;
        std::cerr << "online-soak: " << self << " and " << opponent << " both " << (won ? "won" : "lost") << "\n";
      }
      return;
    }
    openResults[{self, opponent}].push_back({won, dropped});
  };
  // Past the duration the soak stops opening tables and lets frames whose
  // other side has shown its result already finish theirs (at most this long).
  const auto drainEnd = end + std::chrono::seconds(90);
  auto resultsOpen = [&] {
    for (const auto& [k, v] : openResults)
      if (!v.empty()) return true;
    return false;
  };
  bool draining = false;
  while ((Clock::now() < end || (Clock::now() < drainEnd && resultsOpen())) && !stopRequested) {
    ++rounds;
    if (!draining && Clock::now() >= end) {
      draining = true;
      std::cerr << "online-soak: duration over; letting frames with one result shown finish\n";
    }
    if (o.faults && !draining && Clock::now() - lastRestart > std::chrono::milliseconds(static_cast<long long>(o.restartEveryS * 1000))) {
      lastRestart = Clock::now();
      relay.reset();
      relay = startRelay();
      clientProxy->setUpstream(relay->port);
      serverProxy->setUpstream(relay->port);
      std::cerr << "online-soak: relay restarted on :" << relay->port << "\n";
    }
    for (Player& p : players) {
      if (!p.alive) continue;
      std::string cmds = step;
      if (!p.started) {
        cmds = std::string("frames 300\n") + step;
        p.restarting = true;
      }
      p.started = true;
      if (!writeAll(p.to, cmds)) p.alive = false;
    }
    for (Player& p : players) {
      if (!p.alive) continue;
      std::string line;
      if (!readLine(p, line, Clock::now() + std::chrono::seconds(30))) {
        p.alive = false;
        ++crashes;
        std::cerr << "online-soak: process " << p.pid << " ended or hung\n";
        continue;
      }
      json d;
      try {
        d = json::parse(line);
      } catch (const json::exception&) {
        continue;
      }
      const long long frame = d.value("frame", 0LL);
      maxFrame = std::max(maxFrame, frame);
      if (p.restarting) {
        // Back in the menu: an alert still up (a late quit notice) is closed
        // first, then the online table is opened again.
        if (d["alert"].is_object() && d["alert"]["buttons"].is_array() && !d["alert"]["buttons"].empty()) {
          writeAll(p.to, "alert " + d["alert"]["buttons"][0].get<std::string>() + "\n");
        } else if (draining) {
          // No new searches once the duration is over.
        } else if (d["scene"] == "gameScene4" && d["state"].is_object() && d["state"]["result"].is_null()) {
          p.restarting = false;  // the table is open: searching
          p.roundsSinceOnline = -1;
        } else if (const std::string c = openStep(d, p.roundsSinceOnline); !c.empty()) {
          writeAll(p.to, c);
        }
        if (p.restarting) continue;
      }
      if (d["scene"] != "gameScene4" || !d["state"].is_object()) continue;
      const json& s = d["state"];
      // A name refused by the relay leaves the match without a result.
      if (d["alert"].is_object() && d["alert"]["title"] == "NAME IN USE") {
        ++p.nameRefusals;
        writeAll(p.to, "alert OK\nframes 60\n");
        p.restarting = true;
        continue;
      }
      // A pairing the opponent never joined ends without a frame.
      if (d["alert"].is_object() && d["alert"]["title"] == "NO OPPONENT") {
        ++p.neverJoined;
        writeAll(p.to, "alert OK\nframes 60\n");
        p.restarting = true;
        continue;
      }
      // Lost on time: the alert's OK tells the opponent and leaves; no result screen.
      if (d["alert"].is_object() && d["alert"]["title"] == "YOU LOSE") {
        ++p.lostOnTime;
        if (d["online"].is_object() && d["online"]["myMatchName"].is_string() &&
            d["online"]["matchPlayerName"].is_string())
          noteResult(d["online"]["myMatchName"].get<std::string>(), d["online"]["matchPlayerName"].get<std::string>(),
                     false);
        writeAll(p.to, "alert OK\nframes 60\n");
        p.restarting = true;
        continue;
      }
      p.desyncsNow = s["sync"]["desyncs"].get<int>();
      const std::string key = s["endOfShots"].dump() + s["userShots"].dump() + s["shotsReplayed"].dump() +
                              s["placements"].dump() + s["intro"].dump() + s["result"].dump();
      if (key != p.progressKey) {
        p.progressKey = key;
        p.lastProgressFrame = frame;
        p.stuckCounted = false;
      }
      const bool playing = s["intro"] == "done" && !s["result"].is_object();
      if (playing && !p.stuckCounted && (frame - p.lastProgressFrame) > static_cast<long long>(o.stuckS * 60)) {
        p.stuckCounted = true;
        ++stuck;
        std::cerr << "online-soak: process " << p.pid << " stuck at frame " << frame << "\n";
      }
      if (p.leaveAtFrame >= 0 && s["result"].is_object() &&
          (frame >= p.leaveAtFrame || s["stream"]["unacked"] == 0)) {
        // Then into the next search.
        p.leaveAtFrame = -1;
        writeAll(p.to, "goto menuScene\nframes 60\n");
        p.restarting = true;
        continue;
      }
      if (s["result"].is_object() && !p.resultSeen) {
        p.resultSeen = true;
        ++p.framesFinished;
        if (s["result"]["won"] == true) ++p.framesWon;
        p.desyncsDone += p.desyncsNow;
        p.desyncsNow = 0;
        p.syncsApplied += s["sync"]["applied"].get<int>();
        p.repairsDone += s["repairs"]["applied"].get<int>();
        p.resumesDone += s["resumes"]["applied"].get<int>();
        if (s["stream"].is_object()) p.resentDone += s["stream"].value("resent", 0);
        if (d["online"].is_object() && d["online"]["myMatchName"].is_string() &&
            d["online"]["matchPlayerName"].is_string())
          noteResult(d["online"]["myMatchName"].get<std::string>(), d["online"]["matchPlayerName"].get<std::string>(),
                     s["result"]["won"] == true, d["alert"].is_object() && d["alert"]["title"] == "CONNECTION LOST");
        p.leaveAtFrame = frame + 20 * 60;
      } else if (!s["result"].is_object()) {
        p.resultSeen = false;
      }
    }
    if (o.speed > 0) {
      const auto due =
          start + std::chrono::milliseconds(static_cast<long long>(rounds * o.frames * 1000.0 / 60.0 / o.speed));
      if (due > Clock::now()) std::this_thread::sleep_until(due);
    }
    if (Clock::now() - lastReport > std::chrono::seconds(30)) {
      lastReport = Clock::now();
      int won = 0, alive = 0;
      for (const Player& p : players) won += p.framesWon, alive += p.alive;
      std::cerr << "online-soak: " << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count()
                << " s, frames won " << won << ", alive " << alive << "\n";
    }
  }

  int finished = 0, won = 0, desyncs = 0, applied = 0, inPlay = 0, repairs = 0, resumes = 0, refusals = 0;
  int unmatched = 0, lostOnTime = 0, resent = 0, neverJoined = 0;
  for (const Player& p : players) lostOnTime += p.lostOnTime, resent += p.resentDone, neverJoined += p.neverJoined;
  for (const auto& [k, v] : openResults) {
    unmatched += static_cast<int>(v.size());
    for (const Side& side : v)
      std::cerr << "online-soak: " << k.first << (side.won ? " won" : " lost") << " against " << k.second
                << ", whose result was not seen\n";
  }
  for (Player& p : players) {
    repairs += p.repairsDone;
    resumes += p.resumesDone;
    refusals += p.nameRefusals;
    finished += p.framesFinished;
    won += p.framesWon;
    desyncs += p.desyncsDone + p.desyncsNow;
    applied += p.syncsApplied;
    if (p.alive) {
      kill(p.pid, SIGKILL);
      waitpid(p.pid, nullptr, 0);
    } else if (p.pid > 0) {
      int status = 0;
      waitpid(p.pid, &status, 0);
    }
  }
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  (void)inPlay;
  json report{{"matches", o.matches},
              {"names", o.guestNames ? "guest" : "saved"},
              {"processes", players.size()},
              {"seconds", secs},
              {"rounds", rounds},
              {"virtualSecondsMax", static_cast<double>(maxFrame) / 60.0},
              // Both devices count a decided frame; a frame is one win.
              {"framesFinished", won},
              {"resultsShown", finished},
              {"syncsAdopted", applied},
              {"desyncs", desyncs},
              {"stuckMatches", stuck},
              {"crashes", crashes}};
  if (o.faults) {
    report["faults"] = {{"relayRestarts", relayStarts - 1},
                        {"connections", clientProxy->connections()},
                        {"connectionsCut", clientProxy->drops()},
                        {"stalls", clientProxy->stalls()}};
    report["resultsAgreed"] = agreed;
    report["resultsDisagreed"] = disagreed;
    report["resultsBothLinksGone"] = bothDropped;
    report["resultsWithoutTheOtherSide"] = unmatched;
    report["repairs"] = repairs;
    report["resumes"] = resumes;
    report["nameRefusals"] = refusals;
    report["lostOnTime"] = lostOnTime;
    report["messagesSentAgain"] = resent;
    report["pairingsNeverJoined"] = neverJoined;
  }
  std::cout << report.dump() << "\n";
  return crashes == 0 ? 0 : 1;
}
