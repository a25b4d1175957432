#include "game_server.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string_view>
#include <deque>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <thread>
#include <variant>

#include "common/name_token.h"
#include "common/log.h"
#include "http_server.h"
#include "names.h"
#include "online_tracker.h"
#include "promo_wall.h"
#include "relay_link.h"
#include "pg_storage.h"
#include "protocol/vocabulary.h"
#include "sqlite_storage.h"
#include "web_files.h"

namespace server::game {

namespace net = boost::asio;
using json = nlohmann::ordered_json;

namespace {

constexpr std::size_t kDeviceIdMax = 128;
constexpr std::size_t kNameMax = 10;       // registered names, in bytes, in NFC
constexpr std::size_t kNameInputMax = 64;  // before NFC: a decomposed name is longer
constexpr std::size_t kMatchNameMax = 32;  // guest names are longer ("Guest" + up to 7 digits)

// A rejected parameter: the answer to send instead.
using Checked = std::variant<std::string, HttpResponse>;
// What a write does once it is committed (announcements on the relay):
// nothing leaves the server about a write that may still be undone.
using Effects = std::vector<std::function<void()>>;
// A handler's outcome: an answer now, or work for a writer thread.
using Job = std::function<HttpResponse(Effects&)>;
using Reply = std::variant<HttpResponse, Job>;

// Where a write's time goes, collected when POOL_WRITE_TIMELINE is set in
// the environment (a diagnosis for the benchmarks; off, it costs a branch a
// batch) and logged as percentiles when the server stops: the wait in the
// queue before a writer took it, and per group the wait for the write lock
// with its BEGIN, the writes themselves, the COMMIT, and handing the answers
// to the loops.
class WriteTimeline {
 public:
  static bool wanted() {
    const char* v = std::getenv("POOL_WRITE_TIMELINE");
    return v && *v && std::string_view(v) != "0";
  }
  static int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  struct Group {
    int64_t startNs = 0, bodyStartNs = 0, bodyEndNs = 0, committedNs = 0, answeredNs = 0;
    int64_t cpuNs = 0;  // on this thread's processor time from start to the commit
    std::size_t size = 0;
  };
  void add(const Group& g, const std::vector<int64_t>& postedNs) {
    std::lock_guard lock(m_);
    for (int64_t p : postedNs) {
      if (p == 0) continue;  // a background write
      queue_.push_back(g.startNs - p);
      total_.push_back(g.answeredNs - p);
    }
    size_.push_back(static_cast<int64_t>(g.size));
    lockBegin_.push_back(g.bodyStartNs - g.startNs);
    body_.push_back(g.bodyEndNs - g.bodyStartNs);
    commit_.push_back(g.committedNs - g.bodyEndNs);
    answer_.push_back(g.answeredNs - g.committedNs);
    offCpu_.push_back(std::max<int64_t>(0, g.committedNs - g.startNs - g.cpuNs));
  }
  static int64_t threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
  }
  void log() {
    std::lock_guard lock(m_);
    if (total_.empty()) return;
    server::log::info("game", "write timeline: ", total_.size(), " writes in ", size_.size(),
                      " groups; per write (us) queue ", us(queue_), ", posted to answered ", us(total_),
                      "; per group (us) lock+begin ", us(lockBegin_), ", writes ", us(body_), ", commit ", us(commit_),
                      ", answers out ", us(answer_), ", off the processor from start to commit ", us(offCpu_),
                      "; writes per group ", plain(size_));
  }

 private:
  // "p50/p90/p99/max (mean)" of nanosecond figures, in microseconds.
  static std::string us(std::vector<int64_t>& v) { return figures(v, 1000); }
  static std::string plain(std::vector<int64_t>& v) { return figures(v, 1); }
  static std::string figures(std::vector<int64_t>& v, int64_t unit) {
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {
      return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
    };
    std::ostringstream out;
    int64_t sum = 0;
    for (int64_t x : v) sum += x;
    out << at(0.5) / unit << "/" << at(0.9) / unit << "/" << at(0.99) / unit << "/" << v.back() / unit << " ("
        << sum / static_cast<int64_t>(v.size()) / unit << ")";
    return out.str();
  }
  std::mutex m_;
  std::vector<int64_t> queue_, total_, size_, lockBegin_, body_, commit_, answer_, offCpu_;
};

// Runs the writes on the threads the storage asks for. With SQLite that is
// one writer at a time (SQLite has a single writer anyway) that takes every
// write queued meanwhile into one group commit; with PostgreSQL one thread
// per connection, each write in its own transaction. Answers go out after
// the commit.
//
// With one writer, a write that finds no writer at work runs at once on
// the thread that queued it (a loop thread), with whatever else is queued:
// no hand-over to another thread and back, each a wake-up that a busy
// machine can delay by milliseconds. Work still queued after that round
// goes to the writer thread, so no loop stays away from its connections.
class Writer {
 public:
  explicit Writer(Storage& storage) : storage_(storage), plan_(storage.writePlan()) {
    if (WriteTimeline::wanted()) timeline_ = std::make_unique<WriteTimeline>();
    plan_.threads = std::max(1, plan_.threads);
    plan_.group = std::max(1, plan_.group);
    onCaller_ = plan_.threads == 1;
    for (int i = 0; i < plan_.threads; ++i) threads_.emplace_back([this] { run(); });
  }
  ~Writer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
    if (timeline_) timeline_->log();
  }
  // A background write (the last-seen times) waits behind the requests':
  // a group takes at most one. (Writes that commit one by one just queue,
  // so that a steady stream of requests can't hold one back for ever.)
  void post(Job job, HttpServer::Respond respond, bool background = false) {
    std::unique_lock lock(mutex_);
    (background && plan_.group > 1 ? later_ : queue_)
        .push_back(Task{std::move(job), std::move(respond), timeline_ && !background ? WriteTimeline::nowNs() : 0});
    if (!onCaller_) {
      lock.unlock();
      wake_.notify_one();
      return;
    }
    if (busy_) return;  // the writer at work takes it with its next group
    busy_ = true;
    std::vector<Task> batch = take();
    lock.unlock();
    Answers answers = runBatch(batch);
    lock.lock();
    bool more = !idle();
    if (more)
      handOver_ = true;  // still busy_: the writer thread carries on
    else
      busy_ = false;
    lock.unlock();
    if (more) wake_.notify_all();
    // Handed out once the next group may start: the writes queued meanwhile
    // don't wait for this thread's wake-ups of the loops.
    deliver(answers);
  }

 private:
  struct Task {
    Job job;
    HttpServer::Respond respond;
    int64_t postedNs = 0;  // with a timeline only, and not for background writes
  };

  bool idle() const { return queue_.empty() && later_.empty(); }

  std::vector<Task> take() {
    std::size_t n = std::min(queue_.size(), static_cast<std::size_t>(plan_.group));
    std::vector<Task> batch;
    batch.reserve(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
      batch.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
    if (!later_.empty()) {
      batch.push_back(std::move(later_.front()));
      later_.pop_front();
    }
    return batch;
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (onCaller_) {
        wake_.wait(lock, [&] { return handOver_ || (stop_ && !busy_); });
        if (!handOver_) {
          // Stopping: what no loop will come back for.
          if (idle()) return;
          busy_ = true;
        }
        handOver_ = false;
      } else {
        wake_.wait(lock, [&] { return stop_ || !idle(); });
        if (idle()) return;  // stopping, and all work done
      }
      do {
        std::vector<Task> batch = take();
        lock.unlock();
        Answers answers = runBatch(batch);
        deliver(answers);
        lock.lock();
      } while (onCaller_ && !idle());
      if (onCaller_) busy_ = false;
    }
  }

  struct Answers {
    std::vector<std::pair<HttpServer::Respond, HttpResponse>> out;
    WriteTimeline::Group timing;
    std::vector<int64_t> postedNs;
  };

  // Runs the effects of committed writes, then hands the answers to their loops.
  void deliver(Answers& a) {
    HttpServer::Respond::all(std::move(a.out));
    if (timeline_) {
      a.timing.answeredNs = WriteTimeline::nowNs();
      timeline_->add(a.timing, a.postedNs);
    }
  }

  Answers runBatch(std::vector<Task>& batch) {
    std::vector<HttpResponse> out(batch.size());
    std::vector<Effects> effects(batch.size());
    WriteTimeline::Group g;
    int64_t cpu0 = 0;
    if (timeline_) {
      g.startNs = WriteTimeline::nowNs();
      cpu0 = WriteTimeline::threadCpuNs();
    }
    auto all = [&] {
      if (timeline_) g.bodyStartNs = WriteTimeline::nowNs();
      for (std::size_t i = 0; i < batch.size(); ++i) {
        try {
          out[i] = batch[i].job(effects[i]);
        } catch (const std::exception& e) {
          server::log::error("game", "write failed: ", e.what());
          out[i] = textResponse(500, "internal error\n");
          effects[i].clear();
        }
      }
      if (timeline_) g.bodyEndNs = WriteTimeline::nowNs();
    };
    try {
      if (plan_.group == 1)
        all();
      else
        storage_.group(all);
    } catch (const std::exception& e) {
      server::log::error("game", "committing ", batch.size(), " writes failed: ", e.what());
      for (auto& o : out) o = textResponse(500, "internal error\n");
      for (auto& e : effects) e.clear();
    }
    if (timeline_) {
      g.committedNs = WriteTimeline::nowNs();
      g.cpuNs = WriteTimeline::threadCpuNs() - cpu0;
    }
    Answers answers;
    answers.out.reserve(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
      for (auto& e : effects[i]) e();
      answers.out.emplace_back(std::move(batch[i].respond), std::move(out[i]));
    }
    if (timeline_) {
      g.size = batch.size();
      answers.timing = g;
      for (auto& t : batch) answers.postedNs.push_back(t.postedNs);
    }
    return answers;
  }

  Storage& storage_;
  Storage::WritePlan plan_;
  bool onCaller_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  std::deque<Task> later_;
  bool busy_ = false;      // one writer: someone is running a group
  bool handOver_ = false;  // one writer: the writer thread is to carry on
  bool stop_ = false;
  std::vector<std::thread> threads_;
  std::unique_ptr<WriteTimeline> timeline_;
};

HttpResponse badRequest(const std::string& why) { return textResponse(400, why + "\n"); }

HttpResponse methodNotAllowed(const char* allow) {
  auto r = textResponse(405, "method not allowed\n");
  r.allow = allow;
  return r;
}

bool hasControlBytes(const std::string& v) {
  for (unsigned char c : v)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// Values end up in JSON answers, which must be UTF-8.
bool validUtf8(const std::string& v) {
  std::size_t i = 0, n = v.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(v[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > n) return false;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(v[i + k]);
      if ((cc >> 6) != 0x2) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    static const uint32_t minOf[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minOf[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Names become relay topics ("snooker_" + name) inside "&"- and
// "="-separated lines, so they may hold neither.
bool fitsRelayLine(const std::string& v) { return v.find_first_of("&=") == std::string::npos; }

Checked param(const HttpRequest& req, const std::string& key, std::size_t maxBytes, bool mayBeEmpty = false) {
  auto v = req.param(key);
  if (!v) return badRequest("missing " + key);
  if (v->empty() && !mayBeEmpty) return badRequest("empty " + key);
  if (v->size() > maxBytes) return badRequest(key + " longer than " + std::to_string(maxBytes) + " bytes");
  if (hasControlBytes(*v)) return badRequest(key + " holds control bytes");
  if (!validUtf8(*v)) return badRequest(key + " is not UTF-8 text");
  return std::move(*v);
}

Checked optionalParam(const HttpRequest& req, const std::string& key, std::size_t maxBytes) {
  if (!req.param(key)) return std::string();
  return param(req, key, maxBytes, true);
}

Checked matchName(const HttpRequest& req, const std::string& key, std::size_t maxBytes) {
  auto v = param(req, key, maxBytes);
  if (auto* s = std::get_if<std::string>(&v); s && !fitsRelayLine(*s)) return badRequest(key + " may not hold & or =");
  return v;
}

std::optional<int64_t> toInteger(const std::string& s, int64_t lo, int64_t hi) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

template <class T>
json orNull(const std::optional<T>& v) {
  return v ? json(*v) : json(nullptr);
}

// At most kLinesPerSecond lines a second for one kind of event, so that a
// client sending refused input by the thousand can't flood the log; the
// next line written says how many were left out.
class LogBudget {
 public:
  static constexpr int kLinesPerSecond = 10;
  // -1: don't log this one; else log it, with the count of those left out before.
  int64_t admit(int64_t nowMs) {
    std::lock_guard lock(m_);
    if (nowMs / 1000 != second_) {
      second_ = nowMs / 1000;
      used_ = 0;
    }
    if (used_ >= kLinesPerSecond) {
      ++skipped_;
      return -1;
    }
    ++used_;
    return std::exchange(skipped_, 0);
  }

 private:
  std::mutex m_;
  int64_t second_ = 0;
  int used_ = 0;
  int64_t skipped_ = 0;
};

#define TAKE(var, expr)                                                         \
  std::string var;                                                              \
  {                                                                             \
    auto checked_ = (expr);                                                     \
    if (auto* r_ = std::get_if<HttpResponse>(&checked_)) return std::move(*r_); \
    var = std::move(std::get<std::string>(checked_));                           \
  }

}  // namespace

struct GameServer::Impl {
  Impl(GameServerConfig c, Clock k) : config(std::move(c)), clock(std::move(k)), online(config.onlineWindowSeconds) {
    if (!clock)
      clock = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
      };
  }

  GameServerConfig config;
  Clock clock;
  OnlineTracker online;
  LogBudget refusalLog;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<PromoWall> wall;
  std::unique_ptr<HttpServer> http;
  std::unique_ptr<Writer> writer;
  std::unique_ptr<RelayLink> relay;
  // Which device last searched under each match name, and when.
  struct NameHold {
    std::string device;
    int64_t lastMs = 0;
  };
  std::mutex holdsMutex;
  std::unordered_map<std::string, NameHold> holds;
  // The holds in the order they were taken, so the expired ones leave from
  // the front at a constant cost a search, however many names are held.
  std::deque<std::pair<std::string, int64_t>> holdOrder;

  // False when another device's search under `name` was taken within the
  // waiter's time to live.
  bool nameFree(const std::string& name, const std::string& device, int64_t now) {
    if (!config.pairing.oneDevicePerName) return true;
    std::lock_guard lock(holdsMutex);
    auto it = holds.find(name);
    return it == holds.end() || it->second.device == device ||
           now - it->second.lastMs > int64_t{config.pairing.waiterTtlSeconds} * 1000;
  }
  // A search under `name` was taken: the name is `device`'s from now.
  void holdName(const std::string& name, const std::string& device, int64_t now) {
    if (!config.pairing.oneDevicePerName) return;
    const int64_t ttl = int64_t{config.pairing.waiterTtlSeconds} * 1000;
    std::lock_guard lock(holdsMutex);
    while (!holdOrder.empty() && now - holdOrder.front().second > ttl) {
      auto it = holds.find(holdOrder.front().first);
      // A name held again since keeps its later entry.
      if (it != holds.end() && it->second.lastMs == holdOrder.front().second) holds.erase(it);
      holdOrder.pop_front();
    }
    holds[name] = {device, now};
    holdOrder.emplace_back(name, now);
  }

  std::mutex flushMutex;
  std::condition_variable flushWake;
  bool flushStop = false;
  std::thread flushThread;
  bool started = false;

  // Last-seen times are collected by a thread of their own and written by
  // the writers, in small pieces among the other writes: a thread of its
  // own taking the write lock would hand it back and forth with the
  // writer, each hand-over a thread wake-up.
  void flushLoop() {
    std::unique_lock lock(flushMutex);
    while (!flushStop) {
      flushWake.wait_for(lock, std::chrono::seconds(2));
      lock.unlock();
      flushSeen();
      lock.lock();
    }
  }

  void flushSeen() {
    auto changed = online.takeChanged();
    constexpr std::size_t kPiece = 64;
    for (std::size_t start = 0; start < changed.size(); start += kPiece) {
      std::vector<std::pair<std::string, int64_t>> piece(
          changed.begin() + static_cast<std::ptrdiff_t>(start),
          changed.begin() + static_cast<std::ptrdiff_t>(std::min(changed.size(), start + kPiece)));
      writer->post(
          [this, piece = std::move(piece)](Effects&) {
            storage->saveLastSeen(piece);
            return textResponse(200, "ok");
          },
          HttpServer::Respond([](HttpResponse r) {
            if (r.status != 200) server::log::error("game", "saving last-seen times failed");
          }),
          true);
    }
  }

  void announce(const std::string& topic, std::string message, int64_t atMs) {
    if (!relay) return;
    int64_t delay = atMs - clock();
    if (delay <= 0) return relay->publish(topic, message);
    auto timer = std::make_shared<net::steady_timer>(http->mainContext(), std::chrono::milliseconds(delay));
    timer->async_wait([this, timer, topic, message = std::move(message)](boost::system::error_code ec) {
      if (!ec) relay->publish(topic, message);
    });
  }

  // ---- handlers ----
  // Each checks its parameters on the loop thread and answers bad ones at
  // once; work that writes is handed to the writer thread as a Job.

  Reply reg(const HttpRequest& req) {
    TAKE(device, param(req, "device_id", kDeviceIdMax));
    TAKE(plat, param(req, "plat", 32));
    int64_t now = clock();
    online.seen(device, now);
    return Job([this, device, plat, now](Effects&) {
      storage->registerDevice(device, plat, now);
      return textResponse(200, "ok");
    });
  }

  Reply battle(const HttpRequest& req) {
    TAKE(device, param(req, "device_id", kDeviceIdMax));
    TAKE(uid, matchName(req, "uid", kMatchNameMax));
    TAKE(plat, param(req, "plat", 32));
    TAKE(typeText, param(req, "type", 2));
    if (typeText != "8" && typeText != "9") return badRequest("type must be 8 or 9");
    SearchRequest s{device, uid, typeText == "9" ? 9 : 8, clock(), {}};
    // The table model: absent on every app from before the Pro table, which
    // then keeps meeting only classic players.
    const std::string modelKey(::protocol::FIELD_MODEL);
    if (req.param(modelKey)) {
      TAKE(model, param(req, modelKey, 8));
      if (model != ::protocol::MODEL_CLASSIC && model != ::protocol::MODEL_PRO)
        return badRequest("model must be classic or pro");
      s.model = model == ::protocol::MODEL_PRO ? TableModel::Pro : TableModel::Classic;
    }
    // The match name stays as sent (it names the app's relay topics); only
    // the registered-name check goes by its one spelling.
    s.nameKey = names::toNfc(uid);
    online.seen(device, s.nowMs);
    if (!nameFree(s.nameKey, device, s.nowMs)) {
      if (int64_t quiet = refusalLog.admit(s.nowMs); quiet >= 0)
        server::log::info("game", "search refused for device ", server::log::printable(device),
                          ": its match name is in use on another device");
      json out;
      out["res"] = -1;
      out["error"] = std::string(::protocol::REASON_NAME_OWNED);
      return jsonResponse(409, out.dump());
    }
    // The token is worked out here, on the loop thread: every write waits
    // behind the one writer, so it does nothing there that could be done before.
    return Job([this, s, token = server::nameToken(config.relaySecret, uid)](Effects& effects) {
      return search(s, token, effects);
    });
  }

  HttpResponse search(const SearchRequest& s, const std::string& token, Effects& effects) {
    SearchResult r = storage->search(s, config.pairing);
    if (r.kind != SearchResult::Kind::Refused) holdName(s.nameKey, s.deviceId, s.nowMs);
    if (r.abandoned) {
      json gone;
      gone[::protocol::FIELD_UID] = r.abandoned->second;
      effects.push_back([this, topic = ::protocol::statusTopic(r.abandoned->first), text = gone.dump(), at = s.nowMs] {
        announce(topic, text, at);
      });
    }
    json out;
    switch (r.kind) {
      case SearchResult::Kind::Refused:
        out["res"] = -1;
        out["error"] = r.reason;
        return jsonResponse(409, out.dump());
      case SearchResult::Kind::Waiting:
        out["res"] = 0;
        addNameToken(out, token);
        return jsonResponse(200, out.dump());
      case SearchResult::Kind::Paired:
        break;
    }
    if (!r.retrieved) {
      json pairing;
      pairing[::protocol::FIELD_UID] = s.uid;
      pairing[::protocol::FIELD_BATTLE_ID] = r.battleId;
      pairing[::protocol::FIELD_HOST] = r.hostUid;
      effects.push_back([this, text = pairing.dump(), at = r.announceAtMs] {
        announce(std::string(::protocol::LOBBY_TOPIC), text, at);
      });
    }
    out["res"] = 1;
    out["battle_uid"] = r.opponentUid;
    out["battle_id"] = r.battleId;
    out["host"] = r.hostUid;
    addNameToken(out, token);
    return jsonResponse(200, out.dump());
  }

  // The searcher's proof of its name for the relay (a keyed hash with the
  // shared secret), so a device back from a dropped link can take its name
  // over from its own stale connection.
  static void addNameToken(json& out, const std::string& token) {
    if (!token.empty()) out[std::string(::protocol::FIELD_TOKEN)] = token;
  }

  Reply sex(const HttpRequest& req) {
    TAKE(device, param(req, "device_id", kDeviceIdMax));
    online.seen(device, clock());
    if (req.param("chat_type")) {
      TAKE(chatType, param(req, "chat_type", 32));
      if (chatType != "facebooke") return badRequest("unknown chat_type");
      TAKE(page, param(req, "chat_account", 512, true));
      return Job([this, device, page](Effects&) {
        storage->setFacebook(device, page);
        return textResponse(200, "ok");
      });
    }
    TAKE(value, param(req, "sex", 32, true));
    return Job([this, device, value](Effects&) {
      storage->setSex(device, value);
      return textResponse(200, "ok");
    });
  }

  Reply onlineNum(const HttpRequest& req) {
    TAKE(device, param(req, "device_id", kDeviceIdMax));
    int64_t now = clock();
    online.seen(device, now);
    return textResponse(200, std::to_string(online.count(now)));
  }

  Reply getInfo(const HttpRequest& req) {
    TAKE(device, param(req, "device_id", kDeviceIdMax));
    online.seen(device, clock());
    PlayerInfo p = storage->playerInfo(device);
    json out;
    out["uid"] = orNull(p.uid);
    out["sex"] = orNull(p.sex);
    out["fb"] = orNull(p.fb);
    out["wins"] = p.wins;
    out["losses"] = p.losses;
    out["winsLoses"] = std::to_string(p.wins) + "/" + std::to_string(p.losses);
    return jsonResponse(200, out.dump());
  }

  Reply score(const HttpRequest& req) {
    TAKE(device, param(req, "device_id", kDeviceIdMax));
    TAKE(uid, matchName(req, "uid", kMatchNameMax));
    TAKE(battleText, param(req, "battle_id", 20));
    TAKE(scoreText, param(req, "score", 12));
    auto battleId = toInteger(battleText, 1, INT64_MAX);
    if (!battleId) return badRequest("battle_id must be a battle number");
    auto value = toInteger(scoreText, 0, 1'000'000'000);
    if (!value) return badRequest("score must be a whole number from 0 to 1000000000");
    int64_t now = clock();
    online.seen(device, now);
    return Job([this, device, uid, id = *battleId, v = *value, now](Effects&) {
      switch (storage->submitScore(device, uid, id, v, now)) {
        case ScoreOutcome::Ok:
          return textResponse(200, "ok");
        case ScoreOutcome::UnknownBattle:
          return textResponse(404, "unknown battle\n");
        case ScoreOutcome::NotInBattle:
          return textResponse(403, "not a player of this battle\n");
        case ScoreOutcome::AlreadyScored:
          return textResponse(409, "battle already scored\n");
      }
      return textResponse(500, "internal error\n");
    });
  }

  Reply account(const HttpRequest& req) {
    TAKE(device, param(req, "device_id", kDeviceIdMax));
    TAKE(typed, matchName(req, "uid", kNameInputMax));
    std::string name = names::toNfc(typed);
    if (name.size() > kNameMax) return badRequest("uid longer than " + std::to_string(kNameMax) + " bytes");
    // The app makes up "Guest" + a number for players without a name; were
    // such a name registered, a guest drawing it could not search.
    if (names::isGuestForm(name)) return badRequest("names of the form Guest<number> are kept for guests");
    // The app shows every refusal as "taken"; the reason goes to the log
    // and to any client that reads the answer.
    if (auto why = names::refusal(name); !why.empty()) {
      if (int64_t quiet = refusalLog.admit(clock()); quiet >= 0)
        server::log::info("game", "name refused for device ", server::log::printable(device), ": ", why,
                          quiet ? " (and " + std::to_string(quiet) + " more not logged)" : std::string());
      return badRequest("uid " + why);
    }
    online.seen(device, clock());
    return Job([this, device, name](Effects&) {
      if (storage->claimName(device, name) == NameClaim::Taken) return textResponse(200, "taken");
      return textResponse(200, "ok");
    });
  }

  Reply push(const HttpRequest& req) {
    TAKE(sendId, optionalParam(req, "send_id", 64));
    TAKE(regId, param(req, "reg_id", 1024));
    TAKE(device, param(req, "device_id", kDeviceIdMax));
    TAKE(appName, optionalParam(req, "app_name", 64));
    int64_t now = clock();
    online.seen(device, now);
    return Job([this, device, regId, appName, now](Effects&) {
      storage->savePushToken(device, regId, appName, now);
      return textResponse(200, "ok");
    });
  }

  Reply appWall(const HttpRequest& req) {
    TAKE(cid, param(req, "cid", 32));
    for (unsigned char c : cid)
      if (!std::isalnum(c)) return badRequest("cid must be letters and digits");
    return jsonResponse(200, wall->listJson());
  }

  Reply top(const HttpRequest& req) {
    int64_t n = 10;
    if (auto v = req.param("n")) {
      auto parsed = toInteger(*v, 1, config.topMax);
      if (!parsed) return badRequest("n must be a whole number from 1 to " + std::to_string(config.topMax));
      n = *parsed;
    }
    json out = json::array();
    for (auto& e : storage->topScores(static_cast<int>(n))) {
      json row;
      row["uid"] = e.uid;
      row["score"] = e.score;
      row["wins"] = e.wins;
      row["losses"] = e.losses;
      out.push_back(row);
    }
    return jsonResponse(200, out.dump());
  }

  Reply route(const HttpRequest& req) {
    using Fn = Reply (Impl::*)(const HttpRequest&);
    struct Route {
      const char* path;
      Fn fn;
      const char* method;  // the one method the app uses for it
    };
    static const Route routes[] = {
        {"/api/reg.php", &Impl::reg, "GET"},          {"/api/battle.php", &Impl::battle, "GET"},
        {"/api/sex.php", &Impl::sex, "GET"},          {"/api/online_num.php", &Impl::onlineNum, "GET"},
        {"/api/get_info.php", &Impl::getInfo, "GET"}, {"/api/score.php", &Impl::score, "GET"},
        {"/api/account.php", &Impl::account, "GET"},  {"/api/push.php", &Impl::push, "GET"},
        {"/api/a.php", &Impl::appWall, "POST"},       {"/api/top.php", &Impl::top, "GET"},
    };
    for (auto& r : routes) {
      if (req.path != r.path) continue;
      if (req.method != r.method) return methodNotAllowed(r.method);
      return (this->*r.fn)(req);
    }
    std::string_view path(req.path);
    std::string_view prefix(PromoWall::kIconRoute);
    if (path.substr(0, prefix.size()) == prefix) {
      if (req.method != "GET") return methodNotAllowed("GET");
      if (auto* png = wall->icon(std::string(path.substr(prefix.size()))))
        return HttpResponse{200, "image/png", *png, {}};
    }
    if (!config.webRoot.empty())
      if (auto file = serveWebFile(config.webRoot, req)) return std::move(*file);
    return textResponse(404, "not found\n");
  }

  void serve(HttpRequest req, HttpServer::Respond respond) {
    Reply reply = route(req);
    if (auto* r = std::get_if<HttpResponse>(&reply)) return respond(std::move(*r));
    writer->post(std::move(std::get<Job>(reply)), std::move(respond));
  }
};

#undef TAKE

GameServer::GameServer(GameServerConfig config, Clock clock)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(clock))) {}

GameServer::~GameServer() { stop(); }

void GameServer::start() {
  auto& m = *impl_;
  if (m.started) return;
  auto& c = m.config;
  if (c.storage.backend == StorageConfig::Backend::Postgresql)
    m.storage = std::make_unique<PgStorage>(c.storage.conninfo, c.storage.poolSize);
  else
    m.storage = std::make_unique<SqliteStorage>(c.dataDir);
  m.online.load(m.storage->devicesSeenSince(m.clock() - int64_t{c.onlineWindowSeconds} * 1000));
  m.writer = std::make_unique<Writer>(*m.storage);
  m.http = std::make_unique<HttpServer>(c.threads, c.limits, [&m](HttpRequest r, HttpServer::Respond respond) {
    m.serve(std::move(r), std::move(respond));
  });
  m.http->bind(c.listenHost, c.listenPort);
  std::string base = c.publicUrl;
  if (base.empty()) {
    std::string host = c.listenHost;
    if (host == "0.0.0.0" || host == "::") host = "127.0.0.1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    base = "http://" + host + ":" + std::to_string(m.http->port());
  }
  std::string wallFile =
      c.wallFile.empty() ? (std::filesystem::path(defaultDataFolder()) / "wall.json").string() : c.wallFile;
  m.wall = std::make_unique<PromoWall>(wallFile, base);
  if (c.relayPort != 0) {
    m.relay = std::make_unique<RelayLink>(m.http->mainContext(), c.relayHost, c.relayPort, c.relaySecret);
    m.relay->start();
  }
  m.flushStop = false;
  m.flushThread = std::thread([&m] { m.flushLoop(); });
  m.http->start();
  m.started = true;
}

void GameServer::stop() {
  auto& m = *impl_;
  if (!m.started) return;
  m.started = false;
  if (m.relay) m.relay->stop();
  m.http->stop();  // joins the loops: no new work after this
  {
    std::lock_guard lock(m.flushMutex);
    m.flushStop = true;
  }
  m.flushWake.notify_all();
  m.flushThread.join();  // its last round queues what is left
  m.writer.reset();      // finishes the queued writes (their answers go nowhere)
  m.relay.reset();
  m.http.reset();
}

uint16_t GameServer::port() const { return impl_->http ? impl_->http->port() : 0; }

std::string GameServer::listenAddress() const { return impl_->config.listenHost + ":" + std::to_string(port()); }

Storage& GameServer::storage() { return *impl_->storage; }

HttpResponse GameServer::handle(const HttpRequest& req) {
  Reply reply = impl_->route(req);
  if (auto* r = std::get_if<HttpResponse>(&reply)) return std::move(*r);
  Effects effects;
  HttpResponse out = std::get<Job>(reply)(effects);
  for (auto& e : effects) e();
  return out;
}

}  // namespace server::game
