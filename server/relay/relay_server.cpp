#include "relay/relay_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "common/config.h"
#include "common/line_codec.h"
#include "common/log.h"
#include "common/name_token.h"
#include "protocol/vocabulary.h"
#include "relay/fanout.h"
#include "relay/redis_fanout.h"

namespace server::relay {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using error_code = boost::system::error_code;

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using LinePtr = std::shared_ptr<const std::string>;

namespace proto = ::protocol;

constexpr std::string_view kComponent = "relay";
constexpr std::string_view kLobbyTopic = proto::LOBBY_TOPIC;
constexpr std::string_view kGamePrefix = proto::GAME_TOPIC_PREFIX;
constexpr std::string_view kStatusPrefix = proto::STATUS_TOPIC_PREFIX;
constexpr std::size_t kGatherMax = 32;  // lines per write system call
// Bytes read and handled per turn before yielding to the loop's other
// sessions: some hundreds of commands, well under a millisecond of work, so
// a client pouring commands in cannot hold its neighbours up for long.
constexpr std::size_t kReadBudget = 16 << 10;
// Subscriptions and names a leaving connection gives up per turn.
constexpr std::size_t kGiveUpPerTurn = 512;
// A connection closed after a refusal gets this long to read the answer.
constexpr auto kLastAnswersFor = std::chrono::seconds(5);
// A browser's WebSocket handshake starts "GET "; no protocol line starts with
// a "G", so the first byte tells the two kinds of client apart on one port.
constexpr char kHandshakeFirstByte = 'G';
// A WebSocket client that does not finish its handshake in this long is dropped.
constexpr auto kHandshakeTimeout = std::chrono::seconds(10);

// "cmd=error&reason=R[&topic=T]" with its line end.
std::string errorLine(std::string_view reason, std::optional<std::string_view> topic = std::nullopt) {
  std::string line = "cmd=error&reason=";
  line.append(reason);
  if (topic) line.append("&topic=").append(*topic);
  line.append("\r\n");
  return line;
}

// The names a connection owns, newest last, with lookups and removals that
// cost the same however many it holds.
class OwnedNames {
 public:
  bool contains(const std::string& name) const { return index_.count(name) != 0; }
  bool empty() const { return order_.empty(); }
  std::size_t size() const { return order_.size(); }
  const std::string& newest() const { return order_.back(); }
  void add(std::string name) {
    if (contains(name)) return;
    order_.push_back(std::move(name));
    index_.emplace(order_.back(), std::prev(order_.end()));
  }
  bool remove(const std::string& name) {
    auto it = index_.find(name);
    if (it == index_.end()) return false;
    order_.erase(it->second);
    index_.erase(it);
    return true;
  }

 private:
  std::list<std::string> order_;
  std::unordered_map<std::string, std::list<std::string>::iterator> index_;
};

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Constant time in the length of the candidate, so a probe learns nothing
// from how long a refusal takes.
bool secretMatches(std::string_view expected, std::string_view candidate) {
  if (expected.empty()) return false;
  unsigned char diff = expected.size() == candidate.size() ? 0 : 1;
  for (std::size_t i = 0; i < candidate.size(); ++i)
    diff |= static_cast<unsigned char>(candidate[i] ^ expected[i % expected.size()]);
  return diff == 0;
}

// The app cuts replies at every "&"; within JSON text "&" can only sit inside
// a string, where the escape decodes to the same character.
void appendMessage(std::string& out, std::string_view message) {
  for (char c : message) {
    if (c == '&')
      out += "\\u0026";
    else
      out += c;
  }
}

std::string publishLine(std::string_view topic, std::string_view message) {
  std::string line;
  line.reserve(32 + topic.size() + message.size());
  line.append("cmd=publish&topic=").append(topic).append("&message=");
  appendMessage(line, message);
  line.append("\r\n");
  return line;
}

// Who owns which name, and whom each connection last subscribed to as its
// opponent. Shared by all loops; every operation is short and takes one lock.
class Registry {
 public:
  // What other relay nodes hold (several nodes over Redis); asked outside
  // the lock, since it may wait on the network.
  Fanout* others = nullptr;

  // Claims and take-overs of one node go one at a time (with Redis they are
  // serialised on its connection anyway), so this registry and the
  // fan-out's record of who holds a name change in the same order.
  bool claim(const std::string& name, std::uint64_t sid) {
    std::lock_guard claiming(claimMutex_);
    {
      std::lock_guard lock(mutex_);
      auto [it, inserted] = owners_.emplace(name, sid);
      if (!inserted) return it->second == sid;
    }
    if (others && !others->claimName(name, sid)) {
      std::lock_guard lock(mutex_);
      auto it = owners_.find(name);
      if (it != owners_.end() && it->second == sid) owners_.erase(it);
      return false;
    }
    return true;
  }
  // A claim proven by the name's token: `name` is `sid`'s now, taken from
  // whoever held it here or on another node. The former owner's id when it
  // was a connection of this node, else 0.
  std::uint64_t takeOver(const std::string& name, std::uint64_t sid) {
    std::lock_guard claiming(claimMutex_);
    if (others) others->takeOverName(name, sid);
    std::lock_guard lock(mutex_);
    auto [it, inserted] = owners_.try_emplace(name, sid);
    if (inserted || it->second == sid) return 0;
    return std::exchange(it->second, sid);
  }
  // Another node took `name` over from `sid`: true if `sid` still had it
  // here. Waits for a claim or take-over under way, which may be the very
  // one that just ended and not be recorded here yet.
  bool lose(const std::string& name, std::uint64_t sid) {
    std::lock_guard claiming(claimMutex_);
    std::lock_guard lock(mutex_);
    auto it = owners_.find(name);
    if (it == owners_.end() || it->second != sid) return false;
    owners_.erase(it);
    return true;
  }
  void release(const std::string& name, std::uint64_t sid) {
    bool released = false;
    {
      std::lock_guard lock(mutex_);
      auto it = owners_.find(name);
      if (it != owners_.end() && it->second == sid) {
        owners_.erase(it);
        released = true;
      }
    }
    if (released && others) others->releaseName(name, sid);
  }
  void setOpponent(std::uint64_t sid, std::string name) {
    std::lock_guard lock(mutex_);
    opponents_[sid] = std::move(name);
  }
  void clearOpponent(std::uint64_t sid, const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = opponents_.find(sid);
    if (it != opponents_.end() && it->second == name) opponents_.erase(it);
  }

  struct Notice {
    std::string topic;  // "stat_" + the opponent's name
    std::string uid;    // the name of the one who left
  };
  // Forgets `sid`'s opponent and returns the leave notice due, if any: only
  // to a current opponent, so neither an old opponent now in another match
  // nor a stranger named in a subscription gets a false quit. `self` is the
  // newest name `sid` owns (none: no notice); its names are given up by
  // release() afterwards.
  std::optional<Notice> leave(std::uint64_t sid, const std::string* self) {
    std::optional<Notice> notice;
    std::optional<std::string> remoteOpponent;  // owned on no connection of this node
    {
      std::lock_guard lock(mutex_);
      auto opp = opponents_.find(sid);
      if (opp == opponents_.end()) return notice;
      if (self) {
        auto owner = owners_.find(opp->second);
        if (owner != owners_.end() && owner->second != sid) {
          auto back = opponents_.find(owner->second);
          if (back != opponents_.end() && back->second == *self)
            notice = Notice{std::string(kStatusPrefix) + opp->second, *self};
        } else if (owner == owners_.end()) {
          remoteOpponent = opp->second;
        }
      }
      opponents_.erase(opp);
    }
    if (others && remoteOpponent && others->remoteOpponentIs(*remoteOpponent, *self))
      notice = Notice{std::string(kStatusPrefix) + *remoteOpponent, *self};
    // A name taken over on another node (its notice on the way here) is back
    // in play there: this connection's end is no leave.
    else if (others && notice && !others->stillHolds(*self, sid))
      notice.reset();
    return notice;
  }

 private:
  std::mutex claimMutex_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::uint64_t> owners_;
  std::unordered_map<std::uint64_t, std::string> opponents_;
};

struct Shared;
class Session;
// Closes the connection `stale` (on whichever loop), which lost `name` to a
// returning device, without a leave notice.
void dropStaleOwner(Shared& shared, std::uint64_t stale, const std::string& name);

// One event loop: a thread, its io_context, the sessions it serves and their
// subscriptions. Everything here is touched only on the loop's own thread,
// except the inbox.
struct Loop {
  Loop(Shared& shared, std::size_t index) : shared(shared), index(index), work(io.get_executor()), sweepTimer(io) {}

  void open(tcp::socket socket, std::uint64_t id);
  void subscribe(const std::string& topic, Session* s);
  void unsubscribe(const std::string& topic, Session* s);
  // Called under the fan-out's lock from any thread: only queue here.
  void post(const PublicationPtr& pub);
  void drainInbox();
  // End of every handler: cut sessions that went over budget, then write.
  void flush();
  void markDirty(Session* s);
  void doom(std::shared_ptr<Session> s);
  void startSweep();
  void shutdown();

  Shared& shared;
  std::size_t index;
  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::thread thread;
  asio::steady_timer sweepTimer;
  std::vector<char> scratch = std::vector<char>(64 << 10);
  std::unordered_map<std::string, std::vector<Session*>> topics;
  std::unordered_map<std::uint64_t, std::shared_ptr<Session>> sessions;
  std::unordered_map<std::uint64_t, std::shared_ptr<Session>> closing;  // WebSocket close handshakes
  std::vector<Session*> dirty;
  std::vector<std::shared_ptr<Session>> doomed;

  std::mutex inboxMutex;
  std::vector<PublicationPtr> inbox;
  bool inboxScheduled = false;
  bool stopped = false;
};

// State every loop shares.
struct Shared {
  explicit Shared(RelayConfig c) : cfg(std::move(c)) {}
  RelayConfig cfg;
  Registry registry;
  std::unique_ptr<Fanout> fanout;
  std::vector<std::unique_ptr<Loop>> loops;
  std::atomic<bool> stopping{false};
  Clock::duration softLimitFor{};
  Clock::duration writeTimeout{};
  Clock::duration sweepEvery{};
  Clock::duration refusalLogEvery{};
  Clock::duration matchSilence{};
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Loop& loop, tcp::socket socket, std::uint64_t id)
      : loop_(loop),
        socket_(std::move(socket)),
        id_(id),
        splitter_(loop.shared.cfg.maxLineBytes),
        tokens_(loop.shared.cfg.commandBurst),
        refilledAt_(Clock::now()) {}

  std::uint64_t id() const { return id_; }
  bool closed() const { return closed_; }

  // The first bytes tell a line client from a WebSocket handshake.
  void start() { waitReadable(); }

  // Queues a publication for writing (on the loop's thread).
  void enqueue(LinePtr line) {
    if (closed_ || leaving_ || cutPending_) return;
    queue(std::move(line));
  }

  // Over the hard limit the session is cut once the current batch is done:
  // publications and replies alike count, so neither a slow reader nor a
  // client sending commands without reading the answers grows memory.
  void queue(LinePtr line) {
    const RelayConfig& cfg = loop_.shared.cfg;
    outBytes_ += line->size();
    out_.push_back(std::move(line));
    if (outBytes_ > cfg.outputHardLimitBytes) {
      server::log::warn(kComponent, "client #", id_, " cut: ", outBytes_, " bytes queued, over the hard limit of ",
                        cfg.outputHardLimitBytes);
      // Not closed here: the caller may be walking this loop's subscriber lists.
      cutPending_ = true;
      loop_.doom(shared_from_this());
      return;
    }
    if (outBytes_ > cfg.outputSoftLimitBytes && !softSince_) softSince_ = Clock::now();
    loop_.markDirty(this);
  }

  void startWrite() {
    dirty_ = false;
    if (writing_ || closed_ || outHead_ == out_.size()) return;
    if (ws_) return startFrameWrite();
    std::array<asio::const_buffer, kGatherMax> bufs{};
    std::size_t n = 0;
    for (std::size_t i = outHead_; i < out_.size() && n < kGatherMax; ++i, ++n) {
      const std::string& s = *out_[i];
      std::size_t skip = i == outHead_ ? headOffset_ : 0;
      bufs[n] = asio::buffer(s.data() + skip, s.size() - skip);
    }
    writing_ = true;
    lastProgress_ = Clock::now();
    socket_.async_write_some(
        bufs, [self = shared_from_this()](error_code ec, std::size_t written) { self->onWritten(ec, written); });
  }

  // Periodic check for the budget's time limit and stalled writes.
  bool overdue(Clock::time_point now) const {
    if (closed_) return false;
    if (softSince_ && now - *softSince_ >= loop_.shared.softLimitFor) return true;
    if (leavingSince_ && now - *leavingSince_ >= kLastAnswersFor) return true;
    if (silentInMatch(now)) return true;
    return writing_ && now - lastProgress_ >= loop_.shared.writeTimeout;
  }
  const char* overdueReason(Clock::time_point now) const {
    if (softSince_ && now - *softSince_ >= loop_.shared.softLimitFor) return "over the soft output limit for too long";
    if (leavingSince_ && now - *leavingSince_ >= kLastAnswersFor) return "did not read its last answers";
    if (silentInMatch(now)) return "silent in a match";
    return "write timed out";
  }

  // Refusals held back from the log are reported once their interval is over
  // (from the sweep) or when the connection closes.
  void reportRefusals(Clock::time_point now, bool closing) {
    if (unlogged_ == 0 || (!closing && now < nextRefusalLog_)) return;
    server::log::warn(kComponent, "client #", id_, ": ", unlogged_,
                      " more refusals not logged one by one (last: ", lastRefusal_, ")");
    unlogged_ = 0;
    nextRefusalLog_ = now + loop_.shared.refusalLogEvery;
  }

  bool dirty_ = false;

  // Drops the socket of a closed session at once.
  void abandon() {
    error_code ignored;
    (ws_ ? ws_->next_layer() : socket_).close(ignored);
  }

  // A player in a match sends its heartbeat every few seconds: one silent for
  // several of them is frozen or gone, and holding its name would refuse its
  // own return. Lobby players are quiet and stay.
  bool silentInMatch(Clock::time_point now) const {
    return !opponent_.empty() && loop_.shared.matchSilence > Clock::duration::zero() &&
           now - lastHeard_ >= loop_.shared.matchSilence;
  }

  // The name went to a returning device: given up without a leave notice.
  void forgetName(const std::string& name) {
    if (owned_.remove(name)) {
      std::string statTopic = std::string(kStatusPrefix) + name;
      if (topics_.erase(statTopic)) loop_.unsubscribe(statTopic, this);
      if (owned_.empty()) {
        loop_.shared.registry.clearOpponent(id_, opponent_);
        opponent_.clear();
      }
    }
  }

  // Drops subscriptions and names and sends the leave notice; the socket
  // stays open so queued replies can still go out.
  void leave() {
    if (leaving_) return;
    leaving_ = true;
    auto notice = loop_.shared.registry.leave(id_, owned_.empty() ? nullptr : &owned_.newest());
    if (notice && !loop_.shared.stopping) {
      // Names are outside bytes: invalid UTF-8 is replaced rather than thrown on.
      std::string body = nlohmann::json{{proto::FIELD_UID, notice->uid}}.dump(-1, ' ', false,
                                                                              nlohmann::json::error_handler_t::replace);
      server::log::info(kComponent, "client #", id_, " (", server::log::printable(notice->uid), ") left; notice on ",
                        server::log::printable(notice->topic));
      loop_.shared.fanout->publish(
          std::make_shared<const Publication>(Publication{notice->topic, publishLine(notice->topic, body)}));
    }
    opponent_.clear();
    // Moved whole, not copied: a copy walks every entry at once.
    leftTopics_ = std::exchange(topics_, {});
    leftNames_ = std::exchange(owned_, {});
    giveUpSome();
  }

  // What a leaving connection held goes some hundreds of entries a turn: a
  // connection holding many (with the limits lifted) must not stall its
  // loop's other connections while it goes. It no longer takes
  // publications meanwhile (enqueue ignores a leaving session).
  void giveUpSome() {
    std::size_t budget = kGiveUpPerTurn;
    for (; budget > 0 && !leftTopics_.empty(); --budget) {
      auto it = leftTopics_.begin();
      loop_.unsubscribe(*it, this);
      leftTopics_.erase(it);
    }
    for (; budget > 0 && !leftNames_.empty(); --budget) {
      std::string name = leftNames_.newest();
      leftNames_.remove(name);
      loop_.shared.registry.release(name, id_);
    }
    if (!leftTopics_.empty() || !leftNames_.empty())
      asio::post(loop_.io, [self = shared_from_this()] { self->giveUpSome(); });
  }

  // `abort` resets the connection instead of closing it in order: for a
  // reader that is cut off, so the kernel drops what it still holds for it
  // at once instead of trying to deliver it.
  void close(const char* reason, bool abort = false) {
    if (closed_) return;
    auto self = shared_from_this();  // the map below may hold the last reference
    leave();
    closed_ = true;
    reportRefusals(Clock::now(), true);
    server::log::debug(kComponent, "client #", id_, " closed: ", reason);
    error_code ignored;
    tcp::socket& sock = ws_ ? ws_->next_layer() : socket_;
    if (ws_ && handshaken_ && !abort && !writing_ && !loop_.shared.stopping) {
      // The closing handshake first (the peer gets the handshake time-out to
      // answer); the loop holds the session until then, and a stopping
      // loop cuts it.
      loop_.closing.emplace(id_, self);
      ws_->async_close(websocket::close_code::normal, [self](error_code) {
        self->abandon();
        self->loop_.closing.erase(self->id_);
      });
    } else {
      if (abort)
        sock.set_option(asio::socket_base::linger(true, 0), ignored);
      else
        sock.shutdown(tcp::socket::shutdown_both, ignored);
      sock.close(ignored);
    }
    out_.clear();
    outBytes_ = 0;
    loop_.sessions.erase(id_);
  }

 private:
  void waitReadable() {
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) {
      if (ec) {
        if (!self->closed_) self->close("read failed");
        return;
      }
      self->readAvailable();
    });
  }

  // The descriptor is edge-triggered: read until the socket has nothing
  // more, or yield after a budget so one busy client cannot hog the loop.
  void readAvailable() {
    if (closed_ || leaving_) return;
    if (!sniffed_) {
      sniffed_ = true;
      char first = 0;
      ssize_t n = ::recv(socket_.native_handle(), &first, 1, MSG_PEEK);
      if (n == 1 && first == kHandshakeFirstByte) return acceptWebSocket();
    }
    std::size_t total = 0;
    for (;;) {
      error_code ec;
      std::size_t n = socket_.read_some(
          asio::buffer(loop_.scratch.data(), std::min(loop_.scratch.size(), kReadBudget - total)), ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) break;
      if (ec) {
        close(ec == asio::error::eof ? "peer closed" : "read error");
        loop_.flush();
        return;
      }
      lastHeard_ = Clock::now();
      auto status = splitter_.feed(std::string_view(loop_.scratch.data(), n),
                                   [this](std::string_view line) { return handleLine(line); });
      if (status == server::LineSplitter::Status::TooLong) {
        server::log::warn(kComponent, "client #", id_, " sent a line over ", splitter_.maxLineBytes(),
                          " bytes; closing");
        reply(errorLine(proto::REASON_LINE_TOO_LONG));
        closeAfterFlush();
      }
      if (status != server::LineSplitter::Status::Ok || closed_ || leaving_ || cutPending_) {
        loop_.flush();
        return;
      }
      total += n;
      if (total >= kReadBudget) {
        asio::post(loop_.io, [self = shared_from_this()] { self->readAvailable(); });
        loop_.flush();
        return;
      }
    }
    splitter_.shrink();
    loop_.flush();
    waitReadable();
  }

  // The same protocol over WebSocket: each text frame from the client is a
  // line (its line end optional), each line to it a text frame without one.
  void acceptWebSocket() {
    ws_ = std::make_unique<websocket::stream<tcp::socket>>(std::move(socket_));
    websocket::stream_base::timeout t{};
    t.handshake_timeout = kHandshakeTimeout;
    t.idle_timeout = websocket::stream_base::none();  // lobby players are quiet; TCP keep-alive finds the dead
    t.keep_alive_pings = false;
    ws_->set_option(t);
    ws_->read_message_max(0);  // the splitter enforces the line limit, answering as for a line client
    ws_->auto_fragment(false);
    ws_->text(true);
    ws_->async_accept([self = shared_from_this()](error_code ec) {
      if (self->closed_) return;
      if (ec) {
        server::log::warn(kComponent, "client #", self->id_, " WebSocket handshake refused: ", ec.message());
        self->close("bad WebSocket handshake", true);
        return;
      }
      self->handshaken_ = true;
      server::log::debug(kComponent, "client #", self->id_, " speaks WebSocket");
      self->readFrame();
    });
  }

  void readFrame() {
    if (closed_ || leaving_) return;
    ws_->async_read_some(frameIn_, kReadBudget,
                         [self = shared_from_this()](error_code ec, std::size_t) { self->onFrameData(ec); });
  }

  void onFrameData(error_code ec) {
    if (closed_) return;
    if (ec) {
      close(ec == websocket::error::closed ? "peer closed" : "read error");
      loop_.flush();
      return;
    }
    if (leaving_) return;
    lastHeard_ = Clock::now();
    if (!ws_->got_text()) {
      server::log::warn(kComponent, "client #", id_, " sent a frame that is not text; closing");
      reply(errorLine(proto::REASON_NOT_TEXT));
      closeAfterFlush();
      loop_.flush();
      return;
    }
    auto data = frameIn_.cdata();
    std::string_view chunk(static_cast<const char*>(data.data()), data.size());
    if (!chunk.empty()) frameEndsLine_ = chunk.back() == '\n';
    auto onLine = [this](std::string_view line) { return handleLine(line); };
    auto status = splitter_.feed(chunk, onLine);
    frameIn_.consume(frameIn_.size());
    // The frame's end ends its line.
    if (status == server::LineSplitter::Status::Ok && ws_->is_message_done()) {
      if (!frameEndsLine_ && !(closed_ || leaving_ || cutPending_)) status = splitter_.feed("\n", onLine);
      frameEndsLine_ = false;
      splitter_.shrink();
      if (frameIn_.capacity() > 4096) frameIn_ = boost::beast::flat_buffer();
    }
    if (status == server::LineSplitter::Status::TooLong) {
      server::log::warn(kComponent, "client #", id_, " sent a line over ", splitter_.maxLineBytes(), " bytes; closing");
      reply(errorLine(proto::REASON_LINE_TOO_LONG));
      closeAfterFlush();
    }
    loop_.flush();
    if (status == server::LineSplitter::Status::Ok && !closed_ && !leaving_ && !cutPending_) readFrame();
  }

  // One queued line a frame, its CR LF left off.
  void startFrameWrite() {
    const std::string& s = *out_[outHead_];
    std::size_t n = s.size();
    while (n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r')) --n;
    writing_ = true;
    lastProgress_ = Clock::now();
    ws_->async_write(asio::buffer(s.data(), n), [self = shared_from_this(), whole = s.size()](
                                                    error_code ec, std::size_t) { self->onWritten(ec, whole); });
  }

  void onWritten(error_code ec, std::size_t written) {
    writing_ = false;
    if (closed_) return;
    if (ec) {
      close("write failed");
      return;
    }
    lastProgress_ = Clock::now();
    outBytes_ -= written;
    while (written > 0) {
      std::size_t left = out_[outHead_]->size() - headOffset_;
      if (written < left) {
        headOffset_ += written;
        break;
      }
      written -= left;
      out_[outHead_++].reset();
      headOffset_ = 0;
    }
    if (outHead_ == out_.size()) {
      out_.clear();
      if (out_.capacity() > 64) std::vector<LinePtr>().swap(out_);
      outHead_ = 0;
      if (leaving_) {
        close("closed after the last reply");
        return;
      }
    } else if (outHead_ > 256 && outHead_ * 2 > out_.size()) {
      out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(outHead_));
      outHead_ = 0;
    }
    if (outBytes_ <= loop_.shared.cfg.outputSoftLimitBytes) softSince_.reset();
    startWrite();
  }

  void reply(std::string line) {
    // Replies go out even while leaving (the refusal that explains a close).
    if (closed_ || cutPending_) return;
    queue(std::make_shared<const std::string>(std::move(line)));
  }

  void closeAfterFlush() {
    leave();
    leavingSince_ = Clock::now();
    if (outHead_ == out_.size() && !writing_) close("closed after the last reply");
  }

  // One line per refusal would let a client write the log for us: the
  // first refusal of an interval is logged, the rest only counted.
  void refuse(std::string_view what, std::string_view reason, std::string_view topic) {
    lastRefusal_ = std::string(what).append(": ").append(reason);
    auto now = Clock::now();
    if (now < nextRefusalLog_) {
      ++unlogged_;
      return;
    }
    server::log::warn(kComponent, "client #", id_, " refused ", what, " on \"", server::log::printable(topic),
                      "\": ", reason);
    nextRefusalLog_ = now + loop_.shared.refusalLogEvery;
  }

  // Takes one command from the connection's allowance. An empty allowance
  // cuts the connection: at that pace it is no player.
  bool admit() {
    const RelayConfig& cfg = loop_.shared.cfg;
    if (cfg.commandsPerSecond <= 0 || authenticated_) return true;
    auto now = Clock::now();
    tokens_ = std::min(cfg.commandBurst,
                       tokens_ + std::chrono::duration<double>(now - refilledAt_).count() * cfg.commandsPerSecond);
    refilledAt_ = now;
    if (tokens_ >= 1) {
      tokens_ -= 1;
      return true;
    }
    server::log::warn(kComponent, "client #", id_, " cut: more than ", cfg.commandBurst, " commands at once or over ",
                      cfg.commandsPerSecond, " a second");
    reply(errorLine(proto::REASON_TOO_MANY_COMMANDS));
    closeAfterFlush();
    return false;
  }

  bool handleLine(std::string_view line) {
    if (!admit()) return false;
    server::Fields f = server::parseFields(line, proto::KEY_MESSAGE);
    std::string_view cmd = f.getOr(proto::KEY_CMD);
    if (cmd == proto::CMD_PUBLISH)
      onPublish(f.getOr(proto::KEY_TOPIC), f.getOr(proto::KEY_MESSAGE));
    else if (cmd == proto::CMD_SUBSCRIBE)
      onSubscribe(std::string(f.getOr(proto::KEY_TOPIC)), f.getOr(proto::KEY_TOKEN));
    else if (cmd == proto::CMD_UNSUBSCRIBE)
      onUnsubscribe(std::string(f.getOr(proto::KEY_TOPIC)));
    else if (cmd == proto::CMD_KEEP) {
      // In a match the answer lets the client tell a silent relay from a quiet opponent.
      if (!opponent_.empty()) reply("cmd=keep&res=1\r\n");
    } else if (cmd == proto::CMD_AUTH)
      onAuth(f.getOr(proto::KEY_SECRET));
    else {
      refuse("command", "unknown command", server::log::printable(cmd, 40));
      reply(errorLine(proto::REASON_UNKNOWN_COMMAND));
    }
    return !closed_ && !leaving_ && !cutPending_;
  }

  // The opponent as the relay sees it (across nodes too) is the last
  // "snooker_" topic subscribed, paired with the newest name owned,
  // whichever of the two came first.
  void tellOthersTheOpponent() {
    if (owned_.empty()) return;
    if (opponent_.empty())
      loop_.shared.fanout->clearOpponent(owned_.newest());
    else
      loop_.shared.fanout->setOpponent(owned_.newest(), opponent_);
  }

  void onSubscribe(std::string topic, std::string_view token = {}) {
    auto answer = [&](bool ok) {
      reply(std::string("cmd=subscribe&res=") + (ok ? "1" : "0") + "&topic=" + topic + "\r\n");
    };
    if (topic.empty()) {
      refuse("subscribe", "no topic", topic);
      return answer(false);
    }
    const RelayConfig& cfg = loop_.shared.cfg;
    const bool fresh = topics_.count(topic) == 0;
    if (fresh && !authenticated_ && cfg.maxSubscriptionsPerConnection > 0 &&
        topics_.size() >= cfg.maxSubscriptionsPerConnection) {
      refuse("subscribe", "too many subscriptions on one connection", topic);
      return reply(errorLine(proto::REASON_TOO_MANY_SUBSCRIPTIONS, topic));
    }
    if (startsWith(topic, kStatusPrefix) && !authenticated_) {
      std::string name = topic.substr(kStatusPrefix.size());
      if (name.empty()) {
        refuse("subscribe", "no name", topic);
        return answer(false);
      }
      const bool owned = owned_.contains(name);
      if (!owned && cfg.maxNamesPerConnection > 0 && owned_.size() >= cfg.maxNamesPerConnection) {
        refuse("subscribe", "too many names on one connection", topic);
        return reply(errorLine(proto::REASON_TOO_MANY_NAMES, topic));
      }
      if (!token.empty() && !server::nameTokenValid(cfg.serverSecret, name, token)) {
        refuse("subscribe", "the name's token does not verify", topic);
        reply(errorLine(proto::REASON_BAD_TOKEN, topic));
        return answer(false);
      }
      if (!loop_.shared.registry.claim(name, id_)) {
        if (token.empty() || owned) {
          refuse("subscribe", "the name is owned by another connection", topic);
          return answer(false);
        }
        // A device back from a dropped link proves the name is its own; the
        // connection still holding it, here or on another node, is stale
        // and gives it up.
        const std::uint64_t stale = loop_.shared.registry.takeOver(name, id_);
        if (stale != 0) {
          server::log::info(kComponent, "client #", id_, " took ", server::log::printable(name),
                            " over from client #", stale);
          dropStaleOwner(loop_.shared, stale, name);
        } else {
          server::log::info(kComponent, "client #", id_, " took ", server::log::printable(name),
                            " over from another node");
        }
      }
      if (!owned) {
        owned_.add(std::move(name));
        tellOthersTheOpponent();
      }
    } else if (startsWith(topic, kGamePrefix)) {
      opponent_ = topic.substr(kGamePrefix.size());
      loop_.shared.registry.setOpponent(id_, opponent_);
      tellOthersTheOpponent();
    }
    if (fresh) {
      loop_.subscribe(topic, this);
      topics_.insert(topic);
    }
    answer(true);
  }

  void onUnsubscribe(std::string topic) {
    bool was = topics_.erase(topic) != 0;
    if (was) {
      loop_.unsubscribe(topic, this);
      if (startsWith(topic, kStatusPrefix)) {
        std::string name = topic.substr(kStatusPrefix.size());
        if (owned_.remove(name)) {
          loop_.shared.registry.release(name, id_);
          tellOthersTheOpponent();  // an older name, if any, is now the newest
        }
      } else if (startsWith(topic, kGamePrefix) && opponent_ == topic.substr(kGamePrefix.size())) {
        loop_.shared.registry.clearOpponent(id_, opponent_);
        opponent_.clear();
        tellOthersTheOpponent();
      }
    }
    reply(std::string("cmd=unsubscribe&res=") + (was ? "1" : "0") + "&topic=" + topic + "\r\n");
  }

  void onPublish(std::string_view topic, std::string_view message) {
    if (topic.empty()) {
      refuse("publish", "no topic", topic);
      return reply(errorLine(proto::REASON_MISSING_TOPIC));
    }
    if (!authenticated_) {
      if (topic == kLobbyTopic || startsWith(topic, kStatusPrefix)) {
        refuse("publish", "only the server side publishes there", topic);
        return reply(errorLine(proto::REASON_SERVER_ONLY, topic));
      }
      if (startsWith(topic, kGamePrefix)) {
        if (!owned_.contains(std::string(topic.substr(kGamePrefix.size())))) {
          refuse("publish", "the connection does not own the name", topic);
          return reply(errorLine(proto::REASON_NOT_OWNER, topic));
        }
      }
    }
    loop_.shared.fanout->publish(
        std::make_shared<const Publication>(Publication{std::string(topic), publishLine(topic, message)}));
  }

  void onAuth(std::string_view secret) {
    if (secretMatches(loop_.shared.cfg.serverSecret, secret)) {
      authenticated_ = true;
      server::log::info(kComponent, "client #", id_, " authenticated as the server side");
      reply("cmd=auth&res=1\r\n");
      return;
    }
    server::log::warn(kComponent, "client #", id_, " failed to authenticate; closing");
    reply("cmd=auth&res=0\r\n");
    closeAfterFlush();
  }

  Loop& loop_;
  tcp::socket socket_;  // moved into ws_ for a WebSocket client
  std::unique_ptr<websocket::stream<tcp::socket>> ws_;
  boost::beast::flat_buffer frameIn_;
  bool sniffed_ = false;
  bool handshaken_ = false;
  bool frameEndsLine_ = false;
  std::uint64_t id_;
  server::LineSplitter splitter_;
  std::unordered_set<std::string> topics_;
  OwnedNames owned_;                            // names claimed through "stat_"
  std::unordered_set<std::string> leftTopics_;  // still to give up after leave()
  OwnedNames leftNames_;
  std::string opponent_;  // of the last "snooker_" topic subscribed, until it is unsubscribed
  double tokens_;         // commands the connection may still send at once
  Clock::time_point refilledAt_;
  Clock::time_point nextRefusalLog_{};
  std::uint64_t unlogged_ = 0;  // refusals since the last one logged
  std::string lastRefusal_;
  std::vector<LinePtr> out_;
  std::size_t outHead_ = 0;
  std::size_t headOffset_ = 0;
  std::size_t outBytes_ = 0;
  std::optional<Clock::time_point> softSince_;
  std::optional<Clock::time_point> leavingSince_;  // closing once its last answers are read
  Clock::time_point lastProgress_{};
  Clock::time_point lastHeard_ = Clock::now();
  bool writing_ = false;
  bool closed_ = false;
  bool leaving_ = false;
  bool cutPending_ = false;
  bool authenticated_ = false;
};

void dropStaleOwner(Shared& shared, std::uint64_t stale, const std::string& name) {
  for (auto& l : shared.loops)
    asio::post(l->io, [lp = l.get(), stale, name] {
      auto it = lp->sessions.find(stale);
      if (it == lp->sessions.end()) return;  // gone already
      auto old = it->second;
      old->forgetName(name);
      old->close("its name was taken over");
      lp->flush();
    });
}

void setIntOption(tcp::socket& s, int level, int name, int value) {
  if (value > 0 && ::setsockopt(s.native_handle(), level, name, &value, sizeof value) != 0)
    throw std::system_error(errno, std::generic_category(), "setsockopt");
}

// A descriptor in transit from the acceptor to a loop; closed if the loop
// never takes it (the server stopped in between).
struct HandedSocket {
  explicit HandedSocket(int fd) : fd(fd) {}
  HandedSocket(HandedSocket&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  HandedSocket(const HandedSocket&) = delete;
  ~HandedSocket() {
    if (fd >= 0) ::close(fd);
  }
  int take() { return std::exchange(fd, -1); }
  int fd;
};

void Loop::open(tcp::socket socket, std::uint64_t id) {
  if (shared.stopping) return;
  const RelayConfig& cfg = shared.cfg;
  error_code ec;
  socket.non_blocking(true, ec);
  if (ec) return;
  try {
    socket.set_option(tcp::no_delay(true));
    socket.set_option(asio::socket_base::keep_alive(true));
    setIntOption(socket, IPPROTO_TCP, TCP_KEEPIDLE, cfg.keepAliveIdleSeconds);
    setIntOption(socket, IPPROTO_TCP, TCP_KEEPINTVL, cfg.keepAliveIntervalSeconds);
    setIntOption(socket, IPPROTO_TCP, TCP_KEEPCNT, cfg.keepAliveCount);
    if (cfg.sendBufferBytes > 0) socket.set_option(asio::socket_base::send_buffer_size(cfg.sendBufferBytes));
  } catch (const std::exception& e) {  // asio's own system_error is no std::system_error
    server::log::warn(kComponent, "client #", id, " socket options failed: ", e.what());
  }
  auto s = std::make_shared<Session>(*this, std::move(socket), id);
  sessions.emplace(id, s);
  server::log::debug(kComponent, "client #", id, " connected on loop ", index);
  s->start();
}

void Loop::subscribe(const std::string& topic, Session* s) {
  auto& list = topics[topic];
  if (list.empty()) shared.fanout->attach(index, topic);
  list.push_back(s);
}

void Loop::unsubscribe(const std::string& topic, Session* s) {
  auto it = topics.find(topic);
  if (it == topics.end()) return;
  auto& list = it->second;
  list.erase(std::remove(list.begin(), list.end(), s), list.end());
  if (list.empty()) {
    topics.erase(it);
    shared.fanout->detach(index, topic);
  }
}

void Loop::post(const PublicationPtr& pub) {
  std::lock_guard lock(inboxMutex);
  inbox.push_back(pub);
  if (!inboxScheduled) {
    inboxScheduled = true;
    asio::post(io, [this] { drainInbox(); });
  }
}

void Loop::drainInbox() {
  std::vector<PublicationPtr> batch;
  {
    std::lock_guard lock(inboxMutex);
    batch.swap(inbox);
    inboxScheduled = false;
  }
  for (const auto& pub : batch) {
    auto it = topics.find(pub->topic);
    if (it == topics.end()) continue;
    LinePtr line(pub, &pub->line);
    for (Session* s : it->second) s->enqueue(line);  // a cut session stays listed until flush()
  }
  flush();
}

void Loop::markDirty(Session* s) {
  if (!s->dirty_) {
    s->dirty_ = true;
    dirty.push_back(s);
  }
}

void Loop::doom(std::shared_ptr<Session> s) { doomed.push_back(std::move(s)); }

void Loop::flush() {
  // `cut` keeps the sessions closed here alive while `dirty` may still name
  // them; closed sessions ignore startWrite. Every other session in `dirty`
  // is alive: sessions close only in handlers, which end by calling flush.
  auto cut = std::move(doomed);
  doomed.clear();
  for (auto& s : cut) s->close("output over budget", true);
  auto list = std::move(dirty);
  dirty.clear();
  for (Session* s : list) s->startWrite();
}

void Loop::startSweep() {
  sweepTimer.expires_after(shared.sweepEvery);
  sweepTimer.async_wait([this](error_code ec) {
    // A tick already queued when shutdown cancelled the timer still runs, with
    // no error: it must not arm the timer again or the loop never ends.
    if (ec || stopped) return;
    auto now = Clock::now();
    std::vector<std::pair<std::shared_ptr<Session>, const char*>> late;
    for (auto& [id, s] : sessions) {
      if (s->overdue(now))
        late.emplace_back(s, s->overdueReason(now));
      else
        s->reportRefusals(now, false);
    }
    for (auto& [s, why] : late) {
      server::log::warn(kComponent, "client #", s->id(), " cut: ", why);
      s->close(why, true);
    }
    flush();
    startSweep();
  });
}

void Loop::shutdown() {
  stopped = true;
  sweepTimer.cancel();
  std::vector<std::shared_ptr<Session>> all;
  all.reserve(sessions.size());
  for (auto& [id, s] : sessions) all.push_back(s);
  for (auto& s : all) s->close("server stopping");
  for (auto& [id, s] : std::exchange(closing, {})) s->abandon();
  dirty.clear();
  doomed.clear();
  work.reset();
}

}  // namespace

RelayConfig RelayConfig::fromJson(const nlohmann::json& j) {
  using server::configValue;
  RelayConfig c;
  if (auto listen = configValue<std::string>(j, "listen", ""); !listen.empty()) {
    auto a = server::parseListenAddress(listen);
    c.host = a.host;
    c.port = a.port;
  }
  c.threads = configValue<unsigned>(j, "threads", c.threads);
  c.serverSecret = configValue<std::string>(j, "serverSecret", c.serverSecret);
  c.maxLineBytes = configValue<std::size_t>(j, "maxLineBytes", c.maxLineBytes);
  c.outputHardLimitBytes = configValue<std::size_t>(j, "outputHardLimitBytes", c.outputHardLimitBytes);
  c.outputSoftLimitBytes = configValue<std::size_t>(j, "outputSoftLimitBytes", c.outputSoftLimitBytes);
  c.outputSoftLimitSeconds = configValue<double>(j, "outputSoftLimitSeconds", c.outputSoftLimitSeconds);
  c.writeTimeoutSeconds = configValue<double>(j, "writeTimeoutSeconds", c.writeTimeoutSeconds);
  c.keepAliveIdleSeconds = configValue<int>(j, "keepAliveIdleSeconds", c.keepAliveIdleSeconds);
  c.keepAliveIntervalSeconds = configValue<int>(j, "keepAliveIntervalSeconds", c.keepAliveIntervalSeconds);
  c.keepAliveCount = configValue<int>(j, "keepAliveCount", c.keepAliveCount);
  c.sendBufferBytes = configValue<int>(j, "sendBufferBytes", c.sendBufferBytes);
  if (auto redis = configValue<std::string>(j, "redis", ""); !redis.empty()) {
    auto a = server::parseListenAddress(redis);
    c.redisHost = a.host;
    c.redisPort = a.port;
  }
  c.redisNameTtlSeconds = configValue<double>(j, "redisNameTtlSeconds", c.redisNameTtlSeconds);
  c.maxSubscriptionsPerConnection =
      configValue<std::size_t>(j, "maxSubscriptionsPerConnection", c.maxSubscriptionsPerConnection);
  c.maxNamesPerConnection = configValue<std::size_t>(j, "maxNamesPerConnection", c.maxNamesPerConnection);
  c.commandsPerSecond = configValue<double>(j, "commandsPerSecond", c.commandsPerSecond);
  c.commandBurst = configValue<double>(j, "commandBurst", c.commandBurst);
  c.refusalLogSeconds = configValue<double>(j, "refusalLogSeconds", c.refusalLogSeconds);
  c.matchSilenceSeconds = configValue<double>(j, "matchSilenceSeconds", c.matchSilenceSeconds);
  return c;
}

struct RelayServer::Impl {
  Impl(asio::io_context& ctx, RelayConfig cfg) : ctx(ctx), acceptor(ctx), retry(ctx), shared(std::move(cfg)) {}

  // Sockets are accepted here and handed round-robin to the loops by
  // descriptor, so nothing of a loop outlives the loop.
  void accept() {
    acceptor.async_accept([this, alive = alive](error_code ec, tcp::socket socket) {
      std::lock_guard lock(acceptMutex);
      if (!*alive) return;
      if (ec == asio::error::operation_aborted) return;
      if (ec) {
        // Out of descriptors or similar: back off instead of spinning.
        server::log::warn(kComponent, "accept failed: ", ec.message());
        retry.expires_after(std::chrono::milliseconds(100));
        retry.async_wait([this, alive = alive](error_code e) {
          std::lock_guard lock(acceptMutex);
          if (!e && *alive) accept();
        });
        return;
      }
      std::uint64_t id = nextId++;
      Loop& loop = *shared.loops[nextLoop++ % shared.loops.size()];
      auto protocol = socket.local_endpoint(ec).protocol();
      HandedSocket fd(ec ? -1 : socket.release(ec));
      if (!ec && fd.fd >= 0) {
        asio::post(loop.io, [&loop, id, protocol, fd = std::move(fd)]() mutable {
          loop.open(tcp::socket(loop.io, protocol, fd.take()), id);
        });
      }
      accept();
    });
  }

  asio::io_context& ctx;
  tcp::acceptor acceptor;
  asio::steady_timer retry;
  Shared shared;
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(false);
  // The acceptor, the retry timer and `alive` are used by the handlers on
  // `ctx` and by stop() from any thread; asio objects are not thread-safe.
  std::mutex acceptMutex;
  std::mutex lifecycle;
  bool running = false;
  std::size_t nextLoop = 0;
  std::uint64_t nextId = 1;
  std::uint16_t boundPort = 0;
  std::string boundAddress;
};

RelayServer::RelayServer(asio::io_context& ctx, RelayConfig config)
    : impl_(std::make_unique<Impl>(ctx, std::move(config))) {
  const RelayConfig& c = impl_->shared.cfg;
  if (c.serverSecret.find_first_of("&\r\n") != std::string::npos)
    throw server::ConfigError("serverSecret must not hold \"&\" or line ends");
  if (c.maxLineBytes == 0) throw server::ConfigError("maxLineBytes must be positive");
  if (c.outputSoftLimitBytes > c.outputHardLimitBytes)
    throw server::ConfigError("outputSoftLimitBytes must not exceed outputHardLimitBytes");
  // Names are refreshed every third of their lifetime; much shorter and a
  // busy Redis could let them lapse.
  if (!c.redisHost.empty() && !(c.redisNameTtlSeconds >= 0.3))
    throw server::ConfigError("redisNameTtlSeconds must be at least 0.3");
  if (!(c.commandsPerSecond >= 0)) throw server::ConfigError("commandsPerSecond must not be negative");
  if (c.commandsPerSecond > 0 && !(c.commandBurst >= 1))
    throw server::ConfigError("commandBurst must be at least 1 when commandsPerSecond is set");
  if (!(c.refusalLogSeconds >= 0)) throw server::ConfigError("refusalLogSeconds must not be negative");
  if (!(c.matchSilenceSeconds >= 0)) throw server::ConfigError("matchSilenceSeconds must not be negative");
}

RelayServer::~RelayServer() { stop(); }

void RelayServer::start() {
  Impl& m = *impl_;
  std::lock_guard lock(m.lifecycle);
  if (m.running) return;
  Shared& sh = m.shared;
  const RelayConfig& cfg = sh.cfg;
  auto secs = [](double s) { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); };
  sh.softLimitFor = secs(cfg.outputSoftLimitSeconds);
  sh.writeTimeout = secs(cfg.writeTimeoutSeconds);
  sh.sweepEvery = secs(std::clamp(std::min(cfg.outputSoftLimitSeconds, cfg.writeTimeoutSeconds) / 4, 0.02, 1.0));
  sh.refusalLogEvery = secs(cfg.refusalLogSeconds);
  sh.matchSilence = secs(cfg.matchSilenceSeconds);

  tcp::resolver resolver(m.ctx);
  auto results = resolver.resolve(cfg.host, std::to_string(cfg.port), tcp::resolver::numeric_service);
  tcp::endpoint ep = results.begin()->endpoint();
  m.acceptor.open(ep.protocol());
  m.acceptor.set_option(tcp::acceptor::reuse_address(true));
  m.acceptor.bind(ep);
  m.acceptor.listen(asio::socket_base::max_listen_connections);
  auto local = m.acceptor.local_endpoint();
  m.boundPort = local.port();
  m.boundAddress = server::ListenAddress{local.address().to_string(), local.port()}.toString();

  unsigned n = cfg.threads ? cfg.threads : std::max(1u, std::thread::hardware_concurrency());
  sh.stopping = false;
  auto deliver = [&sh](std::size_t loop, const PublicationPtr& pub) { sh.loops[loop]->post(pub); };
  if (cfg.redisHost.empty()) {
    sh.fanout = std::make_unique<LocalFanout>(deliver);
    sh.registry.others = nullptr;
  } else {
    RedisOptions ro;
    ro.host = cfg.redisHost;
    ro.port = cfg.redisPort;
    ro.nameTtl = std::chrono::milliseconds(static_cast<long long>(cfg.redisNameTtlSeconds * 1000));
    // A name taken over on another node: its stale connection here goes.
    auto lost = [&sh](const std::string& name, std::uint64_t holder) {
      if (sh.registry.lose(name, holder)) dropStaleOwner(sh, holder, name);
    };
    sh.fanout = std::make_unique<RedisFanout>(deliver, lost, ro);
    sh.registry.others = sh.fanout.get();
  }
  sh.loops.clear();
  for (unsigned i = 0; i < n; ++i) sh.loops.push_back(std::make_unique<Loop>(sh, i));
  for (auto& l : sh.loops) {
    Loop* lp = l.get();
    lp->startSweep();
    lp->thread = std::thread([lp] {
      // A handler that throws is a bug; log it and keep the other connections served.
      for (;;) {
        try {
          lp->io.run();
          return;
        } catch (const std::exception& e) {
          server::log::error(kComponent, "loop ", lp->index, ": unexpected error: ", e.what());
        }
      }
    });
  }
  {
    std::lock_guard acceptLock(m.acceptMutex);
    *m.alive = true;
    m.running = true;
    m.accept();
  }
  server::log::info(kComponent, "listening on ", m.boundAddress, " with ", n, " event loops");
}

void RelayServer::stop() {
  Impl& m = *impl_;
  std::lock_guard lock(m.lifecycle);
  if (!m.running) return;
  m.running = false;
  m.shared.stopping = true;
  {
    std::lock_guard acceptLock(m.acceptMutex);
    *m.alive = false;
    error_code ignored;
    m.acceptor.close(ignored);
    m.retry.cancel();
  }
  for (auto& l : m.shared.loops) {
    Loop* lp = l.get();
    asio::post(lp->io, [lp] { lp->shutdown(); });
  }
  for (auto& l : m.shared.loops)
    if (l->thread.joinable()) l->thread.join();
  // The fan-out first: a Redis fan-out delivers to the loops from a thread of its own.
  m.shared.registry.others = nullptr;
  m.shared.fanout.reset();
  m.shared.loops.clear();
  {
    std::lock_guard acceptLock(m.acceptMutex);
    m.alive = std::make_shared<std::atomic<bool>>(false);
  }
  server::log::info(kComponent, "stopped");
}

void RelayServer::adopt(int fd) {
  Impl& m = *impl_;
  HandedSocket handed(fd);
  std::lock_guard lock(m.acceptMutex);
  if (!*m.alive) return;
  std::uint64_t id = m.nextId++;
  Loop& loop = *m.shared.loops[m.nextLoop++ % m.shared.loops.size()];
  asio::post(loop.io, [&loop, id, fd = std::move(handed)]() mutable {
    loop.open(tcp::socket(loop.io, tcp::v4(), fd.take()), id);
  });
}

std::uint16_t RelayServer::port() const { return impl_->boundPort; }
std::string RelayServer::listenAddress() const { return impl_->boundAddress; }

}  // namespace server::relay
