// Every SQL text of the PostgreSQL back end lives in this file.
#include "pg_storage.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <stdexcept>
#include <unordered_map>

#include "common/log.h"
#include "pairing.h"

namespace server::game {

namespace {

// Serialises schema changes of servers starting at once on one database.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7367246101)";
constexpr const char* kCreateVersionTable = "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)";
constexpr const char* kReadVersion = "SELECT coalesce(max(version), 0) FROM schema_version";
constexpr const char* kWriteVersion = "INSERT INTO schema_version(version) VALUES($1)";

// Version 1 as first shipped. Its pairing_queues table is no longer used
// (searches stopped taking turns on it); it stays, being part of version 1.
constexpr const char* kCreateSchemaV1 = R"SQL(
CREATE TABLE devices(
  device_id     TEXT PRIMARY KEY,
  plat          TEXT,
  registered_ms BIGINT,
  last_seen_ms  BIGINT,
  name          TEXT UNIQUE,
  sex           TEXT,
  fb            TEXT,
  wins          BIGINT NOT NULL DEFAULT 0,
  losses        BIGINT NOT NULL DEFAULT 0,
  best_score    BIGINT
);
CREATE INDEX devices_by_seen ON devices(last_seen_ms);
CREATE TABLE waiters(
  device_id    TEXT PRIMARY KEY,
  uid          TEXT NOT NULL,
  type         INTEGER NOT NULL,
  since_ms     BIGINT NOT NULL,
  last_seen_ms BIGINT NOT NULL,
  seq          BIGSERIAL
);
CREATE INDEX waiters_by_type ON waiters(type, since_ms, seq);
-- state: 0 announced, 1 picked up by the waiter's search, 2 abandoned, 3 scored
CREATE TABLE battles(
  id            BIGSERIAL PRIMARY KEY,
  type          INTEGER NOT NULL,
  host_device   TEXT NOT NULL,
  host_uid      TEXT NOT NULL,
  joiner_device TEXT NOT NULL,
  joiner_uid    TEXT NOT NULL,
  created_ms    BIGINT NOT NULL,
  state         INTEGER NOT NULL DEFAULT 0,
  winner_device TEXT,
  score         BIGINT,
  scored_ms     BIGINT
);
CREATE INDEX battles_by_host ON battles(host_device, created_ms);
CREATE INDEX battles_by_joiner ON battles(joiner_device);
-- one row per game type, locked by every search of that type
CREATE TABLE pairing_queues(type INTEGER PRIMARY KEY);
CREATE TABLE push_tokens(
  device_id  TEXT PRIMARY KEY,
  reg_id     TEXT NOT NULL,
  app_name   TEXT,
  updated_ms BIGINT NOT NULL
);
)SQL";

constexpr const char* kRegister =
    "INSERT INTO devices(device_id, plat, registered_ms, last_seen_ms) VALUES($1, $2, $3, $3) "
    "ON CONFLICT(device_id) DO UPDATE SET plat = excluded.plat, "
    "registered_ms = coalesce(devices.registered_ms, excluded.registered_ms), "
    "last_seen_ms = greatest(coalesce(devices.last_seen_ms, 0), excluded.last_seen_ms)";
constexpr const char* kNameOwner = "SELECT device_id FROM devices WHERE name = $1";
constexpr const char* kSetName =
    "INSERT INTO devices(device_id, name) VALUES($1, $2) "
    "ON CONFLICT(device_id) DO UPDATE SET name = excluded.name";
constexpr const char* kSetSex =
    "INSERT INTO devices(device_id, sex) VALUES($1, $2) ON CONFLICT(device_id) DO UPDATE SET sex = excluded.sex";
constexpr const char* kSetFb =
    "INSERT INTO devices(device_id, fb) VALUES($1, $2) ON CONFLICT(device_id) DO UPDATE SET fb = excluded.fb";
constexpr const char* kPlayerInfo = "SELECT name, sex, fb, wins, losses, best_score FROM devices WHERE device_id = $1";

// A search first holds a lock named by its device, so that searches of one
// device on two servers (under two types, say) run one after the other. A
// lock of the transaction's own, in memory: locking the device's row wrote
// to it (and first made a row for every new device) on every search. Two
// devices whose names hash alike merely take turns.
constexpr const char* kLockDevice = "SELECT pg_advisory_xact_lock(7367, hashtext($1))";
// Then its own waiter row, waited for: a joiner on another server that took
// it holds it until that pairing is committed, and the pairing is then seen
// by the statements after this one.
constexpr const char* kOwnWaiter = "SELECT type, since_ms, last_seen_ms FROM waiters WHERE device_id = $1 FOR UPDATE";
constexpr const char* kPurgeWaiters =
    "DELETE FROM waiters WHERE device_id IN "
    "(SELECT device_id FROM waiters WHERE last_seen_ms < $1 FOR UPDATE SKIP LOCKED)";
// The joiner has moved on when it is in a later battle or waits again.
constexpr const char* kPendingForHost =
    "SELECT b.id, b.host_uid, b.joiner_device, b.joiner_uid, "
    "EXISTS(SELECT 1 FROM battles l WHERE l.id > b.id AND (l.host_device = b.joiner_device OR "
    "l.joiner_device = b.joiner_device)) OR EXISTS(SELECT 1 FROM waiters w WHERE w.device_id = b.joiner_device) "
    "FROM battles b WHERE b.host_device = $1 AND b.state = 0 AND b.created_ms >= $2 "
    "ORDER BY b.id DESC LIMIT 1 FOR UPDATE OF b";
constexpr const char* kSetBattleState = "UPDATE battles SET state = $2 WHERE id = $1";
// A waiter another search holds right now is skipped, not waited for: that
// search is pairing it, or it is searching itself. No search waits on
// another's candidate, so searches of one type never queue behind each other.
constexpr const char* kOldestWaiter =
    "SELECT device_id, uid, last_seen_ms FROM waiters "
    "WHERE type = $1 AND device_id <> $2 AND uid <> $3 AND last_seen_ms >= $4 "
    "ORDER BY since_ms, seq LIMIT 1 FOR UPDATE SKIP LOCKED";
// A new waiter's second look: first without locks, then its partner and its
// own row, each skipped rather than waited for when another search holds
// it, in that order for every new waiter (two that hold each other's rows
// both see their own held, let go and try again).
constexpr const char* kOthersWaiting =
    "SELECT 1 FROM waiters WHERE type = $1 AND device_id <> $2 AND uid <> $3 AND last_seen_ms >= $4 LIMIT 1";
constexpr const char* kOwnWaiterThere = "SELECT 1 FROM waiters WHERE device_id = $1";
constexpr const char* kHoldOwnWaiter = "SELECT 1 FROM waiters WHERE device_id = $1 FOR UPDATE SKIP LOCKED";
constexpr const char* kDeleteWaiter = "DELETE FROM waiters WHERE device_id = $1";
constexpr const char* kDeletePair = "DELETE FROM waiters WHERE device_id = $1 OR device_id = $2";
constexpr const char* kInsertBattle =
    "INSERT INTO battles(type, host_device, host_uid, joiner_device, joiner_uid, created_ms) "
    "VALUES($1, $2, $3, $4, $5, $6) RETURNING id";
constexpr const char* kUpsertWaiter =
    "INSERT INTO waiters(device_id, uid, type, since_ms, last_seen_ms) VALUES($1, $2, $3, $4, $5) "
    "ON CONFLICT(device_id) DO UPDATE SET uid = excluded.uid, type = excluded.type, "
    "since_ms = excluded.since_ms, last_seen_ms = excluded.last_seen_ms";

constexpr const char* kBattleForScore =
    "SELECT host_device, host_uid, joiner_device, joiner_uid, state FROM battles WHERE id = $1 FOR UPDATE";
constexpr const char* kScoreBattle =
    "UPDATE battles SET state = 3, winner_device = $2, score = $3, scored_ms = $4 WHERE id = $1";
constexpr const char* kCountWin =
    "INSERT INTO devices(device_id, wins, best_score) VALUES($1, 1, $2) "
    "ON CONFLICT(device_id) DO UPDATE SET wins = devices.wins + 1, "
    "best_score = greatest(coalesce(devices.best_score, excluded.best_score), excluded.best_score)";
constexpr const char* kCountLoss =
    "INSERT INTO devices(device_id, losses) VALUES($1, 1) "
    "ON CONFLICT(device_id) DO UPDATE SET losses = devices.losses + 1";
constexpr const char* kTop =
    "SELECT name, best_score, wins, losses FROM devices "
    "WHERE name IS NOT NULL AND best_score IS NOT NULL "
    "ORDER BY best_score DESC, wins DESC, name LIMIT $1";

constexpr const char* kSavePush =
    "INSERT INTO push_tokens(device_id, reg_id, app_name, updated_ms) VALUES($1, $2, $3, $4) "
    "ON CONFLICT(device_id) DO UPDATE SET reg_id = excluded.reg_id, app_name = excluded.app_name, "
    "updated_ms = excluded.updated_ms";
constexpr const char* kPushToken = "SELECT reg_id FROM push_tokens WHERE device_id = $1";
// One statement for a whole batch: the device ids and times as two arrays.
// Ordered, so that batches of two servers lock shared rows in one order.
constexpr const char* kSaveSeen =
    "INSERT INTO devices(device_id, last_seen_ms) "
    "SELECT d, t FROM unnest($1::text[], $2::bigint[]) AS s(d, t) ORDER BY d "
    "ON CONFLICT(device_id) DO UPDATE SET "
    "last_seen_ms = greatest(coalesce(devices.last_seen_ms, 0), excluded.last_seen_ms)";
constexpr const char* kSeenSince = "SELECT device_id, last_seen_ms FROM devices WHERE last_seen_ms >= $1";

// Searches between two vacuums of the waiters (see PgStorage::sweepLoop).
constexpr int64_t kSweepAfterSearches = 64;

// Conflicts another transaction may cause; the whole transaction is retried.
bool retryable(const std::string& state) { return state == "40001" || state == "40P01"; }
constexpr const char* kUniqueViolation = "23505";

class PgError : public std::runtime_error {
 public:
  PgError(const std::string& what, std::string state) : std::runtime_error(what), state(std::move(state)) {}
  std::string state;
};

class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(Result&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
  Result(const Result&) = delete;
  int rows() const { return PQntuples(r_); }
  bool isNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
  std::string text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col)));
  }
  std::optional<std::string> optText(int row, int col) const {
    if (isNull(row, col)) return std::nullopt;
    return text(row, col);
  }
  int64_t integer(int row, int col) const { return std::stoll(text(row, col)); }

 private:
  PGresult* r_;
};

// Parameter values in text form; the server parses them by the column types.
class Params {
 public:
  Params& add(const std::string& v) {
    values_.push_back(v);
    return *this;
  }
  Params& add(int64_t v) { return add(std::to_string(v)); }
  std::vector<const char*> pointers() const {
    std::vector<const char*> p;
    for (auto& v : values_) p.push_back(v.c_str());
    return p;
  }
  std::vector<int> lengths() const {
    std::vector<int> l;
    for (auto& v : values_) l.push_back(static_cast<int>(v.size()));
    return l;
  }
  int size() const { return static_cast<int>(values_.size()); }

 private:
  std::vector<std::string> values_;
};

}  // namespace

class PgConnection {
 public:
  explicit PgConnection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      // libpq's message names host and port, never the password.
      std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
      PQfinish(conn_);
      conn_ = nullptr;
      throw std::runtime_error("postgresql: cannot connect: " + msg);
    }
  }
  ~PgConnection() { PQfinish(conn_); }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  bool broken() const { return PQstatus(conn_) != CONNECTION_OK; }

  // The server's notices and warnings on this connection go to `sink`
  // rather than to stderr.
  void onNotice(std::function<void(const std::string&)> sink) {
    noticeSink_ = std::move(sink);
    PQsetNoticeReceiver(
        conn_,
        [](void* self, const PGresult* r) {
          const char* text = PQresultErrorMessage(r);
          static_cast<PgConnection*>(self)->noticeSink_(text ? text : "");
        },
        this);
  }

  // Fixed SQL only (schema, transaction control); never values from a request.
  void exec(const char* sql) { check(PQexec(conn_, sql), sql); }

  Result run(const char* sql, const Params& p = Params()) {
    const std::string& n = name(sql);
    auto values = p.pointers();
    auto lengths = p.lengths();
    std::vector<int> formats(values.size(), 0);
    return check(PQexecPrepared(conn_, n.c_str(), p.size(), values.data(), lengths.data(), formats.data(), 0), sql);
  }

  // The prepared statement of `sql`, prepared on first use.
  const std::string& name(const char* sql) {
    auto it = names_.find(sql);
    if (it == names_.end()) {
      std::string n = "s" + std::to_string(names_.size());
      check(PQprepare(conn_, n.c_str(), sql, 0, nullptr), sql);
      it = names_.emplace(sql, std::move(n)).first;
    }
    return it->second;
  }

  // One statement of a pipeline; `sql` null for transaction control text.
  struct Step {
    const char* sql;
    Params params;
    const char* control = nullptr;  // "BEGIN", "COMMIT", "ROLLBACK"
  };
  static Step control(const char* text) { return Step{nullptr, Params(), text}; }

  // Sends every step at once and reads their results: one round trip for
  // all. Throws the first failure (later steps are then skipped by the
  // server); a transaction begun in it is then left aborted for the
  // caller's rollback.
  std::vector<Result> pipeline(const std::vector<Step>& steps) {
    for (auto& st : steps)
      if (st.sql) name(st.sql);
    if (PQenterPipelineMode(conn_) != 1) throw PgError(std::string("postgresql: ") + PQerrorMessage(conn_), "");
    std::vector<std::vector<const char*>> values;
    std::vector<std::vector<int>> lengths;
    bool sent = true;
    for (auto& st : steps) {
      if (!st.sql) {
        sent = PQsendQueryParams(conn_, st.control, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
      } else {
        values.push_back(st.params.pointers());
        lengths.push_back(st.params.lengths());
        sent = PQsendQueryPrepared(conn_, names_[st.sql].c_str(), st.params.size(), values.back().data(),
                                   lengths.back().data(), nullptr, 0) == 1;
      }
      if (!sent) break;
    }
    if (sent) sent = PQpipelineSync(conn_) == 1 && PQflush(conn_) == 0;
    if (!sent) {
      std::string msg = PQerrorMessage(conn_);
      // The connection is unusable now; the pool drops it.
      PQreset(conn_);
      throw PgError("postgresql: " + msg, "");
    }
    std::vector<Result> out;
    std::optional<PgError> failure;
    for (auto& st : steps) {
      PGresult* r = PQgetResult(conn_);
      auto status = PQresultStatus(r);
      if (!failure && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_PIPELINE_ABORTED) {
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        failure.emplace(std::string("postgresql: ") + PQerrorMessage(conn_) + " in: " + (st.sql ? st.sql : st.control),
                        state ? state : "");
      }
      out.emplace_back(r);
      while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);  // up to the NULL ending this step
    }
    PQclear(PQgetResult(conn_));  // the sync
    PQexitPipelineMode(conn_);
    if (failure) throw *failure;
    return out;
  }

  void rollback() {
    try {
      if (!broken()) exec("ROLLBACK");
    } catch (...) {}
  }

  // Runs `body` (which begins and ends its own transaction) again from the
  // start when PostgreSQL chose it as the loser of a deadlock or a
  // serialisation conflict; rolls back whatever it left open on a failure.
  template <class F>
  auto retrying(F&& body) {
    for (int attempt = 1;; ++attempt) {
      try {
        return body();
      } catch (const PgError& e) {
        rollback();
        if (!retryable(e.state) || attempt >= 10) throw;
      } catch (...) {
        rollback();
        throw;
      }
    }
  }

  // Runs `body` in one transaction, again from the start when PostgreSQL
  // chose it as the loser of a deadlock or a serialisation conflict.
  template <class F>
  auto transaction(F&& body) {
    for (int attempt = 1;; ++attempt) {
      exec("BEGIN");
      try {
        auto out = body();
        exec("COMMIT");
        return out;
      } catch (const PgError& e) {
        rollback();
        if (!retryable(e.state) || attempt >= 10) throw;
      } catch (...) {
        rollback();
        throw;
      }
    }
  }

 private:
  Result check(PGresult* r, const char* sql) {
    Result res(r);
    auto status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return res;
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    throw PgError(std::string("postgresql: ") + PQerrorMessage(conn_) + " in: " + sql, state ? state : "");
  }

  PGconn* conn_;
  std::unordered_map<const char*, std::string> names_;
  std::function<void(const std::string&)> noticeSink_;
};

class PgStorage::Lease {
 public:
  Lease(PgStorage& s, std::unique_ptr<PgConnection> c) : s_(s), c_(std::move(c)) {}
  ~Lease() {
    if (c_) s_.release(std::move(c_));
  }
  Lease(Lease&& o) noexcept : s_(o.s_), c_(std::move(o.c_)) {}
  PgConnection& operator*() { return *c_; }
  PgConnection* operator->() { return c_.get(); }

 private:
  PgStorage& s_;
  std::unique_ptr<PgConnection> c_;
};

PgStorage::PgStorage(const std::string& conninfo, int poolSize)
    : conninfo_(conninfo), poolSize_(static_cast<std::size_t>(std::max(1, poolSize))) {
  auto c = acquire();
  int64_t version = c->transaction([&] {
    c->exec(kMigrationLock);
    c->exec(kCreateVersionTable);
    int64_t v = c->run(kReadVersion).integer(0, 0);
    if (v > kSchemaVersion)
      throw std::runtime_error("postgresql: the database has schema version " + std::to_string(v) +
                               ", newer than this server's " + std::to_string(kSchemaVersion));
    if (v < 1) {
      c->exec(kCreateSchemaV1);
      c->run(kWriteVersion, Params().add(int64_t{1}));
    }
    // Later versions: one `if (v < N)` block each, in order.
    return v;
  });
  if (version < kSchemaVersion)
    server::log::info("game", "postgresql schema migrated from version ", version, " to ", kSchemaVersion);
  sweeper_ = std::thread([this] { sweepLoop(); });
}

PgStorage::~PgStorage() {
  {
    std::lock_guard lock(sweepMutex_);
    stopping_ = true;
  }
  sweepWake_.notify_all();
  if (sweeper_.joinable()) sweeper_.join();
}

void PgStorage::sweepLoop() {
  // A connection of its own: VACUUM runs outside any transaction, and a
  // slow one must not hold a connection the searches wait for.
  std::unique_ptr<PgConnection> c;
  std::string notice;
  auto pause = std::chrono::milliseconds(100);
  std::unique_lock lock(sweepMutex_);
  while (!stopping_) {
    sweepWake_.wait_for(lock, pause);
    pause = std::chrono::milliseconds(100);
    if (stopping_ || searchesSinceSweep_.load() < kSweepAfterSearches) continue;
    searchesSinceSweep_ = 0;
    lock.unlock();
    try {
      if (!c || c->broken()) {
        c = std::make_unique<PgConnection>(conninfo_);
        c->onNotice([&notice](const std::string& text) { notice = text; });
      }
      notice.clear();
      // SKIP_LOCKED: another server's sweep at work is enough. No
      // truncation: giving the emptied end of the file back takes a lock
      // every search of the table waits behind.
      c->exec("VACUUM (SKIP_LOCKED, TRUNCATE false, PROCESS_TOAST false) waiters");
      // A user that does not own the table is only warned, and never will.
      if (notice.find("skipping") != std::string::npos) {
        server::log::warn("game", "cannot vacuum the waiters (left to autovacuum): ", server::log::printable(notice));
        return;
      }
    } catch (const std::exception& e) {
      c.reset();
      server::log::warn("game", "vacuuming the waiters failed (tried again in 5 s): ", e.what());
      pause = std::chrono::seconds(5);
    }
    lock.lock();
  }
}

PgStorage::Lease PgStorage::acquire() {
  std::unique_lock lock(poolMutex_);
  poolWake_.wait(lock, [&] { return !idle_.empty() || open_ < poolSize_; });
  if (!idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(c));
  }
  ++open_;
  lock.unlock();
  try {
    return Lease(*this, std::make_unique<PgConnection>(conninfo_));
  } catch (...) {
    lock.lock();
    --open_;
    poolWake_.notify_one();
    throw;
  }
}

void PgStorage::release(std::unique_ptr<PgConnection> c) {
  {
    std::lock_guard lock(poolMutex_);
    // A connection the server dropped is not reused; the next use opens anew.
    if (c->broken())
      --open_;
    else
      idle_.push_back(std::move(c));
  }
  poolWake_.notify_one();
}

void PgStorage::registerDevice(const std::string& deviceId, const std::string& plat, int64_t nowMs) {
  acquire()->run(kRegister, Params().add(deviceId).add(plat).add(nowMs));
}

NameClaim PgStorage::claimName(const std::string& deviceId, const std::string& name) {
  auto c = acquire();
  try {
    return c->transaction([&] {
      auto owner = c->run(kNameOwner, Params().add(name));
      if (owner.rows() > 0 && owner.text(0, 0) != deviceId) return NameClaim::Taken;
      c->run(kSetName, Params().add(deviceId).add(name));
      return NameClaim::Ok;
    });
  } catch (const PgError& e) {
    // Another server gave the name to another device in between.
    if (e.state == kUniqueViolation) return NameClaim::Taken;
    throw;
  }
}

std::optional<std::string> PgStorage::nameOwner(const std::string& name) {
  auto r = acquire()->run(kNameOwner, Params().add(name));
  if (r.rows() > 0) return r.text(0, 0);
  return std::nullopt;
}

void PgStorage::setSex(const std::string& deviceId, const std::string& sex) {
  acquire()->run(kSetSex, Params().add(deviceId).add(sex));
}

void PgStorage::setFacebook(const std::string& deviceId, const std::string& page) {
  acquire()->run(kSetFb, Params().add(deviceId).add(page));
}

PlayerInfo PgStorage::playerInfo(const std::string& deviceId) {
  auto r = acquire()->run(kPlayerInfo, Params().add(deviceId));
  PlayerInfo info;
  if (r.rows() > 0) {
    info.uid = r.optText(0, 0);
    info.sex = r.optText(0, 1);
    info.fb = r.optText(0, 2);
    info.wins = r.integer(0, 3);
    info.losses = r.integer(0, 4);
    if (!r.isNull(0, 5)) info.bestScore = r.integer(0, 5);
  }
  return info;
}

namespace {

// One search's statements under the shared pairing policy: its reads go in
// one round trip with the BEGIN, its writes in one with the COMMIT.
class PgSearch final : public pairing::SearchStore {
 public:
  PgSearch(PgConnection& c, pairing::PurgeClock& purge, const PairingPolicy& policy)
      : c_(c), purge_(purge), policy_(policy) {}

  pairing::SearchFacts load(const SearchRequest& req, const pairing::Windows& w) override {
    using S = PgConnection::Step;
    std::vector<S> steps = {
        PgConnection::control("BEGIN"),
        S{kLockDevice, Params().add(req.deviceId)},
        S{kOwnWaiter, Params().add(req.deviceId)},
        S{kNameOwner, Params().add(req.registeredForm())},
        S{kPendingForHost, Params().add(req.deviceId).add(w.keepSinceMs)},
        S{kOldestWaiter, Params().add(int64_t{req.queue()}).add(req.deviceId).add(req.uid).add(w.liveSinceMs)},
    };
    // Gone waiters are passed by anyway; deleting them is housekeeping.
    if (purge_.due(req.nowMs)) steps.push_back(S{kPurgeWaiters, Params().add(w.liveSinceMs)});
    open_ = true;
    auto r = c_.pipeline(steps);
    pairing::SearchFacts f;
    const Result &own = r[2], &owner = r[3], &pending = r[4], &partner = r[5];
    if (own.rows() > 0)
      f.own = pairing::OwnWaiter{static_cast<int>(own.integer(0, 0)), own.integer(0, 1), own.integer(0, 2)};
    if (owner.rows() > 0) f.nameOwner = owner.text(0, 0);
    if (pending.rows() > 0)
      f.pending = pairing::Pending{pending.integer(0, 0), pending.text(0, 1), pending.text(0, 2), pending.text(0, 3),
                                   pending.text(0, 4) == "t"};
    if (partner.rows() > 0) f.partner = waiter(partner);
    return f;
  }

  int64_t apply(const SearchRequest& req, const pairing::SearchPlan& plan) override {
    using S = PgConnection::Step;
    using A = pairing::SearchPlan::Action;
    std::vector<S> steps;
    if (plan.abandon) steps.push_back(S{kSetBattleState, Params().add(*plan.abandon).add(battle_state::kAbandoned)});
    std::size_t idAt = 0;
    switch (plan.action) {
      case A::Refuse:
        break;
      case A::PickUp:
        steps.push_back(S{kSetBattleState, Params().add(plan.pickUp).add(battle_state::kPickedUp)});
        steps.push_back(S{kDeleteWaiter, Params().add(req.deviceId)});
        break;
      case A::Pair:
        steps.push_back(S{kDeletePair, Params().add(plan.partner.deviceId).add(req.deviceId)});
        idAt = steps.size();
        steps.push_back(S{kInsertBattle, Params()
                                             .add(int64_t{req.queue()})
                                             .add(plan.partner.deviceId)
                                             .add(plan.partner.uid)
                                             .add(req.deviceId)
                                             .add(req.uid)
                                             .add(req.nowMs)});
        break;
      case A::Wait:
        steps.push_back(
            S{kUpsertWaiter,
              Params().add(req.deviceId).add(req.uid).add(int64_t{req.queue()}).add(plan.waitSinceMs).add(req.nowMs)});
        break;
    }
    steps.push_back(PgConnection::control("COMMIT"));
    // A new waiter's first second look rides along, after the commit.
    std::size_t lookAt = steps.size();
    if (plan.action == A::Wait) steps.push_back(othersWaitingStep(req, pairing::windowsOf(req, policy_)));
    auto r = c_.pipeline(steps);
    open_ = false;
    if (plan.action == A::Wait) lookedAhead_ = r[lookAt].rows() > 0;
    if (plan.action == A::Pair) return r[idAt].integer(0, 0);
    if (plan.action == A::PickUp) return plan.pickUp;
    return 0;
  }

  bool othersWaiting(const SearchRequest& req, const pairing::Windows& w) override {
    if (lookedAhead_) {
      bool v = *lookedAhead_;
      lookedAhead_.reset();
      return v;
    }
    auto st = othersWaitingStep(req, w);
    return c_.run(st.sql, st.params).rows() > 0;
  }

  pairing::SettleFacts loadSettle(const SearchRequest& req, const pairing::Windows& w) override {
    using S = PgConnection::Step;
    open_ = true;
    auto r = c_.pipeline({
        PgConnection::control("BEGIN"),
        S{kOldestWaiter, Params().add(int64_t{req.queue()}).add(req.deviceId).add(req.uid).add(w.liveSinceMs)},
        S{kOwnWaiterThere, Params().add(req.deviceId)},
        S{kHoldOwnWaiter, Params().add(req.deviceId)},
    });
    pairing::SettleFacts f;
    f.stillWaiting = r[2].rows() > 0;
    f.heldElsewhere = f.stillWaiting && r[3].rows() == 0;
    if (r[1].rows() > 0) f.other = waiter(r[1]);
    return f;
  }

  void release() override { finish(); }

  // Ends a transaction the policy left without writes (a refusal, say).
  void finish() {
    if (!open_) return;
    c_.exec("ROLLBACK");
    open_ = false;
  }

 private:
  static pairing::Waiter waiter(const Result& r) {
    return pairing::Waiter{r.text(0, 0), r.text(0, 1), r.integer(0, 2)};
  }
  static PgConnection::Step othersWaitingStep(const SearchRequest& req, const pairing::Windows& w) {
    return PgConnection::Step{kOthersWaiting,
                              Params().add(int64_t{req.queue()}).add(req.deviceId).add(req.uid).add(w.liveSinceMs)};
  }

  PgConnection& c_;
  pairing::PurgeClock& purge_;
  const PairingPolicy& policy_;
  bool open_ = false;
  std::optional<bool> lookedAhead_;  // the answer of othersWaiting(), read with the commit
};

}  // namespace

SearchResult PgStorage::search(const SearchRequest& req, const PairingPolicy& policy) {
  ++searchesSinceSweep_;
  auto c = acquire();
  std::optional<PgSearch> store;
  SearchResult r = c->retrying([&] {
    store.emplace(*c, purge_, policy);
    SearchResult out = pairing::search(*store, req, policy);
    store->finish();
    return out;
  });
  // Searches here run side by side: a new waiter takes a second look.
  if (r.kind != SearchResult::Kind::Waiting) return r;
  return c->retrying([&] {
    SearchResult out = pairing::settle(*store, req, policy, r, [](int attempt) {
      // Pauses of different lengths, so two waiters that collided look
      // again at different times.
      thread_local std::minstd_rand rng(
          static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id())));
      std::this_thread::sleep_for(std::chrono::microseconds(200 * attempt + static_cast<int>(rng() % 800)));
    });
    store->finish();
    return out;
  });
}

ScoreOutcome PgStorage::submitScore(const std::string& deviceId, const std::string& uid, int64_t battleId,
                                    int64_t score, int64_t nowMs) {
  auto c = acquire();
  return c->transaction([&] {
    auto b = c->run(kBattleForScore, Params().add(battleId));
    if (b.rows() == 0) return ScoreOutcome::UnknownBattle;
    std::string hostDev = b.text(0, 0), hostUid = b.text(0, 1), joinDev = b.text(0, 2), joinUid = b.text(0, 3);
    std::string loser;
    if (deviceId == hostDev && uid == hostUid)
      loser = joinDev;
    else if (deviceId == joinDev && uid == joinUid)
      loser = hostDev;
    else
      return ScoreOutcome::NotInBattle;
    if (b.integer(0, 4) == battle_state::kScored) return ScoreOutcome::AlreadyScored;
    c->run(kScoreBattle, Params().add(battleId).add(deviceId).add(score).add(nowMs));
    // Both device rows in one order, so two scores never lock them crosswise.
    if (deviceId < loser) {
      c->run(kCountWin, Params().add(deviceId).add(score));
      c->run(kCountLoss, Params().add(loser));
    } else {
      c->run(kCountLoss, Params().add(loser));
      c->run(kCountWin, Params().add(deviceId).add(score));
    }
    return ScoreOutcome::Ok;
  });
}

std::vector<TopEntry> PgStorage::topScores(int n) {
  auto r = acquire()->run(kTop, Params().add(int64_t{n}));
  std::vector<TopEntry> out;
  for (int i = 0; i < r.rows(); ++i) out.push_back({r.text(i, 0), r.integer(i, 1), r.integer(i, 2), r.integer(i, 3)});
  return out;
}

void PgStorage::savePushToken(const std::string& deviceId, const std::string& regId, const std::string& appName,
                              int64_t nowMs) {
  acquire()->run(kSavePush, Params().add(deviceId).add(regId).add(appName).add(nowMs));
}

std::optional<std::string> PgStorage::pushToken(const std::string& deviceId) {
  auto r = acquire()->run(kPushToken, Params().add(deviceId));
  if (r.rows() > 0) return r.text(0, 0);
  return std::nullopt;
}

namespace {

// An array literal of text values, each in double quotes, with " and \ escaped.
std::string textArray(const std::vector<std::pair<std::string, int64_t>>& rows, std::size_t from, std::size_t to) {
  std::string out = "{";
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += ',';
    out += '"';
    for (char ch : rows[i].first) {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    out += '"';
  }
  return out + "}";
}

std::string integerArray(const std::vector<std::pair<std::string, int64_t>>& rows, std::size_t from, std::size_t to) {
  std::string out = "{";
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += ',';
    out += std::to_string(rows[i].second);
  }
  return out + "}";
}

}  // namespace

void PgStorage::saveLastSeen(const std::vector<std::pair<std::string, int64_t>>& seen) {
  // One row per device, at its latest time: a statement may not update one
  // row twice.
  std::unordered_map<std::string, int64_t> latest;
  for (auto& [device, ms] : seen) {
    auto [it, fresh] = latest.emplace(device, ms);
    if (!fresh) it->second = std::max(it->second, ms);
  }
  std::vector<std::pair<std::string, int64_t>> rows(latest.begin(), latest.end());
  std::sort(rows.begin(), rows.end());
  // Small batches, so a batch never holds a search up for long.
  constexpr std::size_t kBatch = 200;
  auto c = acquire();
  for (std::size_t start = 0; start < rows.size(); start += kBatch) {
    std::size_t end = std::min(rows.size(), start + kBatch);
    c->run(kSaveSeen, Params().add(textArray(rows, start, end)).add(integerArray(rows, start, end)));
  }
}

std::vector<std::pair<std::string, int64_t>> PgStorage::devicesSeenSince(int64_t sinceMs) {
  auto r = acquire()->run(kSeenSince, Params().add(sinceMs));
  std::vector<std::pair<std::string, int64_t>> out;
  for (int i = 0; i < r.rows(); ++i) out.emplace_back(r.text(i, 0), r.integer(i, 1));
  return out;
}

}  // namespace server::game
