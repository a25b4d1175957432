/*
 * Gives the tests both sides of the game server's traffic within one process: HTTP and raw byte
 * clients towards the server, and a relay that the server connects to. The HTTP helpers block and
 * share one routine for a request and its response. The relay runs its own event loop on a thread
 * and passes the received lines to the test thread under a mutex. The fixture ties a server to a
 * temporary directory and a clock the test sets, and stops the server before either goes away.
 */
#include "test_support.h"

#include <sys/resource.h>

#include <random>

namespace testsupport {

namespace {
// The load tests hold a few thousand sockets (both ends in this process).
const bool kFileLimitRaised = [] {
  // This runs during static initialization, before main starts any test. A process may raise its
  // soft limit as far as the hard limit without extra rights.
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
  return true;
}();
}  // namespace

std::string enc(const std::string& v) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: isalnum is undefined for negative values, and the shift by 4 has
  // to give an index from 0 to 15. A space, 0x20, becomes %20, and a slash, 0x2F, becomes %2F.
  for (unsigned char c : v) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// Keys are copied as they are. The path "/a" with k = "x y" gives "/a?k=x%20y", and an empty query
// leaves the path unchanged.
std::string url(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query) {
  std::string out = path;
  char sep = '?';
  for (auto& [k, v] : query) {
    out += sep;
    out += k + "=" + enc(v);
    sep = '&';
  }
  return out;
}

namespace {

// The buffer has to stay with its socket, because a read may take in bytes beyond the current
// response. The body is sent for POST and ignored for other methods.
Answer exchange(tcp::socket& socket, beast::flat_buffer& buffer, const std::string& target, http::verb method,
                const std::string& body, bool keepAlive) {
  http::request<http::string_body> req{method, target, 11};
  req.set(http::field::host, "127.0.0.1");
  req.keep_alive(keepAlive);
  if (method == http::verb::post) {
    req.body() = body;
    // Sets Content-Length from the body, so it has to come after the body is assigned.
    req.prepare_payload();
  }
  http::write(socket, req);
  http::response_parser<http::string_body> parser;
  parser.body_limit(16 * 1024 * 1024);
  http::read(socket, buffer, parser);
  auto& res = parser.get();
  // A missing header gives an empty view, so allow is then an empty string.
  auto allow = res[http::field::allow];
  return Answer{static_cast<int>(res.result_int()), res.body(), std::string(allow.data(), allow.size())};
}

}  // namespace

// The io_context is never run, since each call on the socket blocks.
Answer request(uint16_t port, const std::string& target, http::verb method, const std::string& body) {
  net::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  beast::flat_buffer buffer;
  return exchange(socket, buffer, target, method, body, false);
}

Connection::Connection(uint16_t port) { socket_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port)); }

Answer Connection::get(const std::string& target) {
  return exchange(socket_, buffer_, target, http::verb::get, {}, true);
}

std::string rawExchange(uint16_t port, const std::string& bytes, std::chrono::milliseconds timeout, bool* closed) {
  net::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  std::string out;
  bool eof = false;
  // Writing and reading are both started before the loop runs, so a server that answers or closes
  // before taking all the bytes is still observed.
  net::async_write(socket, net::buffer(bytes), [](boost::system::error_code, std::size_t) {});
  std::array<char, 4096> chunk{};
  std::function<void()> readMore = [&] {
    socket.async_read_some(net::buffer(chunk), [&](boost::system::error_code ec, std::size_t n) {
      out.append(chunk.data(), n);
      // An error of any kind counts as closed, a reset as well as an orderly end.
      if (ec) {
        eof = true;
        return;
      }
      readMore();
    });
  };
  readMore();
  // Returns early once no operation is pending, or at the timeout with the read still open, in
  // which case eof stays false. The handlers use local variables, which works because they run
  // only inside this call.
  io.run_for(timeout);
  if (closed) *closed = eof;
  return out;
}

TempDir::TempDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() / ("game-server-test-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

RecordingRelay::RecordingRelay(std::string secret) : secret_(std::move(secret)) {
  tcp::endpoint ep(net::ip::make_address("127.0.0.1"), 0);
  acceptor_.open(ep.protocol());
  acceptor_.bind(ep);
  acceptor_.listen();
  // With port 0 the system picks a free port, which is known only after the bind. Listening starts
  // before the constructor returns, so clients can connect at once.
  port_ = acceptor_.local_endpoint().port();
  thread_ = std::thread([this] { serve(); });
}

RecordingRelay::~RecordingRelay() {
  stop_ = true;
  net::post(io_, [this] {
    boost::system::error_code ec;
    acceptor_.close(ec);
  });
  io_.stop();
  // The handlers use the mutex, the condition variable and the recorded lines, so the thread must
  // end before these members are destroyed.
  thread_.join();
}

void RecordingRelay::serve() {
  struct Peer {
    tcp::socket socket;
    net::streambuf buf;
    explicit Peer(net::io_context& io) : socket(io) {}
  };
  std::function<void()> acceptNext;
  // Each handler holds the shared pointer to its peer, which keeps the socket and buffer alive
  // while a read is pending. Both functions are captured by reference and outlive the loop, since
  // run is called in this same frame.
  std::function<void(std::shared_ptr<Peer>)> readNext = [&](std::shared_ptr<Peer> p) {
    net::async_read_until(p->socket, p->buf, '\n', [&, p](boost::system::error_code ec, std::size_t) {
      if (ec) return;
      // One read may bring in several lines; getline takes one, and the next read finds the others
      // in the buffer.
      std::istream is(&p->buf);
      std::string line;
      std::getline(is, line);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("cmd=auth&", 0) == 0) {
        {
          std::lock_guard lock(mutex_);
          auth_.push_back(line);
        }
        bool ok = line == "cmd=auth&secret=" + secret_;
        // The string is shared with the completion handler because the write may finish after this
        // scope ends.
        auto reply = std::make_shared<std::string>(ok ? "cmd=auth&res=1\r\n" : "cmd=auth&res=0\r\n");
        net::async_write(p->socket, net::buffer(*reply), [reply](boost::system::error_code, std::size_t) {});
        if (!ok) return;
      } else {
        std::lock_guard lock(mutex_);
        lines_.push_back({line, std::chrono::steady_clock::now()});
        cv_.notify_all();
      }
      readNext(p);
    });
  };
  acceptNext = [&] {
    auto p = std::make_shared<Peer>(io_);
    acceptor_.async_accept(p->socket, [&, p](boost::system::error_code ec) {
      if (ec) return;
      readNext(p);
      acceptNext();
    });
  };
  acceptNext();
  io_.run();
}

// Returns the whole record since the relay started, not just new lines, so n is a running total.
// After a timeout the result can be shorter than n.
std::vector<RecordingRelay::Line> RecordingRelay::waitFor(std::size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, timeout, [&] { return lines_.size() >= n; });
  return lines_;
}

std::vector<std::string> RecordingRelay::authLines() {
  std::lock_guard lock(mutex_);
  return auth_;
}

tcp::socket acceptLateRelayLink(net::io_context& io, uint16_t port, net::streambuf& buf) {
  tcp::acceptor acceptor(io);
  tcp::endpoint ep(net::ip::make_address("127.0.0.1"), port);
  acceptor.open(ep.protocol());
  // Has to be set between open and bind; it lets the bind succeed while old connections on this
  // port linger in TIME_WAIT.
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(ep);
  acceptor.listen();
  tcp::socket peer(io);
  acceptor.accept(peer);
  // Waits for the auth line before answering it, but does not consume it.
  net::read_until(peer, buf, '\n');
  net::write(peer, net::buffer(std::string("cmd=auth&res=1\r\n")));
  return peer;
}

server::game::GameServerConfig ServerFixture::testConfig() {
  server::game::GameServerConfig c;
  c.listenHost = "127.0.0.1";
  c.listenPort = 0;
  c.threads = 4;
  c.relayPort = 0;
  c.relaySecret = "test-secret";
  return c;
}

ServerFixture::ServerFixture(server::game::GameServerConfig config, uint16_t relayPort)
    : now_(std::make_shared<std::atomic<int64_t>>(1'700'000'000'000)) {
  // Replaces any directory the caller has configured, so fixtures never share data.
  config.dataDir = (dir_.path() / "data").string();
  if (relayPort) config.relayPort = relayPort;
  // The clock captures its own shared pointer instead of the fixture, so the counter lives as long
  // as the server can call it.
  auto now = now_;
  server_ = std::make_unique<server::game::GameServer>(config, [now] { return now->load(); });
  server_->start();
}

ServerFixture::~ServerFixture() { server_->stop(); }

}  // namespace testsupport
