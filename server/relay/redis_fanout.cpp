#include "relay/redis_fanout.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <hiredis/async.h>
#include <hiredis/hiredis.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/log.h"

namespace server::relay {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kComponent = "relay-redis";
constexpr std::string_view kTopicChannel = "relay:topic:";
constexpr std::string_view kNameKey = "relay:name:";
constexpr std::string_view kOpponentKey = "relay:opp:";
constexpr std::size_t kNodeIdBytes = 16;    // hex digits heading every payload
constexpr std::size_t kQueueMax = 1 << 18;  // publications waiting for the Redis thread
constexpr std::size_t kShards = 64;

constexpr std::string_view kNodeChannel = "relay:node:";  // + node id: claims of that node that were taken over
constexpr std::string_view kEndedKey = "relay:ended:";    // + claim: that claim was taken over
// A claim's value: the node id, ":", a number unique on that node.

// KEYS name key; ARGV claim, ttl ms, node. A free name, or one left over
// from an earlier claim of this node (whose own registry says nobody here
// holds it any more), becomes the claim's.
constexpr const char* kClaimScript =
    "local v = redis.call('GET', KEYS[1]) "
    "if v == false or string.sub(v, 1, 16) == ARGV[3] then "
    "redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2]) return 1 end return 0";
// KEYS name key, ended key of the claim; ARGV claim, ttl ms. 1: the claim
// is kept alive, or registered again if the name is free (Redis lost it, or
// the claim was made while away); 2: it was taken over; 0: another claim
// holds the name (given away by two nodes while Redis was away).
constexpr const char* kKeepScript =
    "local v = redis.call('GET', KEYS[1]) "
    "if v == ARGV[1] then redis.call('PEXPIRE', KEYS[1], ARGV[2]) return 1 end "
    "if redis.call('EXISTS', KEYS[2]) == 1 then return 2 end "
    "if v == false then redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2]) return 1 end return 0";
// KEYS name key, opponent key; ARGV claim, ttl ms, node channel prefix, name,
// ended key prefix, how long the ended claim is remembered (ms). The name
// becomes the claim's whoever held it; the former claim is marked ended (so
// its node cannot register it again after the new holder let the name go)
// and its node told.
constexpr const char* kTakeOverScript =
    "local old = redis.call('GET', KEYS[1]) "
    "redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2]) "
    "redis.call('DEL', KEYS[2]) "
    "if old and old ~= ARGV[1] then "
    "redis.call('SET', ARGV[5] .. old, '1', 'PX', ARGV[6]) "
    "redis.call('PUBLISH', ARGV[3] .. string.sub(old, 1, 16), old .. ' ' .. ARGV[4]) return old end "
    "return false";
// KEYS name key, opponent key; ARGV claim. Frees the name only if the claim still holds it.
constexpr const char* kReleaseScript =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1], KEYS[2]) end return 0";
// KEYS name key, opponent key; ARGV claim, opponent, ttl ms. Only the name's owner writes its opponent.
constexpr const char* kSetOpponentScript =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then "
    "redis.call('SET', KEYS[2], ARGV[2], 'PX', ARGV[3]) return 1 end return 0";
// KEYS name key, opponent key; ARGV claim.
constexpr const char* kClearOpponentScript =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[2]) end return 0";
// KEYS the other player's name key and opponent key, the leaver's name key;
// ARGV this node, the leaver, the leaver's claim. True when the other player
// is on another node and plays the leaver, and the leaver's name has not
// gone to another claim meanwhile.
constexpr const char* kOpponentScript =
    "local o = redis.call('GET', KEYS[1]) "
    "if not o or string.sub(o, 1, 16) == ARGV[1] or redis.call('GET', KEYS[2]) ~= ARGV[2] then return 0 end "
    "local s = redis.call('GET', KEYS[3]) "
    "if s and s ~= ARGV[3] then return 0 end return 1";

std::string makeNodeId() {
  std::random_device rd;
  std::uint64_t v = (std::uint64_t{rd()} << 32) ^ rd();
  char buf[kNodeIdBytes + 1];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

std::string cat(std::string_view a, std::string_view b) {
  std::string s(a);
  s.append(b);
  return s;
}

struct ReplyFree {
  void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

// hiredis tells its event library what to wait for; we poll accordingly.
struct Watch {
  bool read = false;
  bool write = false;
};

void watchHooks(redisAsyncContext* ac, Watch* w) {
  // hiredis asks for writability only with a command queued; the connection
  // completing shows as writability too, and that is awaited before any.
  *w = Watch{false, true};
  ac->ev.data = w;
  ac->ev.addRead = [](void* p) { static_cast<Watch*>(p)->read = true; };
  ac->ev.delRead = [](void* p) { static_cast<Watch*>(p)->read = false; };
  ac->ev.addWrite = [](void* p) { static_cast<Watch*>(p)->write = true; };
  ac->ev.delWrite = [](void* p) { static_cast<Watch*>(p)->write = false; };
  ac->ev.cleanup = [](void* p) { *static_cast<Watch*>(p) = Watch{}; };
}

}  // namespace

struct RedisFanout::Impl {
  Impl(Deliver deliver, NameLost lost, RedisOptions o)
      : local(std::move(deliver)),
        lost(std::move(lost)),
        opt(std::move(o)),
        node(makeNodeId()),
        nodeChannel(cat(kNodeChannel, node)),
        shards(kShards) {
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) throw std::runtime_error("eventfd failed");
    thread = std::thread([this] { run(); });
  }
  ~Impl() {
    stopping = true;
    wake();
    thread.join();
    ::close(wakeFd);
    if (sync) redisFree(sync);
  }

  LocalFanout local;
  NameLost lost;
  RedisOptions opt;
  std::string node;
  std::string nodeChannel;  // where other nodes tell this one of its claims they took over
  std::vector<std::mutex> shards;  // one topic's publications are local-delivered and queued in one order

  std::mutex topicsMutex;
  std::unordered_map<std::string, std::size_t> loopsOf;  // topic -> loops of this node subscribed

  struct Command {
    enum Kind { Publish, Subscribe, Unsubscribe } kind;
    std::string topic;
    PublicationPtr pub;
  };
  std::mutex queueMutex;
  std::deque<Command> queue;
  bool overflowReported = false;
  int wakeFd = -1;
  std::atomic<bool> stopping{false};
  std::thread thread;

  // Redis thread only.
  redisAsyncContext* pubCtx = nullptr;
  redisAsyncContext* subCtx = nullptr;
  Watch pubWatch, subWatch;
  bool pubUp = false, subUp = false;
  bool broken = false;
  bool everUp = false;
  bool downReported = false;
  Clock::time_point nextAttempt{};
  Clock::time_point nextRefresh{};
  std::atomic<bool> up{false};

  // Name requests, from any thread.
  std::mutex namesMutex;
  redisContext* sync = nullptr;
  Clock::time_point syncRetryAt{};
  struct Claim {
    std::string value;     // as stored under the name's key
    std::uint64_t holder;  // the relay's connection
    bool inRedis;          // false: made while Redis was away, not registered yet
  };
  std::unordered_map<std::string, Claim> owned;
  std::uint64_t claims = 0;                                // claims made by this node
  std::unordered_map<std::string, std::string> opponents;  // own name -> its current opponent

  void wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
  }

  void enqueue(Command c) {
    {
      std::lock_guard lock(queueMutex);
      if (queue.size() >= kQueueMax) {
        if (!overflowReported)
          server::log::warn(kComponent, "Redis falls behind: ", kQueueMax, " commands queued; dropping publications");
        overflowReported = true;
        if (c.kind == Command::Publish) return;
      } else {
        overflowReported = false;
      }
      queue.push_back(std::move(c));
    }
    wake();
  }

  std::string where() const { return opt.host + ":" + std::to_string(opt.port); }

  // ---- pub/sub, on the Redis thread ----

  void run() {
    while (!stopping) {
      auto now = Clock::now();
      if (!pubCtx && !subCtx && now >= nextAttempt) connect();
      drainQueue();
      if (now >= nextRefresh) {
        refreshNames();
        nextRefresh = Clock::now() + opt.nameTtl / 3;
      }
      pollfd fds[3];
      int n = 0;
      fds[n++] = pollfd{wakeFd, POLLIN, 0};
      redisAsyncContext* ctxs[2] = {pubCtx, subCtx};
      Watch* watches[2] = {&pubWatch, &subWatch};
      int slot[2] = {-1, -1};
      for (int i = 0; i < 2; ++i) {
        if (!ctxs[i]) continue;
        short ev = 0;
        if (watches[i]->read) ev |= POLLIN;
        if (watches[i]->write) ev |= POLLOUT;
        slot[i] = n;
        fds[n++] = pollfd{ctxs[i]->c.fd, ev, 0};
      }
      ::poll(fds, static_cast<nfds_t>(n), 100);
      if (fds[0].revents & POLLIN) {
        std::uint64_t v;
        [[maybe_unused]] auto r = ::read(wakeFd, &v, sizeof v);
      }
      for (int i = 0; i < 2; ++i) {
        if (slot[i] < 0) continue;
        short rev = fds[slot[i]].revents;
        // A callback may free either context: act only on one still current.
        auto current = [&] { return i == 0 ? pubCtx : subCtx; };
        if (current() == ctxs[i] && (rev & (POLLIN | POLLHUP | POLLERR))) redisAsyncHandleRead(ctxs[i]);
        if (current() == ctxs[i] && (rev & POLLOUT)) redisAsyncHandleWrite(ctxs[i]);
      }
      if (broken) teardown();
    }
    teardown();
  }

  redisAsyncContext* open() {
    redisAsyncContext* ac = redisAsyncConnect(opt.host.c_str(), opt.port);
    if (!ac) return nullptr;
    if (ac->err) {
      redisAsyncFree(ac);
      return nullptr;
    }
    ac->data = this;
    redisAsyncSetConnectCallback(ac, &Impl::onConnect);
    redisAsyncSetDisconnectCallback(ac, &Impl::onDisconnect);
    return ac;
  }

  void connect() {
    pubCtx = open();
    if (pubCtx) watchHooks(pubCtx, &pubWatch);
    subCtx = pubCtx ? open() : nullptr;
    if (subCtx) watchHooks(subCtx, &subWatch);
    if (!pubCtx || !subCtx) broken = true;
  }

  static void onConnect(const redisAsyncContext* ac, int status) {
    auto* self = static_cast<Impl*>(ac->data);
    bool isPub = ac == self->pubCtx;
    if (status != REDIS_OK) {
      // hiredis frees a context whose connection failed.
      (isPub ? self->pubCtx : self->subCtx) = nullptr;
      self->broken = true;
      return;
    }
    (isPub ? self->pubUp : self->subUp) = true;
    if (self->pubUp && self->subUp) self->becameUp();
  }

  static void onDisconnect(const redisAsyncContext* ac, int) {
    auto* self = static_cast<Impl*>(ac->data);
    if (ac == self->pubCtx) {
      self->pubCtx = nullptr;
      self->pubUp = false;
    } else if (ac == self->subCtx) {
      self->subCtx = nullptr;
      self->subUp = false;
    }
    self->broken = true;
  }

  void becameUp() {
    std::vector<std::string> topics;
    {
      std::lock_guard lock(topicsMutex);
      for (auto& [t, n] : loopsOf) topics.push_back(t);
    }
    redisAsyncCommand(subCtx, &Impl::onMessage, this, "SUBSCRIBE %b", nodeChannel.data(), nodeChannel.size());
    for (auto& t : topics) subscribe(t);
    up = true;
    downReported = false;
    server::log::info(kComponent, everUp ? "reconnected to" : "connected to", " Redis at ", where(), " as node ", node,
                      "; ", topics.size(), " topics subscribed");
    everUp = true;
    nextRefresh = Clock::now();  // names registered during an outage go to Redis now
  }

  void teardown() {
    broken = false;
    bool was = up.exchange(false);
    if (pubCtx) redisAsyncFree(pubCtx);  // calls onDisconnect, which clears the pointer
    if (subCtx) redisAsyncFree(subCtx);
    pubCtx = subCtx = nullptr;
    pubUp = subUp = false;
    if (stopping) return;
    if (was || !downReported) {
      server::log::warn(kComponent, "Redis at ", where(), was ? " lost" : " unreachable",
                        ": serving this node's connections only until it is back");
      downReported = true;
    }
    nextAttempt = Clock::now() + opt.retryEvery;
  }

  void subscribe(const std::string& topic) {
    std::string ch = cat(kTopicChannel, topic);
    redisAsyncCommand(subCtx, &Impl::onMessage, this, "SUBSCRIBE %b", ch.data(), ch.size());
  }

  void drainQueue() {
    std::deque<Command> batch;
    {
      std::lock_guard lock(queueMutex);
      batch.swap(queue);
    }
    if (!up) return;  // the outage loses them; local delivery already happened
    for (auto& c : batch) {
      std::string ch = cat(kTopicChannel, c.topic);
      switch (c.kind) {
        case Command::Publish: {
          std::string payload = node + c.pub->line;
          redisAsyncCommand(pubCtx, nullptr, nullptr, "PUBLISH %b %b", ch.data(), ch.size(), payload.data(),
                            payload.size());
          break;
        }
        case Command::Subscribe:
          subscribe(c.topic);
          break;
        case Command::Unsubscribe:
          redisAsyncCommand(subCtx, &Impl::onMessage, this, "UNSUBSCRIBE %b", ch.data(), ch.size());
          break;
      }
    }
  }

  static void onMessage(redisAsyncContext*, void* reply, void* data) {
    auto* r = static_cast<redisReply*>(reply);
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 3) return;
    auto* kind = r->element[0];
    if (kind->type != REDIS_REPLY_STRING || std::string_view(kind->str, kind->len) != "message") return;
    auto* self = static_cast<Impl*>(data);
    std::string_view ch(r->element[1]->str, r->element[1]->len);
    std::string_view payload(r->element[2]->str, r->element[2]->len);
    if (ch == self->nodeChannel) return self->claimEnded(payload);
    if (ch.substr(0, kTopicChannel.size()) != kTopicChannel || payload.size() < kNodeIdBytes) return;
    if (payload.substr(0, kNodeIdBytes) == self->node) return;  // delivered here when it was made
    std::string topic(ch.substr(kTopicChannel.size()));
    auto pub = std::make_shared<const Publication>(Publication{topic, std::string(payload.substr(kNodeIdBytes))});
    std::lock_guard lock(self->shardOf(topic));
    self->local.publish(pub);
  }

  std::mutex& shardOf(const std::string& topic) { return shards[std::hash<std::string>{}(topic) % shards.size()]; }

  // ---- names, synchronous, under namesMutex ----

  bool ensureSync() {
    if (sync) return true;
    // Pub/sub up again is news that Redis is back: no need to wait out the pause.
    if (Clock::now() < syncRetryAt && !up) return false;
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(opt.requestTimeout).count();
    timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
    sync = redisConnectWithTimeout(opt.host.c_str(), opt.port, tv);
    if (!sync || sync->err) {
      if (sync) redisFree(sync);
      sync = nullptr;
      syncRetryAt = Clock::now() + opt.retryEvery;
      return false;
    }
    redisSetTimeout(sync, tv);
    return true;
  }

  void dropSync() {
    if (sync) redisFree(sync);
    sync = nullptr;
    syncRetryAt = Clock::now() + opt.retryEvery;
  }

  // One request; nothing when Redis can't be reached (the caller then
  // decides on this node's knowledge alone).
  Reply request(const std::vector<std::string>& args) {
    if (!ensureSync()) return nullptr;
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (auto& a : args) {
      argv.push_back(a.data());
      lens.push_back(a.size());
    }
    Reply r(static_cast<redisReply*>(redisCommandArgv(sync, static_cast<int>(argv.size()), argv.data(), lens.data())));
    if (!r) {
      dropSync();
      return nullptr;
    }
    if (r->type == REDIS_REPLY_ERROR) {
      server::log::warn(kComponent, "Redis refused ", args[0], ": ", std::string_view(r->str, r->len));
      return nullptr;
    }
    return r;
  }

  std::string ttlMs() const { return std::to_string(opt.nameTtl.count()); }

  // Long past the next refresh of the node that held an ended claim, and
  // past a relay's match silence, after which that connection is gone anyway.
  std::string endedMs() const {
    return std::to_string(std::max<long long>(6 * opt.nameTtl.count(), 60000));
  }

  std::string newClaim() { return node + ":" + std::to_string(++claims); }

  bool claim(const std::string& name, std::uint64_t holder) {
    std::lock_guard lock(namesMutex);
    std::string value = newClaim();
    Reply r = request({"EVAL", kClaimScript, "1", cat(kNameKey, name), value, ttlMs(), node});
    // Redis away: this node decides alone until it is back.
    if (r && !(r->type == REDIS_REPLY_INTEGER && r->integer == 1)) return false;
    owned[name] = Claim{std::move(value), holder, r != nullptr};
    return true;
  }

  void takeOver(const std::string& name, std::uint64_t holder) {
    std::lock_guard lock(namesMutex);
    std::string value = newClaim();
    opponents.erase(name);  // the new holder tells its own
    Reply r = request({"EVAL", kTakeOverScript, "2", cat(kNameKey, name), cat(kOpponentKey, name), value, ttlMs(),
                       std::string(kNodeChannel), name, std::string(kEndedKey), endedMs()});
    if (r && r->type == REDIS_REPLY_STRING)
      server::log::info(kComponent, "name \"", server::log::printable(name), "\" taken over from node ",
                        std::string_view(r->str, std::min<std::size_t>(r->len, kNodeIdBytes)));
    owned[name] = Claim{std::move(value), holder, r != nullptr};
  }

  // Another node took one of this node's claims over ("CLAIM NAME").
  void claimEnded(std::string_view payload) {
    auto space = payload.find(' ');
    if (space == std::string_view::npos) return;
    std::string_view value = payload.substr(0, space);
    std::string name(payload.substr(space + 1));
    std::uint64_t holder = 0;
    {
      std::lock_guard lock(namesMutex);
      auto it = owned.find(name);
      // A claim already given up, or made again since, is not this one.
      if (it == owned.end() || it->second.value != value) return;
      holder = it->second.holder;
      owned.erase(it);
      opponents.erase(name);
    }
    server::log::info(kComponent, "name \"", server::log::printable(name), "\" was taken over on another node");
    if (lost) lost(name, holder);
  }

  void release(const std::string& name, std::uint64_t holder) {
    std::lock_guard lock(namesMutex);
    auto it = owned.find(name);
    if (it == owned.end() || it->second.holder != holder) return;
    std::string value = std::move(it->second.value);
    owned.erase(it);
    opponents.erase(name);
    request({"EVAL", kReleaseScript, "2", cat(kNameKey, name), cat(kOpponentKey, name), value});
  }

  bool stillHolds(const std::string& name, std::uint64_t holder) {
    std::lock_guard lock(namesMutex);
    auto it = owned.find(name);
    if (it == owned.end() || it->second.holder != holder) return false;
    if (!it->second.inRedis) return true;
    Reply r = request({"GET", cat(kNameKey, name)});
    // Nothing known to the contrary (Redis away, or the name not registered yet).
    if (!r || r->type != REDIS_REPLY_STRING) return true;
    return std::string_view(r->str, r->len) == it->second.value;
  }

  void setOpponent(const std::string& self, const std::string& opponent) {
    std::lock_guard lock(namesMutex);
    opponents[self] = opponent;
    auto it = owned.find(self);
    if (it == owned.end()) return;
    request({"EVAL", kSetOpponentScript, "2", cat(kNameKey, self), cat(kOpponentKey, self), it->second.value, opponent,
             ttlMs()});
  }

  void clearOpponent(const std::string& self) {
    std::lock_guard lock(namesMutex);
    if (!opponents.erase(self)) return;
    auto it = owned.find(self);
    if (it == owned.end()) return;
    request({"EVAL", kClearOpponentScript, "2", cat(kNameKey, self), cat(kOpponentKey, self), it->second.value});
  }

  bool remoteOpponentIs(const std::string& name, const std::string& self) {
    std::lock_guard lock(namesMutex);
    auto mine = owned.find(self);
    if (mine == owned.end()) return false;  // the leaver's name went elsewhere: not a leave
    Reply r = request({"EVAL", kOpponentScript, "3", cat(kNameKey, name), cat(kOpponentKey, name), cat(kNameKey, self),
                       node, self, mine->second.value});
    return r && r->type == REDIS_REPLY_INTEGER && r->integer == 1;
  }

  // Every name and opponent of this node again, with a fresh expiry, in one
  // pipelined round. A claim taken over is given up here too (its notice
  // was missed); one made while Redis was away and meanwhile taken elsewhere
  // stays, with a warning.
  void refreshNames() {
    std::vector<std::pair<std::string, std::uint64_t>> ended;
    {
      std::lock_guard lock(namesMutex);
      if (owned.empty()) return;
      if (!ensureSync()) return;
      std::string ttl = ttlMs();
      std::vector<std::string> names;
      names.reserve(owned.size());
      for (auto& [n, c] : owned) {
        names.push_back(n);
        std::string key = cat(kNameKey, n), ended = cat(kEndedKey, c.value);
        const char* argv[] = {"EVAL", kKeepScript, "2", key.c_str(), ended.c_str(), c.value.c_str(), ttl.c_str()};
        std::size_t lens[] = {4, std::strlen(kKeepScript), 1, key.size(), ended.size(), c.value.size(), ttl.size()};
        redisAppendCommandArgv(sync, 7, argv, lens);
      }
      std::size_t sent = names.size();
      for (auto& [self, opp] : opponents) {
        auto it = owned.find(self);
        if (it == owned.end()) continue;
        std::string key = cat(kNameKey, self), oppKey = cat(kOpponentKey, self);
        const std::string& value = it->second.value;
        const char* argv[] = {"EVAL", kSetOpponentScript, "2", key.c_str(), oppKey.c_str(), value.c_str(),
                              opp.c_str(), ttl.c_str()};
        std::size_t lens[] = {4, std::strlen(kSetOpponentScript), 1, key.size(), oppKey.size(), value.size(),
                              opp.size(), ttl.size()};
        redisAppendCommandArgv(sync, 8, argv, lens);
        ++sent;
      }
      std::vector<long long> kept(names.size(), -1);  // -1: no answer to go by
      for (std::size_t i = 0; i < sent; ++i) {
        void* raw = nullptr;
        if (redisGetReply(sync, &raw) != REDIS_OK) {
          dropSync();
          return;
        }
        Reply r(static_cast<redisReply*>(raw));
        if (i < names.size() && r->type == REDIS_REPLY_INTEGER) kept[i] = r->integer;
      }
      for (std::size_t i = 0; i < names.size(); ++i) {
        auto it = owned.find(names[i]);
        if (kept[i] == 1) {
          it->second.inRedis = true;
        } else if (kept[i] == 2) {
          ended.emplace_back(names[i], it->second.holder);
          opponents.erase(names[i]);
          owned.erase(it);
        } else if (kept[i] == 0) {
          server::log::warn(kComponent, "name \"", server::log::printable(names[i]),
                            "\" was taken by another node while Redis was away; both nodes now serve it");
        }
      }
    }
    for (auto& [name, holder] : ended) {
      server::log::info(kComponent, "name \"", server::log::printable(name), "\" is held by another node now");
      if (lost) lost(name, holder);
    }
  }
};

RedisFanout::RedisFanout(Deliver deliver, NameLost lost, RedisOptions options)
    : impl_(std::make_unique<Impl>(std::move(deliver), std::move(lost), std::move(options))) {}

RedisFanout::~RedisFanout() = default;

void RedisFanout::attach(std::size_t loop, const std::string& topic) {
  impl_->local.attach(loop, topic);
  std::lock_guard lock(impl_->topicsMutex);
  if (impl_->loopsOf[topic]++ == 0) impl_->enqueue({Impl::Command::Subscribe, topic, nullptr});
}

void RedisFanout::detach(std::size_t loop, const std::string& topic) {
  impl_->local.detach(loop, topic);
  std::lock_guard lock(impl_->topicsMutex);
  auto it = impl_->loopsOf.find(topic);
  if (it == impl_->loopsOf.end()) return;
  if (--it->second == 0) {
    impl_->loopsOf.erase(it);
    impl_->enqueue({Impl::Command::Unsubscribe, topic, nullptr});
  }
}

void RedisFanout::publish(PublicationPtr pub) {
  std::lock_guard lock(impl_->shardOf(pub->topic));
  impl_->local.publish(pub);
  if (impl_->up) impl_->enqueue({Impl::Command::Publish, pub->topic, pub});
}

bool RedisFanout::claimName(const std::string& name, std::uint64_t holder) { return impl_->claim(name, holder); }
void RedisFanout::takeOverName(const std::string& name, std::uint64_t holder) { impl_->takeOver(name, holder); }
void RedisFanout::releaseName(const std::string& name, std::uint64_t holder) { impl_->release(name, holder); }
bool RedisFanout::stillHolds(const std::string& name, std::uint64_t holder) {
  return impl_->stillHolds(name, holder);
}
void RedisFanout::setOpponent(const std::string& self, const std::string& opponent) {
  impl_->setOpponent(self, opponent);
}
void RedisFanout::clearOpponent(const std::string& self) { impl_->clearOpponent(self); }
bool RedisFanout::remoteOpponentIs(const std::string& name, const std::string& self) {
  return impl_->remoteOpponentIs(name, self);
}
bool RedisFanout::connected() const { return impl_->up; }

}  // namespace server::relay
