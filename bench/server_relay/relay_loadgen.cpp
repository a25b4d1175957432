// Load generator for the relay benchmark. Speaks the relay's line protocol
// (over TCP, or over WebSocket a text frame a line as the browser build does)
// or Redis's RESP, so the servers get the same load.
//
//   relay_loadgen pairs --proto relay|websocket|redis --port P [--pairs 1000] [--window 4]
//                 [--seconds 10] [--warmup 2] [--threads 4] [--pad 64] [--rate 0]
//     Each pair of clients exchanges game-like messages on their game topics.
//     --rate 0: closed loop, each client keeps --window messages in flight (a
//     receipt triggers the next publication); --rate N: each client publishes
//     N messages a second. Prints one line of figures.
//   relay_loadgen idle --proto relay|websocket|redis --port P [--conns 10000]
//     Opens --conns connections, each subscribed to the lobby topic, prints
//     "ready" and holds them until its standard input closes.
//   relay_loadgen free-port
//     Prints a free loopback port.
// Bounded: every run stops by itself after its warm-up and measuring time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <deque>
#include <optional>
#include <utility>  // before Boost 1.74's asio, which uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using error_code = boost::system::error_code;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Steady clock, so a difference between two readings can't go negative when the wall clock is set.
// The epoch is arbitrary, which is fine because the stamps are written and read back in this same
// process.
std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Defaults apply to whatever the command line leaves out. A rate of 0 selects the closed loop,
// where window counts; a rate above 0 switches to timers and window is not used.
struct Options {
  std::string mode;
  std::string proto = "relay";
  int port = 0;
  int pairs = 1000;
  int window = 4;
  double seconds = 10;
  double warmup = 2;
  int threads = 4;
  int pad = 64;
  double rate = 0;
  int conns = 10000;
};

[[noreturn]] void usage(const std::string& why) {
  std::fprintf(stderr, "relay_loadgen: %s\n", why.c_str());
  std::exit(2);
}

// Options come as name and value pairs from argv[2] on, hence the step of two. A name without a
// value or an unknown name exits with code 2 through usage.
Options parse(int argc, char** argv) {
  if (argc < 2) usage("no mode");
  Options o;
  o.mode = argv[1];
  for (int i = 2; i < argc; i += 2) {
    std::string k = argv[i];
    if (i + 1 >= argc) usage("missing value for " + k);
    std::string v = argv[i + 1];
    if (k == "--proto")
      o.proto = v;
    else if (k == "--port")
      o.port = std::stoi(v);
    else if (k == "--pairs")
      o.pairs = std::stoi(v);
    else if (k == "--window")
      o.window = std::stoi(v);
    else if (k == "--seconds")
      o.seconds = std::stod(v);
    else if (k == "--warmup")
      o.warmup = std::stod(v);
    else if (k == "--threads")
      o.threads = std::stoi(v);
    else if (k == "--pad")
      o.pad = std::stoi(v);
    else if (k == "--rate")
      o.rate = std::stod(v);
    else if (k == "--conns")
      o.conns = std::stoi(v);
    else
      usage("unknown option " + k);
  }
  // Later code compares proto only with "redis" and "websocket" and takes everything else as the
  // plain line protocol, so a misspelt name has to be stopped here.
  if (o.proto != "relay" && o.proto != "websocket" && o.proto != "redis")
    usage("--proto must be relay, websocket or redis");
  return o;
}

// Latency histogram in microseconds, one per thread.
struct Stats {
  static constexpr std::size_t kBuckets = 1'000'000;  // 1 us resolution up to 1 s
  // One slot more than kBuckets: the last one gathers every latency of a second or longer.
  std::vector<std::uint32_t> hist = std::vector<std::uint32_t>(kBuckets + 1);
  std::uint64_t delivered = 0;
  std::uint64_t errors = 0;
  // 1234567 ns becomes 1234 us and lands in bucket 1234; a negative value goes to bucket 0. There
  // is no lock because each Stats is written by one io thread only and is read after that thread
  // has been joined.
  void record(std::int64_t ns) {
    std::int64_t us = ns / 1000;
    hist[static_cast<std::size_t>(std::clamp<std::int64_t>(us, 0, kBuckets))]++;
    ++delivered;
  }
};

// Set around the measured period only, so deliveries during the warm-up and the final drain stay
// out of the figures.
std::atomic<bool> gMeasuring{false};
// Keeps both kinds of load going: the closed loop checks it on every receipt and the timers on
// every tick, so clearing it lets the traffic die out.
std::atomic<bool> gSending{false};
// Subscriptions confirmed so far, raised by the io threads and polled by the main thread before
// any load starts.
std::atomic<int> gReady{0};

// One TCP connection with a line or RESP reader and a two-buffer writer;
// or a WebSocket one, each line out its own text frame and each frame in
// read as a line.
class Conn : public std::enable_shared_from_this<Conn> {
 public:
  using OnData = std::function<std::size_t(const char* data, std::size_t size)>;  // returns bytes consumed
  Conn(asio::io_context& io) : sock_(io), rbuf_(16384) {}
  tcp::socket& socket() { return sock_; }
  // Moves the connected socket into the WebSocket stream and does a blocking handshake, which
  // throws on failure. Call it before start and write, since both choose their path by whether ws_
  // is set, and don't use socket() afterwards.
  void upgrade(int port) {
    ws_.emplace(std::move(sock_));
    ws_->text(true);
    ws_->handshake("127.0.0.1:" + std::to_string(port), "/");
  }
  // The callback has to be in place before the first read is queued. The object must already be
  // owned by a shared_ptr, because read calls shared_from_this.
  void start(OnData onData) {
    onData_ = std::move(onData);
    read();
  }
  // Queues the bytes and returns at once. Nothing here is locked, so call it on the thread that
  // runs the io_context, or before that thread starts.
  void write(std::string_view bytes) {
    if (ws_) {
      // Cuts the text at each CRLF and drops the terminator, as the frame itself marks the end.
      // "a\r\nb\r\n" gives the frames "a" and "b": the first ends at 1, the next starts at 3, and
      // the position then reaches 6 and stops without an empty frame.
      for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find("\r\n", at);
        if (end == std::string_view::npos) end = bytes.size();
        frames_.emplace_back(bytes.substr(at, end - at));
        at = end + 2;
      }
    } else {
      pending_.append(bytes);
    }
    // Only one asynchronous write may be outstanding on a stream. While one is, the new bytes just
    // wait and its completion handler picks them up.
    if (!writing_) flushWrite();
  }

 private:
  // Keeps exactly one read pending by queuing the next from the handler. The captured shared_ptr
  // keeps the connection alive meanwhile; an error ends the chain.
  void read() {
    if (ws_) {
      ws_->async_read(frame_, [self = shared_from_this()](error_code ec, std::size_t) {
        if (ec) return;
        auto d = self->frame_.cdata();
        self->in_.append(static_cast<const char*>(d.data()), d.size());
        // Frames arrive without a line end, so one is added for the callbacks, which split on the
        // newline.
        self->in_.push_back('\n');
        // Beast appends to this buffer, so without emptying it the next read would deliver the old
        // frame again.
        self->frame_.consume(self->frame_.size());
        self->deliver();
        self->read();
      });
      return;
    }
    sock_.async_read_some(asio::buffer(rbuf_), [self = shared_from_this()](error_code ec, std::size_t n) {
      if (ec) return;
      self->in_.append(self->rbuf_.data(), n);
      self->deliver();
      self->read();
    });
  }
  // Hands over everything gathered so far and removes what the callback used. With "a\nb" the
  // callback returns 2 and "b" waits for the rest of its line. Views into the data end with the
  // erase.
  void deliver() {
    std::size_t used = onData_(in_.data(), in_.size());
    in_.erase(0, used);
  }
  void flushWrite() {
    if (ws_) {
      if (frames_.empty()) return;
      writing_ = true;
      ws_->async_write(asio::buffer(frames_.front()), [self = shared_from_this()](error_code ec, std::size_t) {
        self->writing_ = false;
        if (ec) return;
        // The frame is dropped only after its write completes, because the write reads the string
        // in place. Appending to the back of a deque leaves references to the front element valid,
        // so write may add frames meanwhile.
        self->frames_.pop_front();
        self->flushWrite();
      });
      return;
    }
    if (pending_.empty()) return;
    // flight_ must stay unchanged until the write completes, so new bytes collect in pending_. All
    // that gathered during one write goes out together in the next; the clear discards the batch
    // already sent.
    flight_.swap(pending_);
    pending_.clear();
    writing_ = true;
    asio::async_write(sock_, asio::buffer(flight_), [self = shared_from_this()](error_code ec, std::size_t) {
      self->writing_ = false;
      if (ec) return;
      self->flushWrite();
    });
  }
  tcp::socket sock_;
  std::optional<websocket::stream<tcp::socket>> ws_;
  boost::beast::flat_buffer frame_;
  std::deque<std::string> frames_;
  std::vector<char> rbuf_;
  std::string in_, pending_, flight_;
  bool writing_ = false;
  OnData onData_;
};

tcp::endpoint target(int port) {
  return tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
}

// Set once in main before any connection is made, then only read.
bool gWebSocket = false;

// Connects synchronously and throws on failure, which main reports.
std::shared_ptr<Conn> connectTo(asio::io_context& io, int port) {
  auto c = std::make_shared<Conn>(io);
  c->socket().connect(target(port));
  // Turns off Nagle's algorithm, which could hold back small messages and so add to the measured
  // latency. It has to happen before the upgrade moves the socket away.
  c->socket().set_option(tcp::no_delay(true));
  if (gWebSocket) c->upgrade(port);
  return c;
}

std::string bulk(std::string_view s) { return "$" + std::to_string(s.size()) + "\r\n" + std::string(s) + "\r\n"; }
// Builds a command as an array of bulk strings: SUBSCRIBE with topic t becomes
// "*2\r\n$9\r\nSUBSCRIBE\r\n$1\r\nt\r\n". Lengths are explicit, so the JSON payload needs no
// escaping.
std::string resp(std::initializer_list<std::string_view> parts) {
  std::string out = "*" + std::to_string(parts.size()) + "\r\n";
  for (auto p : parts) out += bulk(p);
  return out;
}

// Parses one RESP value at `p`; returns bytes used (0: incomplete). For an
// array of bulk strings, `first` and `last` get its first and last element.
std::size_t parseResp(const char* p, std::size_t n, std::string_view& first, std::string_view& last) {
  auto lineEnd = [&](std::size_t from) -> std::size_t {
    // Stops one byte early so that a lone CR at the end of the data counts as incomplete.
    for (std::size_t i = from; i + 1 < n; ++i)
      if (p[i] == '\r' && p[i + 1] == '\n') return i;
    return std::string::npos;
  };
  std::size_t e = lineEnd(0);
  if (e == std::string::npos) return 0;
  char type = p[0];
  long long v = std::strtoll(p + 1, nullptr, 10);
  // These types fit on one line and leave first and last untouched, so an integer inside an array
  // yields an empty element.
  if (type == '+' || type == '-' || type == ':') return e + 2;
  if (type == '$') {
    // A null bulk string has no body, only its length line.
    if (v < 0) return e + 2;
    // Header line, body and closing CRLF: for "$5\r\nhello\r\n" e is 2, so need is 2 + 2 + 5 + 2 =
    // 11.
    std::size_t need = e + 2 + static_cast<std::size_t>(v) + 2;
    if (n < need) return 0;
    last = std::string_view(p + e + 2, static_cast<std::size_t>(v));
    return need;
  }
  if (type == '*') {
    std::size_t used = e + 2;
    // Elements are parsed recursively. If one is incomplete the whole array returns 0 and is
    // parsed again from its start once more bytes arrive. A count of zero or below uses just the
    // header line.
    for (long long i = 0; i < v; ++i) {
      std::string_view f, l;
      std::size_t u = parseResp(p + used, n - used, f, l);
      if (u == 0) return 0;
      if (i == 0) first = l;
      last = l;
      used += u;
    }
    return used;
  }
  return e + 2;  // unknown: skip the line
}

// Reads the send time that message() wrote; -1 when there is none. The 4 skips the characters of
// the key, and strtoll stops at the comma after the number.
std::int64_t stampOf(std::string_view payload) {
  auto at = payload.find("\"t\":");
  if (at == std::string_view::npos) return -1;
  return std::strtoll(payload.data() + at + 4, nullptr, 10);
}

struct Client {
  int self = 0, partner = 0;
  std::string selfTopic;
  std::shared_ptr<Conn> sub, pub;  // the same connection for the relay
  std::uint64_t seq = 0;
  std::string padding;
  bool redis = false;
  Stats* stats = nullptr;
  asio::steady_timer* timer = nullptr;

  // The stamp is taken when the text is built, so the latency includes any wait in the
  // connection's own write queue.
  std::string message() {
    std::string m = "{\"state\":3,\"seq\":" + std::to_string(seq++) + ",\"t\":" + std::to_string(nowNs()) +
                    ",\"data\":{\"r\":-172.5,\"xForce\":-2.4,\"yForce\":0.31,\"ctX\":0,\"ctY\":0,\"pad\":\"" + padding +
                    "\"}}";
    if (redis) return resp({"PUBLISH", selfTopic, m});
    return "cmd=publish&topic=" + selfTopic + "&message=" + m + "\r\n";
  }
  void publishOne() { pub->write(message()); }
  // Handles a message from the partner, whose stamp comes from the same clock. In the closed loop
  // each receipt releases one publication, so a pair keeps twice the window in flight: 8 messages
  // with a window of 4.
  void received(std::string_view payload) {
    std::int64_t t = stampOf(payload);
    if (gMeasuring.load(std::memory_order_relaxed) && t > 0) stats->record(nowNs() - t);
    if (timer == nullptr && gSending.load(std::memory_order_relaxed)) publishOne();  // closed loop
  }
};

int runPairs(const Options& o) {
  const bool redis = o.proto == "redis";
  std::vector<std::unique_ptr<asio::io_context>> ios;
  std::vector<Stats> stats(static_cast<std::size_t>(o.threads));
  // One context per thread, and each client stays on one of them, so clients, connections and
  // histograms need no locks.
  for (int i = 0; i < o.threads; ++i) ios.push_back(std::make_unique<asio::io_context>(1));
  const int clients = o.pairs * 2;
  // Sized once and never resized, because the callbacks hold references to its elements.
  std::vector<Client> cs(static_cast<std::size_t>(clients));
  std::vector<std::unique_ptr<asio::steady_timer>> timers;
  // A Redis client subscribes to one topic, the others to two; 1000 pairs wait for 2000 or 4000
  // confirmations.
  const int expectedReady = redis ? clients : clients * 2;

  for (int i = 0; i < clients; ++i) {
    Client& c = cs[static_cast<std::size_t>(i)];
    std::size_t t = static_cast<std::size_t>(i % o.threads);
    asio::io_context& io = *ios[t];
    c.self = i;
    // Flipping the lowest bit pairs 0 with 1, 2 with 3 and so on.
    c.partner = i ^ 1;
    c.selfTopic = "snooker_c" + std::to_string(i);
    c.redis = redis;
    c.stats = &stats[t];
    c.padding.assign(static_cast<std::size_t>(o.pad), 'x');
    if (o.rate > 0) {
      timers.push_back(std::make_unique<asio::steady_timer>(io));
      c.timer = timers.back().get();
    }
    std::string partnerTopic = "snooker_c" + std::to_string(c.partner);
    c.sub = connectTo(io, o.port);
    if (redis) {
      // In RESP2 a subscribed connection can't issue PUBLISH, so publications need a second one.
      c.pub = connectTo(io, o.port);
      c.sub->start([&c, st = &stats[t]](const char* p, std::size_t n) {
        std::size_t used = 0;
        for (;;) {
          std::string_view first, last;
          std::size_t u = parseResp(p + used, n - used, first, last);
          if (u == 0) break;
          used += u;
          if (first == "message")
            c.received(last);
          else if (first == "subscribe")
            gReady++;
          else
            st->errors++;
        }
        return used;
      });
      c.pub->start([st = &stats[t]](const char* p, std::size_t n) {
        std::size_t used = 0;
        for (;;) {
          std::string_view f, l;
          std::size_t u = parseResp(p + used, n - used, f, l);
          if (u == 0) break;
          // Looks at the type byte before used moves on. Other replies to PUBLISH are read just to
          // empty the stream.
          if (p[used] == '-') st->errors++;
          used += u;
        }
        return used;
      });
      c.sub->write(resp({"SUBSCRIBE", partnerTopic}));
    } else {
      c.pub = c.sub;
      c.sub->start([&c, st = &stats[t]](const char* p, std::size_t n) {
        std::size_t used = 0;
        for (;;) {
          const void* lf = std::memchr(p + used, '\n', n - used);
          if (!lf) break;
          std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - p);
          std::string_view line(p + used, end - used);
          used = end + 1;
          if (line.rfind("cmd=publish", 0) == 0) {
            auto m = line.find("&message=");
            // 9 is the length of "&message=". Over TCP the view still ends in a CR, which the
            // stamp parser never reaches.
            if (m != std::string_view::npos) c.received(line.substr(m + 9));
          } else if (line.rfind("cmd=subscribe&res=1", 0) == 0) {
            gReady++;
          } else {
            st->errors++;
          }
        }
        return used;
      });
      // Own the name first, then follow the partner's game topic, as the app does.
      c.sub->write("cmd=subscribe&topic=stat_c" + std::to_string(i) + "\r\ncmd=subscribe&topic=" + partnerTopic +
                   "\r\n");
    }
  }
  std::vector<std::thread> threads;
  for (auto& io : ios)
    threads.emplace_back([&io] {
      // Keeps run() from returning should the context run out of pending work.
      auto guard = asio::make_work_guard(*io);
      io->run();
    });
  auto deadline = Clock::now() + std::chrono::seconds(30);
  while (gReady.load() < expectedReady && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (gReady.load() < expectedReady) {
    std::fprintf(stderr, "only %d of %d subscriptions confirmed\n", gReady.load(), expectedReady);
    // The io threads are still running, and destroying a joinable std::thread would terminate the
    // program; _Exit skips destructors.
    std::_Exit(1);
  }

  gSending = true;  // before the first publication: receipts then trigger the next
  for (int i = 0; i < clients; ++i) {
    Client& c = cs[static_cast<std::size_t>(i)];
    asio::io_context& io = *ios[static_cast<std::size_t>(i % o.threads)];
    if (o.rate > 0) {
      // 50 messages a second give 20,000,000 ns between ticks.
      auto period = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / o.rate));
      // Spread the clients' phases over one period.
      auto first = Clock::now() + period * i / clients;
      auto tick = std::make_shared<std::function<void(Clock::time_point)>>();
      *tick = [&c, period, tick](Clock::time_point at) {
        // Each expiry is the previous due time plus the period, not the current time plus the
        // period, so delays don't add up and a late client catches up to its rate.
        c.timer->expires_at(at);
        c.timer->async_wait([&c, period, tick, at](error_code ec) {
          if (ec || !gSending) return;
          c.publishOne();
          (*tick)(at + period);
        });
      };
      // Posted so that the timer and the connection are touched only on the client's io thread.
      asio::post(io, [tick, first] { (*tick)(first); });
    } else {
      // Fills the window once; after that receipts keep it full.
      asio::post(io, [&c, w = o.window] {
        for (int k = 0; k < w; ++k) c.publishOne();
      });
    }
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(o.warmup));
  gMeasuring = true;
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  gMeasuring = false;
  // Uses the time that really passed, as a sleep may overrun.
  double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  gSending = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // stop() ends run() despite the work guard, and the joins make the histograms safe to read from
  // here.
  for (auto& io : ios) io->stop();
  for (auto& t : threads) t.join();

  Stats all;
  for (auto& s : stats) {
    all.delivered += s.delivered;
    all.errors += s.errors;
    for (std::size_t b = 0; b <= Stats::kBuckets; ++b) all.hist[b] += s.hist[b];
  }
  // Walks the buckets until the running count exceeds the wanted rank: with 1000 deliveries and q
  // 0.5 it returns the bucket of the 501st smallest. With no deliveries it falls through to the
  // top bucket's value.
  auto pct = [&](double q) -> double {
    std::uint64_t want = static_cast<std::uint64_t>(q * static_cast<double>(all.delivered));
    std::uint64_t acc = 0;
    for (std::size_t b = 0; b <= Stats::kBuckets; ++b) {
      acc += all.hist[b];
      if (acc > want) return static_cast<double>(b);
    }
    return static_cast<double>(Stats::kBuckets);
  };
  std::printf(
      "proto=%s pairs=%d %s=%g delivered=%llu msgs_per_s=%.0f p50_us=%.0f p99_us=%.0f p999_us=%.0f errors=%llu\n",
      o.proto.c_str(), o.pairs, o.rate > 0 ? "rate_per_client" : "window", o.rate > 0 ? o.rate : o.window,
      static_cast<unsigned long long>(all.delivered), static_cast<double>(all.delivered) / elapsed, pct(0.50),
      pct(0.99), pct(0.999), static_cast<unsigned long long>(all.errors));
  // _Exit does not flush stdio, so the figures could be lost without this.
  std::fflush(stdout);
  std::_Exit(0);  // connections close with the process
}

// Connects one after another on this thread, then lets a single io thread handle the replies. Both
// protocol branches count confirmations and discard everything else.
int runIdle(const Options& o) {
  asio::io_context io(1);
  // Taken before the first connect, so the printed time covers connecting and subscribing.
  auto t0 = Clock::now();
  std::vector<std::shared_ptr<Conn>> conns;
  conns.reserve(static_cast<std::size_t>(o.conns));
  const bool redis = o.proto == "redis";
  for (int i = 0; i < o.conns; ++i) {
    auto c = connectTo(io, o.port);
    c->start([redis](const char* p, std::size_t n) {
      if (redis) {
        std::size_t used = 0;
        for (;;) {
          std::string_view f, l;
          std::size_t u = parseResp(p + used, n - used, f, l);
          if (u == 0) break;
          used += u;
          if (f == "subscribe") gReady++;
        }
        return used;
      }
      std::size_t used = 0;
      for (;;) {
        const void* lf = std::memchr(p + used, '\n', n - used);
        if (!lf) break;
        std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - p);
        if (std::string_view(p + used, end - used).rfind("cmd=subscribe&res=1", 0) == 0) gReady++;
        used = end + 1;
      }
      return used;
    });
    c->write(redis ? resp({"SUBSCRIBE", "android_snooker_battle"}) : "cmd=subscribe&topic=android_snooker_battle\r\n");
    conns.push_back(c);
  }
  std::thread t([&io] {
    auto guard = asio::make_work_guard(io);
    io.run();
  });
  auto deadline = Clock::now() + std::chrono::seconds(60);
  while (gReady.load() < o.conns && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Printed after the 60 second limit too, with the number confirmed by then.
  std::printf("ready %d connected_and_subscribed_in_ms=%.0f\n", gReady.load(),
              std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  std::fflush(stdout);
  std::string ignored;
  // Holds the connections until end of input; lines that arrive are ignored.
  while (std::getline(std::cin, ignored)) {}
  // Exits without joining the io thread, which never finishes by itself; the code is 1 when some
  // subscription was not confirmed.
  std::_Exit(gReady.load() == o.conns ? 0 : 1);
}

// Binding to port 0 makes the system choose a free port. The acceptor closes on return, releasing
// it for the caller.
int freePort() {
  asio::io_context io;
  tcp::acceptor a(io, target(0));
  std::printf("%d\n", a.local_endpoint().port());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before parse, so help works without a mode and at any position.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(
          "usage: relay_loadgen pairs --proto relay|websocket|redis --port P [--pairs 1000] [--window 4]\n             "
          "        "
          "[--seconds 10] [--warmup 2] [--threads 4] [--pad 64] [--rate 0]\n       relay_loadgen idle --proto "
          "relay|websocket|redis --port P [--conns 10000]\n       relay_loadgen free-port\npairs: game-like messages "
          "between "
          "pairs of clients, one line of figures; idle: --conns subscribed\nconnections held until standard input "
          "closes; free-port: prints a free loopback port.\n",
          stdout);
      return 0;
    }
  Options o = parse(argc, argv);
  // Must precede the run functions, whose connections read it.
  gWebSocket = o.proto == "websocket";
  try {
    if (o.mode == "pairs") return runPairs(o);
    if (o.mode == "idle") return runIdle(o);
    if (o.mode == "free-port") return freePort();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "relay_loadgen: %s\n", e.what());
    return 1;
  }
  usage("unknown mode " + o.mode);
}
