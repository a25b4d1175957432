/*
 * Serves HTTP/1.1 on one event loop per thread, turning each connection's bytes into handler calls
 * and answers. A Loop accepts sockets on its own io_context and hands each to a Session. The
 * Session reads a request, lets readOutcome sort it into request, refusal or silent close, calls
 * the handler, and writes what comes back through Respond before reading again. Limits and handler
 * are held by reference to the HttpServer's own members, so the server has to outlive its loops
 * and sessions. The calls go bind, start, stop.
 */
#include "http_server.h"
#include "http_reading.h"

#include <algorithm>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <chrono>
#include <optional>

#include "common/log.h"

namespace server::game {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using reuse_port = net::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;

std::optional<std::string> HttpRequest::param(const std::string& key) const {
  for (auto& [k, v] : query)
    if (k == key) return v;
  for (auto& [k, v] : form)
    if (k == key) return v;
  return std::nullopt;
}

HttpResponse textResponse(int status, std::string body) {
  return HttpResponse{status, "text/plain; charset=utf-8", std::move(body), {}};
}

HttpResponse jsonResponse(int status, std::string body) {
  return HttpResponse{status, "application/json", std::move(body), {}};
}

namespace {

// Returns -1 for a non-hex character, which percentDecode can tell from the valid digit 0.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Both digits must be present: "%4" gives 0 + 2 >= 2 and is refused, "%41" gives 2 < 3 and
      // becomes 4 * 16 + 1 = 65, 'A'.
      if (i + 2 >= in.size()) return std::nullopt;
      int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>> parseQuery(std::string_view in) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!in.empty()) {
    auto amp = in.find('&');
    std::string_view piece = in.substr(0, amp);
    in = amp == std::string_view::npos ? std::string_view() : in.substr(amp + 1);
    // Stray separators are skipped, so "a=1&&b=2&" gives just two pairs.
    if (piece.empty()) continue;
    // Splits at the first '=' and before decoding: "a=b=c" has the value "b=c", and an escaped %3D
    // or %26 stays data instead of acting as a separator.
    auto eq = piece.find('=');
    auto key = percentDecode(piece.substr(0, eq));
    auto value = percentDecode(eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1));
    if (!key || !value) return std::nullopt;
    out.emplace_back(std::move(*key), std::move(*value));
  }
  return out;
}

namespace {

const char* reasonOf(int status) {
  switch (status) {
    case 400:
      return "bad request";
    case 404:
      return "not found";
    case 405:
      return "method not allowed";
    case 408:
      return "request timeout";
    case 413:
      return "request body too large";
    case 414:
      return "request target too long";
    case 431:
      return "request header fields too large";
    default:
      return "error";
  }
}

}  // namespace

void applyLimits(RequestParser& parser, const HttpLimits& limits) {
  parser.header_limit(static_cast<std::uint32_t>(limits.maxHeaderBytes));
  parser.body_limit(limits.maxBodyBytes);
}

ReadOutcome readOutcome(beast::error_code ec, RequestParser& parser, const HttpLimits& limits) {
  ReadOutcome got;
  // Moves `got` out, so each use has to be returned at once. An empty body becomes the stock
  // phrase for the status plus a newline.
  auto refuse = [&got](int status, std::string body = {}) {
    got.kind = ReadOutcome::Kind::Refuse;
    got.status = status;
    got.body = body.empty() ? std::string(reasonOf(status)) + "\n" : std::move(body);
    return std::move(got);
  };
  // Tested before the category check below: end_of_stream is in the parser's own category and
  // would otherwise be answered with 400 when a peer merely ends an idle connection.
  if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::eof ||
      ec == net::error::connection_reset || ec == net::error::operation_aborted)
    return got;
  if (ec == http::error::header_limit) return refuse(431);
  if (ec == http::error::body_limit) return refuse(413);
  if (ec) {
    // bad_target only serves to name the category here: any remaining parser error gets 400, while
    // errors from other sources, such as the socket, end in Close.
    if (ec.category() == http::make_error_code(http::error::bad_target).category()) return refuse(400);
    return got;
  }
  auto& req = parser.get();
  // Measures the raw target, query included, before any decoding; a length equal to the limit
  // still passes.
  if (req.target().size() > limits.maxUrlBytes) return refuse(414);

  HttpRequest& in = got.request;
  in.method = std::string(req.method_string());
  std::string_view target(req.target().data(), req.target().size());
  auto qmark = target.find('?');
  // Cut at '?' before decoding, so an escaped %3F remains part of the path.
  auto path = percentDecode(target.substr(0, qmark));
  std::optional<std::vector<std::pair<std::string, std::string>>> query;
  query = parseQuery(qmark == std::string_view::npos ? std::string_view() : target.substr(qmark + 1));
  if (!path || !query) return refuse(400, "malformed percent-encoding\n");
  in.path = std::move(*path);
  in.query = std::move(*query);
  // Takes the body out of the parser, so the form parsing below reads in.body.
  in.body = std::move(req.body());
  auto ct = req[http::field::content_type];
  in.contentType = std::string(ct.data(), ct.size());
  auto ae = req[http::field::accept_encoding];
  in.acceptEncoding = std::string(ae.data(), ae.size());
  // A prefix match, so a trailing parameter such as "; charset=utf-8" still counts as a form.
  if (in.contentType.rfind("application/x-www-form-urlencoded", 0) == 0) {
    auto form = parseQuery(in.body);
    if (!form) return refuse(400, "malformed percent-encoding\n");
    in.form = std::move(*form);
  }
  got.kind = ReadOutcome::Kind::Request;
  got.keepAlive = req.keep_alive();
  got.version = req.version();
  return got;
}

WireResponse wireResponse(const HttpResponse& out, unsigned version, bool keepAlive) {
  WireResponse res;
  // Set before keep_alive, which chooses the Connection header by version: 1.1 persists by
  // default, 1.0 has to say so.
  res.version(version);
  res.result(static_cast<http::status>(out.status));
  res.set(http::field::server, "pool-game-server");
  res.set(http::field::content_type, out.contentType);
  if (!out.allow.empty()) res.set(http::field::allow, out.allow);
  // set() replaces, so an entry named like a field set above takes its place.
  for (const auto& [name, value] : out.headers) res.set(name, value);
  res.keep_alive(keepAlive);
  res.body() = out.body;
  // Derives Content-Length from the body, so it has to follow the body's assignment.
  res.prepare_payload();
  return res;
}

namespace {

// One connection, handling one request at a time. Each pending operation holds a shared_ptr to the
// session, as does the Respond given to the handler, so it lives until the last of them is gone.
// Its members need no lock because reads, writes and answers all run on the connection's loop.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const HttpLimits& limits, const HttpServer::Handler& handler)
      : stream_(std::move(socket)), limits_(limits), handler_(handler) {}

  void run() { readRequest(); }

 private:
  void readRequest() {
    // A Beast parser handles a single message, so each request gets a new one; buffer_ stays,
    // since it may already hold the start of the next request.
    parser_.emplace();
    applyLimits(*parser_, limits_);
    // One deadline for the whole read. After the first request it also covers the wait for the
    // next one to begin, hence the idle limit.
    stream_.expires_after(std::chrono::milliseconds(served_ ? limits_.idleTimeoutMs : limits_.readTimeoutMs));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    ReadOutcome got = readOutcome(ec, *parser_, limits_);
    if (got.kind == ReadOutcome::Kind::Close) return close();
    if (got.kind == ReadOutcome::Kind::Refuse) return fail(got.status, std::move(got.body));

    served_ = true;
    keepAlive_ = got.keepAlive;
    version_ = got.version;
    // Answers may come from another thread; passing the stream's executor brings the send back to
    // this loop.
    HttpServer::Respond respond([self = shared_from_this()](HttpResponse out) { self->send(out, self->version_); },
                                stream_.get_executor());
    try {
      handler_(std::move(got.request), std::move(respond));
    } catch (const std::exception& e) {
      server::log::error("game", "handler failed: ", e.what());
      send(textResponse(500, "internal error\n"), version_);
    }
  }

  void send(const HttpResponse& out, unsigned version) {
    // Kept in a member because async_write refers to the message until it completes.
    res_ = wireResponse(out, version, keepAlive_);
    stream_.expires_after(std::chrono::milliseconds(limits_.readTimeoutMs));
    http::async_write(stream_, res_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->close();
      if (!self->keepAlive_) return self->finish();
      self->readRequest();
    });
  }

  // Answers a request that can't be served and closes the connection.
  void fail(int status, std::string body) {
    keepAlive_ = false;
    // Answers as HTTP/1.1, since a request that failed to parse may have no usable version.
    send(textResponse(status, std::move(body)), 11);
  }

  // Half-closes and drains briefly, so the peer reads our answer instead of
  // a reset caused by request bytes we never read.
  void finish() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    // Set once for the whole drain, not per read, so a peer that keeps trickling bytes gets one
    // second in total.
    stream_.expires_after(std::chrono::milliseconds(1000));
    drain();
  }

  void drain() {
    stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->drained_ += n;
      // Ends on the peer's close, on the deadline, or after more than 1 MiB (1 << 20 bytes) thrown
      // away.
      if (ec || self->drained_ > (1u << 20)) return self->close();
      self->drain();
    });
  }

  void close() {
    beast::error_code ec;
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> res_;
  const HttpLimits& limits_;
  const HttpServer::Handler& handler_;
  bool served_ = false;
  bool keepAlive_ = false;
  unsigned version_ = 11;
  std::array<char, 4096> scratch_{};
  std::size_t drained_ = 0;
};

}  // namespace

// One thread's acceptor and its retry timer. Callbacks capture a plain `this`, so a Loop must stay
// in place while its context can run.
struct HttpServer::Loop {
  Loop(net::io_context& ctx, const HttpLimits& limits, const Handler& handler)
      : ctx(ctx), acceptor(ctx), retry(ctx), limits(limits), handler(handler) {}

  void accept() {
    acceptor.async_accept(ctx, [this](beast::error_code ec, tcp::socket socket) {
      // A closed acceptor ends the chain here; retrying would go on forever during shutdown.
      if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
      if (ec) {
        // Out of descriptors or similar: back off instead of spinning.
        retry.expires_after(std::chrono::milliseconds(50));
        retry.async_wait([this](beast::error_code e) {
          if (!e) accept();
        });
        return;
      }
      beast::error_code ignore;
      // Sends small answers without waiting to coalesce them; failure is harmless, so the error is
      // dropped.
      socket.set_option(tcp::no_delay(true), ignore);
      std::make_shared<Session>(std::move(socket), limits, handler)->run();
      accept();
    });
  }

  net::io_context& ctx;
  tcp::acceptor acceptor;
  net::steady_timer retry;
  const HttpLimits& limits;
  const Handler& handler;
};

void HttpServer::Respond::operator()(HttpResponse out) const {
  if (!loop_) return send_(std::move(out));
  // Inline when already on this connection's loop, else queued to it.
  net::dispatch(loop_, [send = send_, out = std::move(out)]() mutable { send(std::move(out)); });
}

// Groups answers by executor, then posts one task per group: five answers over two loops make two
// posts. Order within a loop is kept. Answers without a loop are sent right here.
void HttpServer::Respond::all(std::vector<std::pair<Respond, HttpResponse>> answers) {
  std::vector<std::pair<net::any_io_executor, std::vector<std::pair<Respond, HttpResponse>>>> byLoop;
  for (auto& a : answers) {
    if (!a.first.loop_) {
      a.first.send_(std::move(a.second));
      continue;
    }
    auto it = std::find_if(byLoop.begin(), byLoop.end(), [&](auto& g) { return g.first == a.first.loop_; });
    if (it == byLoop.end()) {
      byLoop.emplace_back(a.first.loop_, std::vector<std::pair<Respond, HttpResponse>>());
      // emplace_back may move the storage, so the iterator is taken again.
      it = byLoop.end() - 1;
    }
    it->second.push_back(std::move(a));
  }
  // Queued even to the caller's own loop: the caller (a writer, with
  // other writes waiting behind it) does not stop to send them itself.
  for (auto& [loop, group] : byLoop)
    net::post(loop, [group = std::move(group)]() mutable {
      for (auto& [r, out] : group) r.send_(std::move(out));
    });
}

HttpServer::HttpServer(int threads, HttpLimits limits, Handler handler)
    : limits_(limits), handler_(std::move(handler)) {
  // Zero or less means one loop per hardware thread; hardware_concurrency may itself report 0,
  // hence the floor of 1.
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int i = 0; i < threads; ++i) {
    contexts_.push_back(std::make_unique<net::io_context>(1));
    loops_.push_back(std::make_unique<Loop>(*contexts_.back(), limits_, handler_));
  }
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::bind(const std::string& host, uint16_t port) {
  auto addr = net::ip::make_address(host);
  host_ = host;
  for (auto& loop : loops_) {
    tcp::endpoint ep(addr, port);
    loop->acceptor.open(ep.protocol());
    loop->acceptor.set_option(tcp::acceptor::reuse_address(true));
    // Lets every loop bind the same port, with the kernel spreading connections among them; it has
    // to be set before bind.
    loop->acceptor.set_option(reuse_port(true));
    loop->acceptor.bind(ep);
    loop->acceptor.listen(net::socket_base::max_listen_connections);
    // With port 0 the first acceptor gets a free port, and reading it back makes the remaining
    // loops bind that same one.
    port = loop->acceptor.local_endpoint().port();
  }
  port_ = port;
}

void HttpServer::start() {
  if (running_.exchange(true)) return;
  for (std::size_t i = 0; i < loops_.size(); ++i) {
    // Queued before the thread exists, so nothing else touches the acceptor yet. It must already
    // be bound: on an unopened one the accept chain ends at once.
    loops_[i]->accept();
    threads_.emplace_back([ctx = contexts_[i].get()] {
      // Keeps run() from returning when the loop has nothing pending.
      auto guard = net::make_work_guard(*ctx);
      ctx->run();
    });
  }
}

void HttpServer::stop() {
  if (!running_.exchange(false)) return;
  // Stopping makes each run() return; only after the joins are the acceptors closed, when no loop
  // thread can be using them. Calling this from a loop thread would make it join itself.
  for (auto& ctx : contexts_) ctx->stop();
  for (auto& t : threads_) t.join();
  threads_.clear();
  for (auto& loop : loops_) {
    beast::error_code ec;
    loop->acceptor.close(ec);
  }
}

}  // namespace server::game
