// The relay's command handling, in process: each input line goes to one of
// three connections (a leading '1' or '2' picks the second or third;
// anything else the first), each a socket pair whose far end the relay
// serves as it serves a client that came through its listener. The relay must keep serving, close every
// connection whose client has finished, and write only well-formed lines:
// "cmd=" first, CR LF last, and no "&" inside a delivered message.
#include <cstddef>
#include <cstdint>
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
    server::log::setLevel(server::log::Level::Off);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<fuzz::Conn> conns[3];
  bool gone[3] = {false, false, false};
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
    if (!conns[k]) conns[k] = connect();
    std::string wire(line);
    wire += '\n';
    if (!conns[k]->send(wire)) gone[k] = true;
  }
  for (auto& c : conns) {
    if (!c) continue;
    c->shutdownWrite();
    // Generous: the fuzzer may share a loaded machine.
    if (!c->readToEnd(20000)) fuzz::fail("the relay kept a finished connection open");
    checkReplies(c->received());
  }
  return 0;
}
