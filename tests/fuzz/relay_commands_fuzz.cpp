// The relay's command handling, in process: each input line goes to one of
// three connections (a leading '1' or '2' picks the second or third;
// anything else the first), each a socket pair whose far end the relay
// serves as it serves a client that came through its listener. The relay must keep serving, close every
// connection whose client has finished, and write only well-formed lines:
// "cmd=" first, CR LF last, and no "&" inside a delivered message.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <sys/socket.h>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "common/log.h"
#include "fuzz_support.h"
#include "relay/relay_server.h"

namespace {

constexpr const char* kSecret = "fuzz-secret";

// Started once and left running: the process ends with the fuzzer.
struct Running {
  boost::asio::io_context ctx;
  std::unique_ptr<server::relay::RelayServer> relay;
  std::thread acceptLoop;
};
Running* running = nullptr;

server::relay::RelayServer& relay() {
  if (!running) {
    server::log::setLevel(std::getenv("FUZZ_RELAY_LOG") ? server::log::Level::Debug : server::log::Level::Off);
    running = new Running;
    server::relay::RelayConfig c;
    c.port = 0;
    c.threads = 1;
    c.serverSecret = kSecret;
    c.maxLineBytes = 256;  // small, so an over-long line is in reach
    c.outputSoftLimitBytes = 64 << 10;
    c.outputHardLimitBytes = 256 << 10;
    running->relay = std::make_unique<server::relay::RelayServer>(running->ctx, c);
    running->relay->start();
    running->acceptLoop = std::thread([] {
      auto guard = boost::asio::make_work_guard(running->ctx);
      running->ctx.run();
    });
  }
  return *running->relay;
}

// A connection the relay serves, from our end.
std::unique_ptr<fuzz::Conn> connect() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fuzz::fail("socketpair", std::to_string(errno));
  relay().adopt(ends[1]);
  return std::make_unique<fuzz::Conn>(ends[0]);
}

void checkReplies(std::string_view bytes) {
  while (true) {
    auto lf = bytes.find('\n');
    if (lf == std::string_view::npos) return;  // a rest cut by the close
    std::string_view line = bytes.substr(0, lf + 1);
    bytes.remove_prefix(lf + 1);
    fuzz::check(line.size() >= 2 && line[line.size() - 2] == '\r', "reply without CR LF", line);
    fuzz::check(line.substr(0, 4) == "cmd=", "reply without cmd first", line);
    if (line.substr(0, 12) == "cmd=publish&") {
      auto m = line.find("&message=");
      fuzz::check(m != std::string_view::npos, "publication without a message", line);
      fuzz::check(line.find('&', m + 1) == std::string_view::npos, "\"&\" inside a delivered message", line);
    }
  }
}

// The answer a connection's first line must get whatever follows it: a
// subscription to a plain topic (no name claimed, no token) is granted and
// answered before anything that may cut the connection. Empty for other
// first lines.
std::string firstAnswer(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  constexpr std::string_view kSubscribe = "cmd=subscribe&topic=";
  if (line.substr(0, kSubscribe.size()) != kSubscribe) return {};
  const std::string_view topic = line.substr(kSubscribe.size());
  if (topic.empty() || topic.size() > 64 || topic.substr(0, 5) == "stat_") return {};
  for (char c : topic)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return {};
  return "cmd=subscribe&res=1&topic=" + std::string(topic) + "\r\n";
}

// Reads until `bytes` have come or the relay has closed; false after `ms`.
bool readAtLeast(fuzz::Conn& c, std::size_t bytes, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (c.received().size() < bytes && !c.closedByPeer()) {
    if (std::chrono::steady_clock::now() > until) return false;
    pollfd p{c.fd(), POLLIN, 0};
    if (fuzz::pollRetrying(p, 100) > 0) {
      const std::size_t before = c.received().size();
      c.drain();
      if (c.received().size() == before && (p.revents & (POLLERR | POLLHUP))) return true;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<fuzz::Conn> conns[3];
  bool gone[3] = {false, false, false};
  std::string expected[3];
  while (!in.empty()) {
    auto lf = in.find('\n');
    std::string_view line = in.substr(0, lf);
    in = lf == std::string_view::npos ? std::string_view() : in.substr(lf + 1);
    int k = 0;
    if (!line.empty() && (line[0] == '1' || line[0] == '2')) {
      k = line[0] - '0';
      line.remove_prefix(1);
    }
    if (gone[k]) continue;
    if (!conns[k]) {
      conns[k] = connect();
      expected[k] = firstAnswer(line);
    }
    std::string wire(line);
    wire += '\n';
    if (!conns[k]->send(wire)) gone[k] = true;
  }
  for (int k = 0; k < 3; ++k) {
    auto& c = conns[k];
    if (!c) continue;
    // A client's end of the stream ends its connection at once, answers
    // still queued dropped: the first one is read before.
    if (!readAtLeast(*c, expected[k].size(), 20000)) fuzz::fail("the relay never answered the first subscription");
    c->shutdownWrite();
    // Generous: the fuzzer may share a loaded machine.
    if (!c->readToEnd(20000)) fuzz::fail("the relay kept a finished connection open");
    checkReplies(c->received());
    fuzz::check(c->received().compare(0, expected[k].size(), expected[k]) == 0, "the first subscription unanswered",
                c->received().substr(0, 200));
  }
  return 0;
}
