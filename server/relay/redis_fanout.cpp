#include "relay/redis_fanout.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <hiredis/async.h>
#include <hiredis/hiredis.h>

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

// KEYS[1] name key; ARGV node, ttl ms. Keeps the name if free or ours.
constexpr const char* kKeepScript =
    "local v = redis.call('GET', KEYS[1]) "
    "if v == false then redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2]) return 1 end "
    "if v == ARGV[1] then redis.call('PEXPIRE', KEYS[1], ARGV[2]) return 1 end return 0";
// KEYS name key, opponent key; ARGV node. Frees the name only if it is ours.
constexpr const char* kReleaseScript =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1], KEYS[2]) end return 0";
// KEYS name key, opponent key of the other player; ARGV this node, the leaver.
constexpr const char* kOpponentScript =
    "local o = redis.call('GET', KEYS[1]) "
    "if o and o ~= ARGV[1] and redis.call('GET', KEYS[2]) == ARGV[2] then return 1 end return 0";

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
  Impl(Deliver deliver, RedisOptions o)
      : local(std::move(deliver)), opt(std::move(o)), node(makeNodeId()), shards(kShards) {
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
  RedisOptions opt;
  std::string node;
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
  std::unordered_set<std::string> owned;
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

  bool claim(const std::string& name) {
    std::lock_guard lock(namesMutex);
    std::string key = cat(kNameKey, name);
    Reply r = request({"SET", key, node, "NX", "PX", ttlMs()});
    bool mine = !r;  // Redis away: this node decides alone until it is back
    if (r && r->type == REDIS_REPLY_STATUS) mine = true;
    if (r && r->type == REDIS_REPLY_NIL) {
      Reply k = request({"EVAL", kKeepScript, "1", key, node, ttlMs()});
      mine = !k || (k->type == REDIS_REPLY_INTEGER && k->integer == 1);
    }
    if (mine) owned.insert(name);
    return mine;
  }

  void release(const std::string& name) {
    std::lock_guard lock(namesMutex);
    owned.erase(name);
    opponents.erase(name);
    request({"EVAL", kReleaseScript, "2", cat(kNameKey, name), cat(kOpponentKey, name), node});
  }

  void setOpponent(const std::string& self, const std::string& opponent) {
    std::lock_guard lock(namesMutex);
    opponents[self] = opponent;
    request({"SET", cat(kOpponentKey, self), opponent, "PX", ttlMs()});
  }

  void clearOpponent(const std::string& self) {
    std::lock_guard lock(namesMutex);
    if (opponents.erase(self)) request({"DEL", cat(kOpponentKey, self)});
  }

  bool remoteOpponentIs(const std::string& name, const std::string& self) {
    std::lock_guard lock(namesMutex);
    Reply r = request({"EVAL", kOpponentScript, "2", cat(kNameKey, name), cat(kOpponentKey, name), node, self});
    return r && r->type == REDIS_REPLY_INTEGER && r->integer == 1;
  }

  // Every name and opponent of this node again, with a fresh expiry, in one
  // pipelined round.
  void refreshNames() {
    std::lock_guard lock(namesMutex);
    if (owned.empty() && opponents.empty()) return;
    if (!ensureSync()) return;
    std::string ttl = ttlMs();
    std::vector<std::string> names(owned.begin(), owned.end());
    for (auto& n : names) {
      std::string key = cat(kNameKey, n);
      const char* argv[] = {"EVAL", kKeepScript, "1", key.c_str(), node.c_str(), ttl.c_str()};
      std::size_t lens[] = {4, std::strlen(kKeepScript), 1, key.size(), node.size(), ttl.size()};
      redisAppendCommandArgv(sync, 6, argv, lens);
    }
    for (auto& [self, opp] : opponents) {
      std::string key = cat(kOpponentKey, self);
      const char* argv[] = {"SET", key.c_str(), opp.c_str(), "PX", ttl.c_str()};
      std::size_t lens[] = {3, key.size(), opp.size(), 2, ttl.size()};
      redisAppendCommandArgv(sync, 5, argv, lens);
    }
    for (std::size_t i = 0; i < names.size() + opponents.size(); ++i) {
      void* raw = nullptr;
      if (redisGetReply(sync, &raw) != REDIS_OK) {
        dropSync();
        return;
      }
      Reply r(static_cast<redisReply*>(raw));
      if (i < names.size() && r->type == REDIS_REPLY_INTEGER && r->integer == 0)
        server::log::warn(kComponent, "name \"", server::log::printable(names[i]),
                          "\" was taken by another node while Redis was away; both nodes now serve it");
    }
  }
};

RedisFanout::RedisFanout(Deliver deliver, RedisOptions options)
    : impl_(std::make_unique<Impl>(std::move(deliver), std::move(options))) {}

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

bool RedisFanout::claimName(const std::string& name) { return impl_->claim(name); }
void RedisFanout::releaseName(const std::string& name) { impl_->release(name); }
void RedisFanout::setOpponent(const std::string& self, const std::string& opponent) {
  impl_->setOpponent(self, opponent);
}
void RedisFanout::clearOpponent(const std::string& self) { impl_->clearOpponent(self); }
bool RedisFanout::remoteOpponentIs(const std::string& name, const std::string& self) {
  return impl_->remoteOpponentIs(name, self);
}
bool RedisFanout::connected() const { return impl_->up; }

}  // namespace server::relay
