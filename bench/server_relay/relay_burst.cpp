// What one abusive connection does to everybody else: honest clients publish
// at a player's pace and time the round trip of their own publications while
// one connection sends a burst of subscribes (or name claims) as fast as the
// relay takes them. Prints one line of figures.
//
//   relay_burst --port P [--honest 64] [--rate 20] [--count 100000]
//               [--kind sub|name] [--baseline 3] [--limit 120]
//
// --kind sub subscribes "burst_" + i, --kind name claims "stat_burst" + i.
// The honest clients' p99 is taken over the burst and one second after it
// (the abuser's connection is closed then, which costs the relay too), the
// baseline over --baseline seconds before it. Bounded by --limit seconds.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "relay_burst: %s\n", why.c_str());
  std::exit(2);
}

int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) die("connect failed");
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool sendAll(int fd, const std::string& s) {
  std::size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

// Lines from a socket, waiting at most until `deadline`.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd) {}
  // 1: a line, 0: time-out, -1: closed.
  int next(std::string& line, Clock::time_point deadline) {
    for (;;) {
      auto lf = buf_.find('\n', pos_);
      if (lf != std::string::npos) {
        line.assign(buf_, pos_, lf - pos_);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos_ = lf + 1;
        if (pos_ > 65536) {
          buf_.erase(0, pos_);
          pos_ = 0;
        }
        return 1;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return 0;
      pollfd p{fd_, POLLIN, 0};
      int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
      if (r <= 0) continue;
      char tmp[65536];
      ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      buf_.append(tmp, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  std::string buf_;
  std::size_t pos_ = 0;
};

struct Sample {
  std::int64_t sentUs;
  std::int64_t rttUs;
  int client;
};

std::atomic<bool> gStop{false};
std::mutex gSamplesMutex;
std::vector<Sample> gSamples;
std::atomic<int> gHonestReady{0};
std::atomic<int> gHonestLost{0};

// One player: owns its name, follows its own game topic, publishes a
// time-stamped message `rate` times a second and times its echo.
void honest(int port, int index, double rate) {
  int fd = connectTo(port);
  Reader in(fd);
  std::string name = "honest" + std::to_string(index);
  if (!sendAll(fd, "cmd=subscribe&topic=stat_" + name + "\r\ncmd=subscribe&topic=snooker_" + name + "\r\n"))
    die("honest client could not subscribe");
  std::string line;
  int acks = 0;
  while (acks < 2) {
    if (in.next(line, Clock::now() + std::chrono::seconds(10)) != 1) die("honest client got no answer");
    if (line.rfind("cmd=subscribe&res=1", 0) == 0)
      ++acks;
    else
      die("honest client refused: " + line);
  }
  gHonestReady++;
  const std::string prefix = "cmd=publish&topic=snooker_" + name + "&message=";
  auto period = std::chrono::microseconds(static_cast<std::int64_t>(1e6 / rate));
  auto next = Clock::now() + period * index / 64;
  std::vector<Sample> mine;
  while (!gStop) {
    // Timed from when the message was due, not when it went out: a client
    // held up by a stalled relay would otherwise send (and time) less just
    // while it is held up.
    std::this_thread::sleep_until(next);
    std::int64_t due = std::chrono::duration_cast<std::chrono::microseconds>(next.time_since_epoch()).count();
    next += period;
    if (!sendAll(fd, prefix + "{\"state\":3,\"t\":" + std::to_string(due) + "}\r\n")) break;
    bool got = false;
    while (!got && !gStop) {
      int r = in.next(line, Clock::now() + std::chrono::seconds(30));
      if (r != 1) break;
      auto at = line.find("\"t\":");
      if (at == std::string::npos) continue;
      if (std::strtoll(line.c_str() + at + 4, nullptr, 10) == due) got = true;
    }
    if (!got) {
      if (!gStop) gHonestLost++;
      break;
    }
    mine.push_back({due, nowUs() - due, index});
  }
  ::close(fd);
  std::lock_guard lock(gSamplesMutex);
  gSamples.insert(gSamples.end(), mine.begin(), mine.end());
}

double percentile(std::vector<std::int64_t> v, double q) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())));
  return static_cast<double>(v[i]);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::fputs(
          "usage: relay_burst --port N [--honest 64] [--rate 20] [--count 100000] [--kind sub|name]\n"
          "                   [--baseline 3] [--limit 120]\n"
          "Honest clients' publish round trips while one connection bursts subscribes or name claims.\n",
          stdout);
      return 0;
    }
  int port = 0, honestCount = 64, count = 100000;
  double rate = 20, baseline = 3, limit = 120;
  std::string kind = "sub";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--port")
      port = std::stoi(v);
    else if (k == "--honest")
      honestCount = std::stoi(v);
    else if (k == "--rate")
      rate = std::stod(v);
    else if (k == "--count")
      count = std::stoi(v);
    else if (k == "--kind")
      kind = v;
    else if (k == "--baseline")
      baseline = std::stod(v);
    else if (k == "--limit")
      limit = std::stod(v);
    else
      die("unknown option " + k);
  }
  if (port <= 0) die("--port is needed");
  if (kind != "sub" && kind != "name") die("--kind must be sub or name");

  std::vector<std::thread> players;
  for (int i = 0; i < honestCount; ++i) players.emplace_back(honest, port, i, rate);
  auto readyBy = Clock::now() + std::chrono::seconds(30);
  while (gHonestReady < honestCount && Clock::now() < readyBy)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (gHonestReady < honestCount) die("honest clients did not get ready");

  std::this_thread::sleep_for(std::chrono::duration<double>(baseline));
  const std::int64_t burstStart = nowUs();
  const auto hardStop =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));

  // The abuser: one writer pushes every line, the reader counts the answers.
  int fd = connectTo(port);
  std::atomic<bool> cut{false};
  std::atomic<int> written{0};
  std::thread writer([&] {
    std::string chunk;
    for (int i = 0; i < count && !cut && Clock::now() < hardStop; ++i) {
      chunk += kind == "sub" ? "cmd=subscribe&topic=burst_" + std::to_string(i) + "\r\n"
                             : "cmd=subscribe&topic=stat_burst" + std::to_string(i) + "\r\n";
      if (chunk.size() >= 16384 || i + 1 == count) {
        if (!sendAll(fd, chunk)) break;
        written = i + 1;
        chunk.clear();
      }
    }
  });
  Reader in(fd);
  std::string line, lastError;
  int accepted = 0, refused = 0, answers = 0;
  for (;;) {
    int r = in.next(line, hardStop);
    if (r == -1) {
      cut = true;
      break;
    }
    if (r == 0) break;
    ++answers;
    if (line.rfind("cmd=subscribe&res=1", 0) == 0)
      ++accepted;
    else {
      ++refused;
      if (line.rfind("cmd=error", 0) == 0) lastError = line;
    }
    if (answers >= count) break;
  }
  const std::int64_t burstEnd = nowUs();
  writer.join();
  ::close(fd);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::int64_t windowEnd = nowUs();
  gStop = true;
  for (auto& t : players) t.join();

  std::vector<std::int64_t> before, during;
  std::vector<std::vector<std::int64_t>> perClient(static_cast<std::size_t>(honestCount));
  for (const Sample& s : gSamples) {
    if (s.sentUs < burstStart)
      before.push_back(s.rttUs);
    else if (s.sentUs < windowEnd) {
      during.push_back(s.rttUs);
      perClient[static_cast<std::size_t>(s.client)].push_back(s.rttUs);
    }
  }
  // The clients on the abuser's event loop fare worst; the overall figure
  // mixes them with the others.
  double worstP99 = -1;
  for (auto& v : perClient) worstP99 = std::max(worstP99, percentile(v, 0.99));
  std::printf(
      "kind=%s lines_written=%d accepted=%d refused=%d cut=%s burst_ms=%.0f last_error=%s | honest=%d rate=%g "
      "baseline_p99_us=%.0f burst_p50_us=%.0f burst_p99_us=%.0f worst_client_p99_us=%.0f burst_max_us=%.0f "
      "samples=%zu lost=%d\n",
      kind.c_str(), written.load(), accepted, refused, cut ? "yes" : "no", (burstEnd - burstStart) / 1000.0,
      lastError.empty() ? "-" : lastError.c_str(), honestCount, rate, percentile(before, 0.99),
      percentile(during, 0.50), percentile(during, 0.99), worstP99, percentile(during, 1.0), during.size(),
      gHonestLost.load());
  return gHonestLost == 0 ? 0 : 1;
}
