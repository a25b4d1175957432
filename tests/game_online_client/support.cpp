/*
 * Starts server binaries on loopback ports, drives client harnesses frame by frame, and plays HTTP
 * and relay peers from background threads. The relay starts before the game server, whose config
 * needs the relay's port. Harness clients advance when a test runs their frames, so waiting means
 * running frames until a condition holds or wall time runs out. The two fake peers share what they
 * received with the test thread under a mutex, and their destructors stop and join the thread
 * before closing its sockets.
 */
#include "support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>

extern char** environ;

namespace onlinetest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Returns once the child has printed its port on stdout, which a pipe carries here, and throws if
// that does not happen. Stderr goes to logFile.
ServerProcess::ServerProcess(const std::string& binary, std::vector<std::string> args, const fs::path& logFile) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  // O_TRUNC empties an existing log, so a restart that should keep the earlier output needs
  // another file name.
  posix_spawn_file_actions_addopen(&fa, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The program name must go in before the pointers are taken below: a later insert would move the
  // strings they point into.
  args.insert(args.begin(), binary);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid_, binary.c_str(), &fa, nullptr, argv.data(), environ);
  // The parent's copy of the write end is closed as well. While it stayed open, a child that died
  // early would never show up as end of file on the pipe.
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start " + binary);
  }
  // The "listening ADDR:PORT" line, waited for at most 10 s.
  std::string text;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (text.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    // Polling in 100 ms slices lets the loop look at the deadline even when the child prints
    // nothing.
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  std::smatch m;
  static const std::regex re("listening 127\\.0\\.0\\.1:([0-9]+)\\s*");
  const std::string first = text.substr(0, text.find('\n') + 1);
  if (!std::regex_match(first, m, re)) {
    // A constructor that throws gets no destructor call, so the child has to be ended here.
    kill();
    throw std::runtime_error(binary + " did not report its port: \"" + text + "\" (log " + logFile.string() + ")");
  }
  port_ = static_cast<std::uint16_t>(std::stoi(m[1]));
}

ServerProcess::~ServerProcess() { kill(); }

// Asks with SIGTERM, allows about 5 s, then forces the end with SIGKILL. The child is reaped
// either way, and a second call does nothing.
void ServerProcess::kill() {
  // Beyond making repeats harmless, this keeps -1 away from ::kill, where it would address every
  // process we may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  // Zero means the child still runs; its pid (reaped) or -1 (an error) ends the loop.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
}

// dir_ is declared before the processes, so it is destroyed after both have been stopped.
RealServers::RealServers() {
  data_ = dir_.path() / "data";
  fs::create_directories(data_);
  const fs::path relayConfig = dir_.path() / "relay.json";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the server reads it.
  std::ofstream(relayConfig) << json{
      {"threads", 1},
      {"serverSecret", "online-test-secret"},
      {"logLevel", "warn"}}.dump();
  relay_ = std::make_unique<ServerProcess>(
      POOL_RELAY_BIN, std::vector<std::string>{"--config", relayConfig.string(), "--listen", "127.0.0.1:0"},
      dir_.path() / "relay.log");
  const fs::path gameConfig = dir_.path() / "game.json";
  std::ofstream(gameConfig) << json{{"threads", 1},
                                    {"relay", "127.0.0.1:" + std::to_string(relay_->port())},
                                    {"relaySecret", "online-test-secret"},
                                    {"pairing",
                                     {{"waiterTtlSeconds", 60}, {"lobbyGraceMs", 300}, {"pairingKeepSeconds", 20}}}}
                                   .dump();
  game_ = std::make_unique<ServerProcess>(POOL_GAME_SERVER_BIN,
                                          std::vector<std::string>{"--config", gameConfig.string(), "--listen",
                                                                   "127.0.0.1:0", "--data-dir", data_.string()},
                                          dir_.path() / "game.log");
}

void RealServers::restartRelay(int downMs) {
  // The game server's config and existing clients hold this port, so the new relay has to listen
  // on it again.
  const std::uint16_t port = relay_->port();
  relay_->kill();
  // relay_ stays null during the pause, so relayPort() must not be called until the new process is
  // up.
  relay_.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(downMs));
  const fs::path relayConfig = dir_.path() / "relay.json";
  relay_ = std::make_unique<ServerProcess>(
      POOL_RELAY_BIN,
      std::vector<std::string>{"--config", relayConfig.string(), "--listen", "127.0.0.1:" + std::to_string(port)},
      dir_.path() / "relay2.log");
}

Harness::Harness(const std::string& gameUrl, std::uint16_t relayPort, std::string deviceId,
                 std::optional<std::string> userName, double lobbyRefreshMs) {
  // Ties the timers to the frame loop: they fire while frames run, not by wall time alone.
  loop.addStageHook(engine::FrameStage::Timers, [this](double) { timers.update(); });
  g.settings.gameServerUrl = gameUrl;
  g.settings.pushAppName = "Ravelpot";
  g.IP = "127.0.0.1";
  g.PORT = std::to_string(relayPort);
  g.myDeviceID = std::move(deviceId);
  g.existData.userName = std::move(userName);
  // Registered before the client exists, so events from its construction are recorded too.
  bus.addListener(std::string(game::online::CLIENT_EVENT), [this](const json& p) { events.push_back(p); });
  game::online::ClientHost host{loop,
                                bus,
                                timers,
                                http,
                                g,
                                [this](const std::string& l) { log.push_back(l); },
                                [this](std::int64_t, std::int64_t) { return nextRandom; }};
  host.lobbyRefreshMs = lobbyRefreshMs;
  client = std::make_unique<game::online::Client>(std::move(host));
}

// The client goes first, while the loop, bus, timers and HTTP client it was given still exist.
Harness::~Harness() { client.reset(); }

bool Harness::runUntil(const std::function<bool()>& pred, int realMs) { return runAllUntil({this}, pred, realMs); }

void Harness::frames(int n) {
  for (int i = 0; i < n; ++i) loop.runFrame();
}

bool runAllUntil(const std::vector<Harness*>& hs, const std::function<bool()>& pred, int realMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(realMs);
  // The condition is tested before the first frame, so one that already holds returns true without
  // running any.
  while (!pred()) {
    if (Clock::now() > deadline) return false;
    for (Harness* h : hs) h->frame();
    // Gives the servers real time to answer between rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::vector<json> Harness::eventsOf(std::string_view type) const {
  std::vector<json> out;
  for (const json& e : events)
    if (e.value("type", "") == type) out.push_back(e);
  return out;
}

bool Harness::logged(const std::string& text) const {
  for (const auto& l : log)
    if (l == text) return true;
  return false;
}

namespace {

// Port 0 lets the kernel choose a free port, which getsockname then reads back. A failed socket()
// surfaces as a bind failure.
int listenLoopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0)
    throw std::runtime_error("cannot listen on loopback");
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// Also true on hang-up or error, so the caller's next recv reports the end instead of waiting for
// data.
bool readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

}  // namespace

RecordingHttp::RecordingHttp(std::function<Reply(const Request&)> handler) : handler_(std::move(handler)) {
  // Listening starts before the thread, so port() is valid after construction and early
  // connections queue.
  listenFd_ = listenLoopback(port_);
  thread_ = std::thread([this] { serve(); });
}

RecordingHttp::~RecordingHttp() {
  // The thread sees the flag between connections, so the join may wait for a request in progress.
  stop_ = true;
  thread_.join();
  ::close(listenFd_);
}

std::vector<RecordingHttp::Request> RecordingHttp::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// Handles one connection at a time. A request cut short by the peer or the 5 s limit is still
// recorded and given to the handler.
void RecordingHttp::serve() {
  while (!stop_) {
    if (!readable(listenFd_, 50)) continue;
    const int c = ::accept(listenFd_, nullptr, nullptr);
    if (c < 0) continue;
    std::string in;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    std::size_t headEnd = std::string::npos;
    std::size_t need = 0;
    while (Clock::now() < deadline) {
      // The 4 is the blank line's "\r\n\r\n". With headEnd 80 and Content-Length 12, reading stops
      // at 96 bytes; without that header need stays 0.
      if (headEnd != std::string::npos && in.size() >= headEnd + 4 + need) break;
      if (!readable(c, 50)) continue;
      char buf[4096];
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<std::size_t>(n));
      if (headEnd == std::string::npos && (headEnd = in.find("\r\n\r\n")) != std::string::npos) {
        static const std::regex cl("\r\n[Cc]ontent-[Ll]ength: *([0-9]+)");
        std::smatch m;
        const std::string head = in.substr(0, headEnd);
        if (std::regex_search(head, m, cl)) need = std::stoul(m[1]);
      }
    }
    Request req;
    const std::string first = in.substr(0, in.find("\r\n"));
    // In "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
    // 4. A line with fewer than two spaces leaves both fields empty.
    const auto sp1 = first.find(' '), sp2 = first.rfind(' ');
    if (sp1 != std::string::npos && sp2 > sp1) {
      req.method = first.substr(0, sp1);
      req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    }
    if (headEnd != std::string::npos) req.body = in.substr(headEnd + 4);
    {
      // Recorded before the reply, so a client that has its answer finds the request in
      // requests(). The lock ends before the handler, which runs on this thread and may call
      // requests() itself.
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(req);
    }
    const Reply r = handler_(req);
    const std::string out = "HTTP/1.1 " + std::to_string(r.status) +
                            " X\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n" +
                            r.body;
    ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
    ::close(c);
  }
}

ScriptedRelay::ScriptedRelay() {
  listenFd_ = listenLoopback(port_);
  thread_ = std::thread([this] {
    // Read without the lock because this thread is the one that assigns clientFd_.
    while (!stop_ && clientFd_ < 0) {
      if (!readable(listenFd_, 20)) continue;
      const int c = ::accept(listenFd_, nullptr, nullptr);
      std::lock_guard<std::mutex> lock(mutex_);
      clientFd_ = c;
    }
    while (!stop_) {
      int fd;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        fd = clientFd_;
      }
      if (fd < 0 || !readable(fd, 20)) continue;
      char buf[4096];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) {
        // After the peer closes, the socket stays readable, and without this pause the loop would
        // spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buf, static_cast<std::size_t>(n));
      // As the real relay does in a match: every heartbeat is answered.
      const std::string keep = "cmd=keep\r\n";
      // Scans the accumulated bytes, so a heartbeat split across two reads is found once its rest
      // arrives. keepScan_ moves on even with answers switched off, so switching them on again
      // does not answer old ones.
      for (std::size_t at = received_.find(keep, keepScan_); at != std::string::npos;
           at = received_.find(keep, keepScan_)) {
        keepScan_ = at + keep.size();
        if (answerKeeps_) ::send(fd, "cmd=keep&res=1\r\n", 16, MSG_NOSIGNAL);
      }
    }
  });
}

ScriptedRelay::~ScriptedRelay() {
  stop_ = true;
  thread_.join();
  if (clientFd_ >= 0) ::close(clientFd_);
  ::close(listenFd_);
}

// A limit of 0 returns false without looking at the connection.
bool ScriptedRelay::waitConnected(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (clientFd_ >= 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Bytes sent before a client has connected are dropped, so call waitConnected() first.
void ScriptedRelay::send(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (clientFd_ >= 0) ::send(clientFd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void ScriptedRelay::closeClient() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Shutdown rather than close keeps the descriptor valid for the reading thread, whose recv then
  // reports the end.
  if (clientFd_ >= 0) ::shutdown(clientFd_, SHUT_RDWR);
}

std::string ScriptedRelay::received(const std::string& needle, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // An empty needle returns at once. On timeout the text comes back without the needle, so
      // callers must check for it; earlier bytes are kept and can match again.
      if (needle.empty() || received_.find(needle) != std::string::npos || Clock::now() > deadline) return received_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace onlinetest
